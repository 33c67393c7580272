// The host's failures with the system's code in the notation reports show.
#pragma once

#include <windows.h>

#include <string>

#include "host/application.hpp"

namespace bramil::host::win32 {

// `code` as "HRESULT 0x80070002".
std::string hresult_text(HRESULT code);

HostError failure(HostFailure kind, HRESULT code, std::string detail, std::string subject = {});

// For the Win32 `call` that has just failed: its code is taken first, before
// building the failure can overwrite it.
HostError last_error(HostFailure kind, const char* call, std::string subject = {});

}  // namespace bramil::host::win32
