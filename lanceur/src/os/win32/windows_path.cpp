/*
 * Takes Windows paths apart by their text alone, without asking the file system. Finding a parent
 * first measures the root, such as a drive or a network share, and then removes the last component
 * without cutting into that root. The other functions classify a path or name by its separators,
 * colons and dots.
 */
#include "os/win32/windows_path.hpp"

namespace bramil::os::win32 {

namespace {

constexpr std::wstring_view verbatim_prefix = L"\\\\?\\";
constexpr std::wstring_view verbatim_unc_prefix = L"\\\\?\\UNC\\";

bool is_separator(wchar_t character, bool verbatim) {
  // After the verbatim prefix Windows does not translate slashes, so there a forward slash is part
  // of a name.
  return character == L'\\' || (!verbatim && character == L'/');
}

bool is_drive_letter(wchar_t character) {
  return (character >= L'A' && character <= L'Z') || (character >= L'a' && character <= L'z');
}

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    wchar_t a = text[i];
    wchar_t b = prefix[i];
    if (a >= L'a' && a <= L'z') {
      a = static_cast<wchar_t>(a - L'a' + L'A');
    }
    if (b >= L'a' && b <= L'z') {
      b = static_cast<wchar_t>(b - L'a' + L'A');
    }
    if (a != b) {
      return false;
    }
  }
  return true;
}

// End of the component that starts at `from`, or the text's end.
std::size_t component_end(std::wstring_view path, std::size_t from, bool verbatim) {
  while (from < path.size() && !is_separator(path[from], verbatim)) {
    ++from;
  }
  return from;
}

// Length of "<server>\<share>" plus its separator, starting at `from`; the
// root of a share is the share itself.
std::size_t share_root_end(std::wstring_view path, std::size_t from, bool verbatim) {
  std::size_t end = component_end(path, from, verbatim);  // server
  if (end < path.size()) {
    end = component_end(path, end + 1, verbatim);  // share
  }
  // For \\server\share\dir, starting at 2, the server ends at 8 and the share at 14, so the root
  // is 15 units long. A path that stops early is all root.
  return end < path.size() ? end + 1 : end;
}

// Length of the root prefix: the part no parent may cut into.
std::size_t root_length(std::wstring_view path, bool verbatim) {
  if (verbatim) {
    // Tested before the general case, because this longer prefix also starts with the verbatim one
    // and UNC would otherwise pass for the whole root.
    if (starts_with_ignoring_case(path, verbatim_unc_prefix)) {
      return share_root_end(path, verbatim_unc_prefix.size(), true);
    }
    std::size_t end = component_end(path, verbatim_prefix.size(), true);
    return end < path.size() ? end + 1 : end;
  }
  if (path.size() >= 2 && is_separator(path[0], false) && is_separator(path[1], false)) {
    return share_root_end(path, 2, false);
  }
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == L':') {
    // C:\dir has the root C:\, but C:dir is relative to the current directory of that drive, and
    // its root is just C:.
    return path.size() >= 3 && is_separator(path[2], false) ? 3 : 2;
  }
  if (!path.empty() && is_separator(path[0], false)) {
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<std::wstring> parent_path(std::wstring_view path) {
  const bool verbatim = path.starts_with(verbatim_prefix);
  const std::size_t root = root_length(path, verbatim);
  std::size_t end = path.size();
  while (end > root && is_separator(path[end - 1], verbatim)) {
    --end;
  }
  if (end <= root) {
    return std::nullopt;
  }
  while (end > root && !is_separator(path[end - 1], verbatim)) {
    --end;
  }
  while (end > root && is_separator(path[end - 1], verbatim)) {
    --end;
  }
  if (end == 0) {
    return std::nullopt;
  }
  return std::wstring(path.substr(0, end));
}

bool is_absolute_path(std::wstring_view path) {
  if (path.size() >= 2 && is_separator(path[0], false) && is_separator(path[1], false)) {
    return true;
  }
  // Neither \dir nor C:dir qualifies, since each depends on a current drive or directory.
  return path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' &&
         is_separator(path[2], false);
}

bool is_bare_name(std::wstring_view name) {
  // The colon counts too, because C:tool already names a drive.
  return !name.empty() && name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

bool has_extension(std::wstring_view path) {
  const std::size_t last_separator = path.find_last_of(L"\\/:");
  const std::wstring_view last =
      last_separator == std::wstring_view::npos ? path : path.substr(last_separator + 1);
  const std::size_t dot = last.rfind(L'.');
  // A leading dot starts the name and not an extension, so .config has none.
  return dot != std::wstring_view::npos && dot > 0;
}

}  // namespace bramil::os::win32
