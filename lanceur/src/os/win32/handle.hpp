// Owned Win32 handles and the text of a failed call.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace bramil::os::win32 {

// A kernel object handle with one owner. Both null and INVALID_HANDLE_VALUE
// mean "no handle", because Win32 calls disagree on which one they return.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) noexcept : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.take()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset(other.take());
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  [[nodiscard]] bool valid() const noexcept { return is_valid(handle_); }
  [[nodiscard]] HANDLE get() const noexcept { return handle_; }
  // Gives up ownership without closing.
  [[nodiscard]] HANDLE take() noexcept { return std::exchange(handle_, nullptr); }
  void reset(HANDLE replacement = nullptr) noexcept {
    if (HANDLE old = std::exchange(handle_, replacement); is_valid(old)) {
      CloseHandle(old);
    }
  }

  static bool is_valid(HANDLE handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = nullptr;
};

// "<call>: <system message> (<code>)", for error descriptions.
std::string describe_error(std::string_view call, DWORD code);

}  // namespace bramil::os::win32
