/*
 * Converts between UTF-8 and UTF-16 by calling the Win32 function twice, first to measure the
 * result and then to fill a string of that size.
 */
#include "host/win32/com.hpp"

#include <limits>
#include <stdexcept>

namespace bramil::host::win32 {

std::wstring to_wide(std::string_view utf8) {
  // Win32 treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) {
    return {};
  }
  // The API takes its length as an int, which the cast below could not hold.
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("text too long for Win32");
  }
  auto length = static_cast<int>(utf8.size());
  int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wide_length);
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("text too long for Win32");
  }
  auto length = static_cast<int>(wide.size());
  // With an explicit length no terminator is counted: "é" is one wide unit and gives 2 bytes.
  int utf8_length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(utf8_length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), utf8_length, nullptr, nullptr);
  return utf8;
}

}  // namespace bramil::host::win32
