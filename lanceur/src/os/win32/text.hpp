// The portable interfaces speak UTF-8; Win32 speaks UTF-16. Conversions
// happen here, at the boundary, and refuse malformed text rather than guess.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bramil::os::win32 {

std::optional<std::wstring> widen(std::string_view utf8);
std::optional<std::string> narrow(std::wstring_view utf16);

// For text that is only shown, such as a title or an error report, where a
// malformed unit is better replaced by U+FFFD than the whole text lost.
// Empty only for text too long for Win32.
std::wstring widen_lossy(std::string_view utf8);
std::string narrow_lossy(std::wstring_view utf16);

}  // namespace bramil::os::win32
