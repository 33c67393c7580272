/*
 * Turns the program name of a start request into the path to run. A path passes through unchanged,
 * while a bare name is tried in each directory of a list, and the first hit wins. That list is
 * built from the running process's own folder, the system folders and PATH, all read anew on each
 * call to current_search_directories. Reading the system is kept apart from ordering and
 * filtering, so search_directories depends on its arguments alone.
 */
#include "os/win32/program_search.hpp"

#include <windows.h>

#include "os/win32/module_path.hpp"
#include "os/win32/windows_path.hpp"

namespace bramil::os::win32 {

namespace {

// A directory path from a Get...DirectoryW call, or nothing.
template <class Call>
std::optional<std::wstring> read_directory(Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = call(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length == 0) {
      return std::nullopt;
    }
    // On success the length leaves out the terminator, so it is below the buffer's size; otherwise
    // it is the size needed.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);  // `length` counts the terminator here
  }
}

std::optional<std::wstring> read_variable(const wchar_t* name) {
  std::wstring buffer(256, L'\0');
  // A value of 1000 units makes the first call return 1001; the second, with 1001 units of room,
  // returns 1000 and ends the loop. It loops because another thread may lengthen the variable
  // between calls.
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return std::nullopt;
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);
  }
}

}  // namespace

std::vector<std::wstring> search_directories(std::wstring_view launcher_directory,
                                             std::wstring_view system_directory,
                                             std::wstring_view windows_directory,
                                             std::wstring_view path_variable) {
  std::vector<std::wstring> directories;
  for (const auto fixed : {launcher_directory, system_directory, windows_directory}) {
    if (!fixed.empty()) {
      directories.emplace_back(fixed);
    }
  }
  while (!path_variable.empty()) {
    const std::size_t end = path_variable.find(L';');
    // Windows' own search reads an entry without its quotes, which installers
    // put around folders with spaces; no path can hold a quote.
    std::wstring entry(path_variable.substr(0, end));
    std::erase(entry, L'"');
    // With the quotes gone, C:\a;;bin;"D:\b c" yields C:\a and D:\b c: the empty entry and the
    // relative bin are dropped.
    if (is_absolute_path(entry)) {
      directories.push_back(std::move(entry));
    }
    // The last entry has no separator after it. Going on would add 1 to npos, which wraps to 0,
    // and the loop would never advance.
    if (end == std::wstring_view::npos) {
      break;
    }
    path_variable.remove_prefix(end + 1);
  }
  return directories;
}

std::vector<std::wstring> current_search_directories() {
  std::wstring launcher_directory;
  if (auto executable = module_path()) {
    launcher_directory = parent_path(*executable).value_or(std::wstring());
  }
  const auto system_directory =
      read_directory([](wchar_t* buffer, UINT size) { return GetSystemDirectoryW(buffer, size); });
  const auto windows_directory =
      read_directory([](wchar_t* buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); });
  const auto path_variable = read_variable(L"PATH");
  // A source that could not be read becomes an empty string, which adds no directory, so the
  // search goes on with the rest.
  return search_directories(launcher_directory, system_directory.value_or(std::wstring()),
                            windows_directory.value_or(std::wstring()),
                            path_variable.value_or(std::wstring()));
}

std::optional<std::wstring> resolve_program(std::wstring_view program,
                                            std::span<const std::wstring> directories) {
  if (!is_bare_name(program)) {
    return std::wstring(program);
  }
  std::wstring name(program);
  if (!has_extension(name)) {
    name += L".exe";
  }
  for (const auto& directory : directories) {
    std::wstring candidate = join_path(directory, name);
    if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace bramil::os::win32
