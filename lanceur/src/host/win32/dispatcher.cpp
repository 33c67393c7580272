#include "host/win32/dispatcher.hpp"

#include <utility>
#include <vector>

#include "host/win32/host_error.hpp"
#include "host/win32/pointers.hpp"

namespace bramil::host::win32 {

namespace {

constexpr wchar_t dispatch_class[] = L"bramil.host.dispatch";

// Posted with a Task* that the window procedure takes over.
constexpr UINT task_message = WM_APP + 1;

LRESULT CALLBACK dispatch_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == task_message) {
    std::unique_ptr<Dispatcher::Task> task(pointer_from<Dispatcher::Task>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(handle, message, wparam, lparam);
}

}  // namespace

Expected<std::shared_ptr<Dispatcher>, HostError> Dispatcher::create() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW dispatch{};
  dispatch.cbSize = sizeof dispatch;
  dispatch.lpfnWndProc = &dispatch_procedure;
  dispatch.hInstance = module;
  dispatch.lpszClassName = dispatch_class;
  if (RegisterClassExW(&dispatch) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Unexpected{last_error(HostFailure::event_loop_not_prepared, "RegisterClassExW")};
  }
  // Only what is posted to it reaches a message-only window: no broadcast.
  HWND window = CreateWindowExW(0, dispatch_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                module, nullptr);
  if (window == nullptr) {
    return Unexpected{last_error(HostFailure::event_loop_not_prepared, "CreateWindowExW")};
  }
  return std::make_shared<Dispatcher>(window, Private{});
}

bool Dispatcher::post(Task task) {
  auto owned = std::make_unique<Task>(std::move(task));
  std::scoped_lock guard(lock_);
  if (window_ == nullptr) {
    return false;
  }
  if (!PostMessageW(window_, task_message, 0, reinterpret_cast<LPARAM>(owned.get()))) {
    return false;
  }
  static_cast<void>(owned.release());  // the queued message owns it now
  return true;
}

void Dispatcher::close() {
  // Freed once the lock is let go, as what a task holds may post again.
  std::vector<std::unique_ptr<Task>> dropped;
  std::scoped_lock guard(lock_);
  if (window_ == nullptr) {
    return;
  }
  MSG message;
  while (PeekMessageW(&message, window_, task_message, task_message, PM_REMOVE)) {
    dropped.emplace_back(pointer_from<Task>(message.lParam));
  }
  DestroyWindow(std::exchange(window_, nullptr));
}

}  // namespace bramil::host::win32
