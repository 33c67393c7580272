// Owned Win32 handles and the text of a failed call.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "util/owner.hpp"

namespace bramil::os::win32 {

// A kernel object handle with one owner. Both null and INVALID_HANDLE_VALUE
// mean "no handle", because Win32 calls disagree on which one they return.
struct KernelHandle {
  using Value = HANDLE;
  static constexpr Value empty() noexcept { return nullptr; }
  static bool valid(Value handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  static void release(Value handle) noexcept { CloseHandle(handle); }
};

using Handle = Owner<KernelHandle>;

// "<call>: <system message> (<code>)", for error descriptions.
std::string describe_error(std::string_view call, DWORD code);

}  // namespace bramil::os::win32
