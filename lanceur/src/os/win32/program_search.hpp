// Finding the program of a start request the way the launcher searches:
// never in the working directory, which a user may have pointed anywhere.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bramil::os::win32 {

// The directories searched for a bare name, in order: the launcher's own
// directory, the system directory, the Windows directory, then each PATH
// entry in order. Empty and relative PATH entries are left out: either
// would search the working directory (or the current drive) after all.
std::vector<std::wstring> search_directories(std::wstring_view launcher_directory,
                                             std::wstring_view system_directory,
                                             std::wstring_view windows_directory,
                                             std::wstring_view path_variable);

// The search directories of the running process, read now.
std::vector<std::wstring> current_search_directories();

// The program to run. A bare name gets ".exe" when it has no extension and
// is looked up in `directories`; the first directory holding an entry of
// that name (GetFileAttributesW) supplies it. Anything else is a path and
// is used unchanged. Nothing when no directory holds the name.
std::optional<std::wstring> resolve_program(std::wstring_view program,
                                            std::span<const std::wstring> directories);

}  // namespace bramil::os::win32
