/*
 * Builds HostError values from system codes: last_error reads the thread's last error and passes
 * it through failure, which adds the code as text.
 */
#include "host/win32/host_error.hpp"

#include <cstdio>
#include <utility>

#include "host/win32/com.hpp"

namespace bramil::host::win32 {

std::string hresult_text(HRESULT code) {
  // Ten characters of prefix, eight digits and the terminator make 19, so the text always fits.
  char text[20];
  std::snprintf(text, sizeof text, "HRESULT 0x%08lX", static_cast<unsigned long>(code));
  return text;
}

HostError failure(HostFailure kind, HRESULT code, std::string detail, std::string subject) {
  return {kind, std::move(detail), std::move(subject), hresult_text(code)};
}

HostError last_error(HostFailure kind, const char* call, std::string subject) {
  HRESULT code = from_win32(GetLastError());
  std::string detail = std::string(call) + " failed";
  if (!subject.empty()) {
    detail += " for " + subject;
  }
  return failure(kind, code, std::move(detail), std::move(subject));
}

}  // namespace bramil::host::win32
