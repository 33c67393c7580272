#include "os/win32/text.hpp"

#include <windows.h>

#include <limits>

namespace bramil::os::win32 {

std::optional<std::wstring> widen(std::string_view utf8) {
  if (utf8.empty()) {
    return std::wstring();
  }
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const int input_size = static_cast<int>(utf8.size());
  const int size =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), input_size, nullptr, 0);
  if (size <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), input_size, wide.data(),
                          size) != size) {
    return std::nullopt;
  }
  return wide;
}

std::optional<std::string> narrow(std::wstring_view utf16) {
  if (utf16.empty()) {
    return std::string();
  }
  if (utf16.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const int input_size = static_cast<int>(utf16.size());
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), input_size,
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return std::nullopt;
  }
  std::string utf8(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), input_size, utf8.data(),
                          size, nullptr, nullptr) != size) {
    return std::nullopt;
  }
  return utf8;
}

}  // namespace bramil::os::win32
