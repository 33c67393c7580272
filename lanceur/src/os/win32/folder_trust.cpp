#include "os/win32/folder_trust.hpp"

#include <aclapi.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "os/win32/account.hpp"
#include "os/win32/handle.hpp"
#include "os/win32/module_path.hpp"
#include "os/win32/text.hpp"
#include "os/win32/windows_path.hpp"
#include "util/owner.hpp"

namespace bramil::os::win32 {

namespace {

using LocalMemory = Unique<PSECURITY_DESCRIPTOR, LocalFree>;

ACCESS_MASK mapped(ACCESS_MASK mask) {
  GENERIC_MAPPING files{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                        FILE_ALL_ACCESS};
  MapGenericMask(&mask, &files);
  return mask;
}

// NT SERVICE\TrustedInstaller, which owns the system's own folders.
bool is_trusted_installer(PSID sid) {
  constexpr std::array<DWORD, 6> sub_authorities = {80,         956008885,  3418522649,
                                                    1831038044, 1853292631, 2271478464};
  const SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  const auto* authority = GetSidIdentifierAuthority(sid);
  if (!std::equal(std::begin(authority->Value), std::end(authority->Value),
                  std::begin(nt_authority.Value)) ||
      *GetSidSubAuthorityCount(sid) != sub_authorities.size()) {
    return false;
  }
  for (DWORD i = 0; i < sub_authorities.size(); ++i) {
    if (*GetSidSubAuthority(sid, i) != sub_authorities.at(i)) {
      return false;
    }
  }
  return true;
}

bool is_trusted_trustee(PSID sid, PSID user) {
  if (!IsValidSid(sid)) {
    return false;
  }
  // OWNER RIGHTS stands for the owner, who is trusted by then.
  return (user != nullptr && EqualSid(sid, user)) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(sid, WinCreatorOwnerRightsSid) || is_trusted_installer(sid);
}

struct Denial {
  PSID trustee;
  ACCESS_MASK rights;
};

}  // namespace

bool is_trusted_descriptor(PSECURITY_DESCRIPTOR descriptor, PSID user,
                           ACCESS_MASK changing_rights) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr ||
      !is_trusted_trustee(owner, user)) {
    return false;
  }
  BOOL present = FALSE;
  PACL entries = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &entries, &defaulted) || !present ||
      entries == nullptr) {
    return false;
  }
  ACL_SIZE_INFORMATION size{};
  if (!GetAclInformation(entries, &size, sizeof size, AclSizeInformation)) {
    return false;
  }
  // The system reads the entries in order, and a right granted stays
  // granted: only a denial that comes first takes a later grant away.
  std::vector<Denial> denials;
  for (DWORD index = 0; index < size.AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(entries, index, &entry)) {
      return false;
    }
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    switch (header->AceType) {
      case ACCESS_DENIED_ACE_TYPE: {
        auto* denied = static_cast<ACCESS_DENIED_ACE*>(entry);
        denials.push_back({&denied->SidStart, mapped(denied->Mask)});
        break;
      }
      // A callback entry's condition may hold: its grant counts.
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID trustee = &allowed->SidStart;
        if (is_trusted_trustee(trustee, user)) {
          break;
        }
        ACCESS_MASK granted = mapped(allowed->Mask) & changing_rights;
        for (const auto& denial : denials) {
          if (IsWellKnownSid(denial.trustee, WinWorldSid) || EqualSid(denial.trustee, trustee)) {
            granted &= ~denial.rights;
          }
        }
        if (granted != 0) {
          return false;
        }
        break;
      }
      // Object entries belong to directory objects, not files; one found
      // here is judged by its rights alone, whoever it names.
      case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
        const auto* allowed = static_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(entry);
        if ((mapped(allowed->Mask) & changing_rights) != 0) {
          return false;
        }
        break;
      }
      default:
        // Audits, alarms and labels grant nothing.
        break;
    }
  }
  return true;
}

namespace {

// What lets another account take a folder on the way to a file away, with
// all it holds, or put another in its place: rename or delete it or what it
// holds, or give itself the rights to.
constexpr ACCESS_MASK way_changing_rights = DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;

// A file or folder opened to read its security; links are followed, so
// what is judged is what is read. Backup semantics opens folders too.
Handle open_to_judge(const std::wstring& path) {
  return Handle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<bool> is_folder(const Handle& opened) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(opened.get(), &information)) {
    return std::nullopt;
  }
  return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_trusted_handle(const Handle& opened, ACCESS_MASK changing_rights) {
  PSECURITY_DESCRIPTOR read = nullptr;
  if (GetSecurityInfo(opened.get(), SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &read) != ERROR_SUCCESS) {
    return false;
  }
  const LocalMemory descriptor(read);
  auto user = current_user_sid();
  return !user.empty() && is_trusted_descriptor(descriptor.get(), user.data(), changing_rights);
}

bool is_trusted_folder_path(const std::wstring& path, ACCESS_MASK changing_rights) {
  const Handle folder = open_to_judge(path);
  return folder.valid() && is_folder(folder) == true && is_trusted_handle(folder, changing_rights);
}

// The path that every link on the way resolves to, as "\\?\C:\...".
std::optional<std::wstring> final_path(const Handle& opened) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(opened.get(), path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) {
      return std::nullopt;
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

// The running program's own folder and those above it, on its final path.
bool holds_the_program(const std::wstring& folder) {
  static const std::optional<std::wstring> program = []() -> std::optional<std::wstring> {
    const auto own = module_path();
    if (!own) {
      return std::nullopt;
    }
    const Handle opened = open_to_judge(*own);
    return opened.valid() ? final_path(opened) : std::nullopt;
  }();
  if (!program || program->size() <= folder.size()) {
    return false;
  }
  const bool same_start =
      CompareStringOrdinal(program->data(), static_cast<int>(folder.size()), folder.data(),
                           static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
  return same_start && (folder.ends_with(L'\\') || (*program)[folder.size()] == L'\\');
}

}  // namespace

bool SystemFolderTrust::is_trusted_folder(std::string_view path) {
  const auto wide = widen(path);
  return wide && is_trusted_folder_path(*wide, folder_changing_rights);
}

bool SystemFolderTrust::is_trusted_file(std::string_view path) {
  const auto wide = widen(path);
  if (!wide) {
    return false;
  }
  const Handle file = open_to_judge(*wide);
  if (!file.valid() || is_folder(file) != false || !is_trusted_handle(file, file_changing_rights)) {
    return false;
  }
  const auto real = final_path(file);
  auto folder = real ? parent_path(*real) : std::nullopt;
  // The file's own folder holds what its interpreter loads beside it.
  if (!folder || !is_trusted_folder_path(*folder, folder_changing_rights | DELETE)) {
    return false;
  }
  for (; !holds_the_program(*folder); folder = parent_path(*folder)) {
    const auto above = parent_path(*folder);
    if (!above) {
      return true;
    }
    if (!is_trusted_folder_path(*above, way_changing_rights)) {
      return false;
    }
  }
  return true;
}

}  // namespace bramil::os::win32
