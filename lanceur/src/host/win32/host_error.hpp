// The host's failures with the system's code in the notation reports show.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "host/application.hpp"

namespace bramil::host::win32 {

// `code` as "HRESULT 0x80070002".
std::string hresult_text(HRESULT code);

HostError failure(HostFailure kind, HRESULT code, std::string detail, std::string subject = {});

// For the Win32 `call` that has just failed: its code is taken first, before
// building the failure can overwrite it.
HostError last_error(HostFailure kind, const char* call, std::string subject = {});

// A call of `what` to the runtime as a step of first_failure: made only once
// the steps before it have succeeded, its failure the host's of `kind`.
template <class Call>
auto runtime_call(HostFailure kind, const char* what, Call call) {
  return [kind, what, call]() -> std::optional<HostError> {
    if (HRESULT result = call(); FAILED(result)) {
      return failure(kind, result, std::string(what) + " failed");
    }
    return std::nullopt;
  };
}

}  // namespace bramil::host::win32
