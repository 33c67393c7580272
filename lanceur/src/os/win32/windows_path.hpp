// Lexical rules of Windows paths, as pure text functions: no file is looked
// at. Separators are '\' and '/', except in "\\?\" paths, which take '\' only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bramil::os::win32 {

// The path without its last component. A root has no parent: a drive root
// ("C:\"), a share root ("\\server\share\"), and their "\\?\C:\" and
// "\\?\UNC\server\share\" forms. A single relative component has none either.
std::optional<std::wstring> parent_path(std::wstring_view path);

namespace detail {

template <class Char>
std::basic_string<Char> join_path(std::basic_string_view<Char> directory,
                                  std::basic_string_view<Char> name) {
  std::basic_string<Char> joined(directory);
  if (!joined.empty() && joined.back() != Char('\\') && joined.back() != Char('/')) {
    joined += Char('\\');
  }
  joined += name;
  return joined;
}

}  // namespace detail

// `name` appended to `directory` with one '\' between them. For UTF-16 and
// UTF-8 alike: both separators are ASCII.
inline std::wstring join_path(std::wstring_view directory, std::wstring_view name) {
  return detail::join_path(directory, name);
}
inline std::string join_path(std::string_view directory, std::string_view name) {
  return detail::join_path(directory, name);
}

// True for a path that does not depend on the working directory or the
// current drive: "C:\..." and "\\...".
bool is_absolute_path(std::wstring_view path);

// A program name with no directory or drive part, such as "py".
bool is_bare_name(std::wstring_view name);

// True when the last component has a '.' after its first character.
bool has_extension(std::wstring_view path);

}  // namespace bramil::os::win32
