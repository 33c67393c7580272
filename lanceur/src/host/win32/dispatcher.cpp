// Requests on a window from any thread, carried to the main thread.
#include <utility>

#include "host/win32/host.hpp"

namespace bramil::host::win32 {

bool Dispatcher::post(std::unique_ptr<WindowRequest> request) {
  std::scoped_lock guard(lock_);
  if (window_ == nullptr) {
    return false;
  }
  if (!PostMessageW(window_, request_message, 0, reinterpret_cast<LPARAM>(request.get()))) {
    return false;
  }
  static_cast<void>(request.release());  // the queued message owns it now
  return true;
}

void Dispatcher::close() {
  std::scoped_lock guard(lock_);
  if (window_ == nullptr) {
    return;
  }
  MSG message;
  while (PeekMessageW(&message, window_, request_message, request_message, PM_REMOVE)) {
    std::unique_ptr<WindowRequest> dropped(pointer_from<WindowRequest>(message.lParam));
  }
  DestroyWindow(std::exchange(window_, nullptr));
}

}  // namespace bramil::host::win32

namespace bramil::host {

using win32::WindowRequest;

bool Window::navigate(const Url& url) {
  return backend_ &&
         backend_->dispatcher->post(std::make_unique<WindowRequest>(WindowRequest{
             backend_->id, WindowRequest::Kind::navigate, os::win32::widen_lossy(url.text)}));
}

// The script is only read; the by-value parameter belongs to the portable interface.
bool Window::evaluate(std::string script) {  // NOLINT(performance-unnecessary-value-param)
  return backend_ &&
         backend_->dispatcher->post(std::make_unique<WindowRequest>(WindowRequest{
             backend_->id, WindowRequest::Kind::evaluate, os::win32::widen_lossy(script)}));
}

}  // namespace bramil::host
