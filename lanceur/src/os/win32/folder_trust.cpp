#include "os/win32/folder_trust.hpp"

#include <aclapi.h>

#include <algorithm>
#include <array>

#include "os/win32/account.hpp"
#include "os/win32/handle.hpp"
#include "os/win32/text.hpp"
#include "util/owner.hpp"

namespace bramil::os::win32 {

namespace {

using LocalMemory = Unique<PSECURITY_DESCRIPTOR, LocalFree>;

// What lets another account put its own files where the launcher reads
// them (FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY are the same bits for a
// folder), take away what is there, or give itself the rest.
constexpr ACCESS_MASK changing_rights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;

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

bool is_trusted_descriptor(PSECURITY_DESCRIPTOR descriptor, PSID user) {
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

bool SystemFolderTrust::is_trusted_folder(std::string_view path) {
  const auto wide = widen(path);
  if (!wide) {
    return false;
  }
  // Backup semantics opens a folder; without FILE_FLAG_OPEN_REPARSE_POINT a
  // link is followed, so the folder judged is the one files are read from.
  const Handle folder(CreateFileW(wide->c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid()) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(folder.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  PSECURITY_DESCRIPTOR read = nullptr;
  if (GetSecurityInfo(folder.get(), SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &read) != ERROR_SUCCESS) {
    return false;
  }
  const LocalMemory descriptor(read);
  auto user = current_user_sid();
  return !user.empty() && is_trusted_descriptor(descriptor.get(), user.data());
}

}  // namespace bramil::os::win32
