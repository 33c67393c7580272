/*
 * Builds the one-line text of a failed call from its name and error code, with the system's
 * message between them when one can be read.
 */
#include "os/win32/handle.hpp"

#include <memory>

#include "os/win32/text.hpp"

namespace bramil::os::win32 {

std::string describe_error(std::string_view call, DWORD code) {
  std::string text(call);
  text += ": ";
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, which LocalFree must
  // release. When no message is found the pointer stays null and nothing is freed.
  const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(message, &LocalFree);
  if (length > 0) {
    std::wstring_view wide(message, length);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                             wide.back() == L'.')) {
      wide.remove_suffix(1);
    }
    if (auto utf8 = narrow(wide)) {
      text += *utf8;
      text += ' ';
    }
  }
  text += '(' + std::to_string(code) + ')';
  return text;
}

}  // namespace bramil::os::win32
