#include "host/win32/instance.hpp"

#include <optional>
#include <utility>

#include "host/host.hpp"
#include "os/win32/text.hpp"

namespace bramil::host::win32 {

namespace {

// How long a launch waits for an instance that is starting or ending.
constexpr ULONGLONG patience_ms = 5000;
// Between two looks for the running instance's window.
constexpr DWORD pause_ms = 50;

// The mark is let go when the process that held it ends; it is then this
// launch's.
bool taken(HANDLE mark, DWORD wait) {
  DWORD waited = WaitForSingleObject(mark, wait);
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

// The launch the user has just started may set the foreground window; it
// lends that right to the window's process, asks the window to come
// forward, and, once the window has, sets it as the foreground itself too.
bool ask_to_present(HWND window, ULONGLONG wait) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  AllowSetForegroundWindow(process);
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, present_message, 0, 0, SMTO_ABORTIFHUNG, static_cast<UINT>(wait),
                          &answer) == 0 ||
      static_cast<LRESULT>(answer) != present_answer) {
    return false;
  }
  SetForegroundWindow(window);
  return true;
}

}  // namespace

Expected<Instance, HostError> become_instance(const std::string& identifier) {
  std::wstring name = L"Local\\" + os::win32::widen_lossy(identifier);
  os::win32::Handle mark(CreateMutexW(nullptr, TRUE, name.c_str()));
  if (!mark) {
    // Held under rights this launch lacks, as another user's would be: that
    // instance is not this user's, and this launch runs on its own.
    return Instance{};
  }
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    return Instance{std::move(mark), false};
  }
  const ULONGLONG deadline = GetTickCount64() + patience_ms;
  for (;;) {
    if (taken(mark.get(), 0)) {
      return Instance{std::move(mark), false};
    }
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      return Unexpected{HostError{HostFailure::instance_unresponsive,
                                  "the mark is held, and no window of its class came forward"}};
    }
    HWND window = FindWindowW(window_class, nullptr);
    if (window != nullptr && ask_to_present(window, deadline - now)) {
      return Instance{{}, true};
    }
    if (taken(mark.get(), pause_ms)) {
      return Instance{std::move(mark), false};
    }
  }
}

}  // namespace bramil::host::win32

namespace bramil::host {

Expected<std::optional<SessionInstance>, HostError> claim_instance(const AppContext& context) {
  return claimed_instance(win32::become_instance(context.identifier));
}

}  // namespace bramil::host
