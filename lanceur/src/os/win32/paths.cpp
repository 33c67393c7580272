#include "os/win32/paths.hpp"

#include <windows.h>
// Both build on the declarations of windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

#include "os/win32/handle.hpp"
#include "os/win32/module_path.hpp"
#include "os/win32/text.hpp"
#include "os/win32/windows_path.hpp"

namespace bramil::os::win32 {

std::optional<std::string> SystemPaths::executable_path() {
  const auto path = module_path();
  return path ? narrow(*path) : std::nullopt;
}

std::optional<std::string> SystemPaths::parent(std::string_view path) {
  const auto wide = widen(path);
  if (!wide) {
    return std::nullopt;
  }
  const auto parent = parent_path(*wide);
  return parent ? narrow(*parent) : std::nullopt;
}

std::string SystemPaths::join(std::string_view directory, std::string_view name) {
  return join_path(directory, name);
}

std::optional<std::string> SystemPaths::user_cache_directory() {
  wchar_t* found = nullptr;
  const HRESULT outcome =
      SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &found);
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> folder(found, &CoTaskMemFree);
  if (FAILED(outcome) || !folder) {
    return std::nullopt;
  }
  return narrow(folder.get());
}

bool SystemPaths::is_regular_file(std::string_view path) {
  const auto wide = widen(path);
  if (!wide) {
    return false;
  }
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links to their
  // target; backup semantics lets a directory open too, so that it can be
  // told apart rather than fail like a missing file.
  const Handle file(CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.get(), &information)) {
    return false;
  }
  return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace bramil::os::win32
