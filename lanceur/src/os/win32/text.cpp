/*
 * Converts between UTF-8 and UTF-16 in two passes: the first measures the result, the second fills
 * a string of that size. The strict and lossy functions share this path and differ only in the
 * flags they pass.
 */
#include "os/win32/text.hpp"

#include <windows.h>

#include <limits>

namespace bramil::os::win32 {

namespace {

// `flags` decides what malformed input does: fail, or be replaced.
std::optional<std::wstring> widen_with(std::string_view utf8, DWORD flags) {
  // The system calls reject a length of zero, so empty text is answered here and not mistaken for
  // a failure.
  if (utf8.empty()) {
    return std::wstring();
  }
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const int input_size = static_cast<int>(utf8.size());
  // The explicit input length keeps a terminator out of the count: the two UTF-8 bytes of é give a
  // size of 1.
  const int size = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), input_size, nullptr, 0);
  if (size <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, flags, utf8.data(), input_size, wide.data(), size) != size) {
    return std::nullopt;
  }
  return wide;
}

std::optional<std::string> narrow_with(std::wstring_view utf16, DWORD flags) {
  if (utf16.empty()) {
    return std::string();
  }
  if (utf16.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const int input_size = static_cast<int>(utf16.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, flags, utf16.data(), input_size, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return std::nullopt;
  }
  std::string utf8(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, flags, utf16.data(), input_size, utf8.data(), size, nullptr,
                          nullptr) != size) {
    return std::nullopt;
  }
  return utf8;
}

}  // namespace

std::optional<std::wstring> widen(std::string_view utf8) {
  // The flag makes malformed bytes fail the measuring pass, which gives nothing.
  return widen_with(utf8, MB_ERR_INVALID_CHARS);
}

std::optional<std::string> narrow(std::wstring_view utf16) {
  // A surrogate without its partner fails here in the same way.
  return narrow_with(utf16, WC_ERR_INVALID_CHARS);
}

std::wstring widen_lossy(std::string_view utf8) { return widen_with(utf8, 0).value_or(L""); }

std::string narrow_lossy(std::wstring_view utf16) { return narrow_with(utf16, 0).value_or(""); }

}  // namespace bramil::os::win32
