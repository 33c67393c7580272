// The Win32 host: its window classes and procedures, the main window with its
// size and place, and the event loop.
#include "host/win32/host.hpp"

#include <shobjidl.h>

#include <string>
#include <utility>

#include "host/win32/background.hpp"
#include "host/win32/geometry.hpp"
#include "host/win32/host_error.hpp"
#include "host/win32/navigation.hpp"
#include "host/win32/placement.hpp"

namespace bramil::host::win32 {

namespace {

constexpr wchar_t dispatch_class[] = L"bramil.host.dispatch";

// The error code is taken first, before building the failure can overwrite
// it.
HostError last_error(HostFailure kind, const char* call) {
  HRESULT code = from_win32(GetLastError());
  return failure(kind, code, std::string(call) + " failed");
}

LRESULT on_window_message(MainThreadWindow& window, NativeHost& host, UINT message, WPARAM wparam,
                          LPARAM lparam);

LRESULT CALLBACK window_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = pointer_from<const CREATESTRUCTW>(lparam);
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* window = pointer_from<MainThreadWindow>(GetWindowLongPtrW(handle, GWLP_USERDATA));
  if (window == nullptr) {
    return DefWindowProcW(handle, message, wparam, lparam);
  }
  window->handle = handle;
  return on_window_message(*window, *window->host, message, wparam, lparam);
}

LRESULT on_window_message(MainThreadWindow& window, NativeHost& host, UINT message, WPARAM wparam,
                          LPARAM lparam) {
  HWND handle = window.handle;
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* limits = pointer_from<MINMAXINFO>(lparam);
      UINT dpi = GetDpiForWindow(handle);
      auto minimum = outer_size(to_physical(window.minimum_inner_size, dpi), frame_at(dpi));
      limits->ptMinTrackSize = {minimum.width, minimum.height};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = pointer_from<const RECT>(lparam);
      SetWindowPos(handle, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND:
      // Until the web view covers it, the window shows the page's colour.
      if (erase_in_page_colour(handle, pointer_from<HDC__>(static_cast<LONG_PTR>(wparam)),
                               host.context().page_background)) {
        return 1;
      }
      break;
    case WM_SIZE:
      if (window.controller) {
        window.controller->put_IsVisible(wparam == SIZE_MINIMIZED ? FALSE : TRUE);
        RECT bounds{};
        GetClientRect(handle, &bounds);
        window.controller->put_Bounds(bounds);
      }
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (window.controller) {
        window.controller->NotifyParentWindowPositionChanged();
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        focus_web_view(window);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      focus_web_view(window);
      return 0;
    case present_message:
      return host.present(window) ? present_answer : 0;
    case WM_CLOSE:
      if (window.creating) {
        window.close_pending = true;
        return 0;
      }
      // The engine lets go of the window while it still exists.
      host.window_closing(window);
      DestroyWindow(handle);
      return 0;
    case WM_DESTROY:
      SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
      window.handle = nullptr;
      host.window_destroyed(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(handle, message, wparam, lparam);
}

LRESULT CALLBACK dispatch_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* host = pointer_from<NativeHost>(GetWindowLongPtrW(handle, GWLP_USERDATA));
  if (message == request_message) {
    std::unique_ptr<WindowRequest> request(pointer_from<WindowRequest>(lparam));
    if (host != nullptr) {
      host->carry_out(*request);
    }
    return 0;
  }
  if (message == start_message && host != nullptr) {
    host->start();
    return 0;
  }
  if (message == repair_message && host != nullptr) {
    host->repair(static_cast<std::uint64_t>(wparam), static_cast<EngineRepair>(lparam));
    return 0;
  }
  return DefWindowProcW(handle, message, wparam, lparam);
}

bool register_class(const WNDCLASSEXW& description) {
  return RegisterClassExW(&description) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

ComApartment::~ComApartment() {
  if (entered_) {
    CoUninitialize();
  }
}

}  // namespace bramil::host::win32

namespace bramil::host {

using win32::MainThreadWindow;

struct NativeHost::Private {};

NativeHost::NativeHost(AppContext context, SessionInstance instance, SetupStep setup, Private)
    : Host(std::move(context), std::move(setup)), instance_(std::move(instance)) {}

NativeHost::~NativeHost() {
  for (auto& [id, window] : windows_) {
    if (window->handle != nullptr) {
      SetWindowLongPtrW(window->handle, GWLP_USERDATA, 0);
      DestroyWindow(window->handle);
    }
    if (window->controller) {
      window->controller->Close();
    }
  }
  if (dispatcher_) {
    dispatcher_->close();
  }
}

Expected<std::shared_ptr<Host>, HostError> build_host(AppContext context, SessionInstance instance,
                                                      SetupStep setup) {
  auto host = std::make_shared<NativeHost>(std::move(context), std::move(instance),
                                           std::move(setup), NativeHost::Private{});

  // Before any window, so that the taskbar groups and pins the windows under
  // the application's identity, which its shortcuts carry too.
  std::wstring identity = os::win32::widen_lossy(host->context().identifier);
  if (HRESULT named = SetCurrentProcessExplicitAppUserModelID(identity.c_str()); FAILED(named)) {
    return Unexpected{win32::failure(HostFailure::identity_not_set, named,
                                     "SetCurrentProcessExplicitAppUserModelID failed")};
  }

  // WebView2 objects belong to the single-threaded apartment of this thread.
  HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(apartment)) {
    return Unexpected{win32::failure(HostFailure::main_thread_not_prepared, apartment,
                                     "CoInitializeEx(COINIT_APARTMENTTHREADED) failed")};
  }
  host->apartment_.entered();

  HINSTANCE module = GetModuleHandleW(nullptr);
  if (host->context().default_window_icon) {
    host->icon_ = win32::make_icon(*host->context().default_window_icon);
  }
  if (host->context().icon_resource != 0) {
    // The group's own small image, rather than the large icon shrunk.
    host->small_icon_ = win32::OwnedIcon(static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(host->context().icon_resource), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  }
  WNDCLASSEXW windows{};
  windows.cbSize = sizeof windows;
  windows.style = CS_HREDRAW | CS_VREDRAW;
  windows.lpfnWndProc = &win32::window_procedure;
  windows.hInstance = module;
  windows.hIcon = host->icon_.get();
  windows.hIconSm =
      host->small_icon_.get() != nullptr ? host->small_icon_.get() : host->icon_.get();
  windows.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windows.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  windows.lpszClassName = win32::window_class;
  WNDCLASSEXW dispatch{};
  dispatch.cbSize = sizeof dispatch;
  dispatch.lpfnWndProc = &win32::dispatch_procedure;
  dispatch.hInstance = module;
  dispatch.lpszClassName = win32::dispatch_class;
  if (!win32::register_class(windows) || !win32::register_class(dispatch)) {
    return Unexpected{
        win32::last_error(HostFailure::window_classes_not_registered, "RegisterClassExW")};
  }

  // Only what is posted to it reaches a message-only window: no broadcast.
  HWND dispatch_window = CreateWindowExW(0, win32::dispatch_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                         nullptr, module, nullptr);
  if (dispatch_window == nullptr) {
    return Unexpected{win32::last_error(HostFailure::event_loop_not_prepared, "CreateWindowExW")};
  }
  SetWindowLongPtrW(dispatch_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host.get()));
  host->dispatch_window_ = dispatch_window;
  host->dispatcher_ = std::make_shared<win32::Dispatcher>(dispatch_window);
  // Waits in the queue for the loop, whose first turn starts the host.
  if (!PostMessageW(dispatch_window, win32::start_message, 0, 0)) {
    return Unexpected{win32::last_error(HostFailure::event_loop_not_prepared, "PostMessageW")};
  }
  return std::shared_ptr<Host>(std::move(host));
}

Expected<Window, HostError> NativeHost::create_window(const WindowDescription& description) {
  // The engine comes first: without one, no window flashes on screen.
  if (auto failure = ensure_environment()) {
    return Unexpected{std::move(*failure)};
  }

  auto window = std::make_unique<MainThreadWindow>(clock_);
  window->host = this;
  window->id = next_window_id_++;
  window->minimum_inner_size = description.minimum_inner_size;

  auto primary = win32::primary_monitor();
  auto placed = win32::window_in_work_area(description.inner_size, description.minimum_inner_size,
                                           primary.dpi, primary.work_area);
  int left = description.centred ? placed.left : CW_USEDEFAULT;
  int top = description.centred ? placed.top : CW_USEDEFAULT;

  std::wstring title = os::win32::widen_lossy(description.title);
  HWND handle = CreateWindowExW(win32::window_ex_style, win32::window_class, title.c_str(),
                                win32::window_style, left, top, placed.width(), placed.height(),
                                nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  if (handle == nullptr) {
    return Unexpected{win32::last_error(HostFailure::window_not_created, "CreateWindowExW")};
  }
  ShowWindow(handle, SW_SHOWDEFAULT);
  UpdateWindow(handle);

  std::wstring page = win32::private_address(description.page);
  window->navigation = win32::navigation_policy_for(page);
  window->restoration.navigated(os::win32::narrow_lossy(page));
  auto failure = attach_web_view(*window);
  if (HRESULT opened = failure ? S_OK : window->web_view->Navigate(page.c_str()); FAILED(opened)) {
    failure = win32::failure(HostFailure::page_not_opened, opened, "Navigate failed");
  }
  if (failure) {
    window->creating = false;
    window_closing(*window);
    if (window->handle != nullptr) {
      DestroyWindow(window->handle);
    }
    return Unexpected{std::move(*failure)};
  }
  window->creating = false;
  bool close_now = window->close_pending;
  std::uint64_t id = window->id;
  windows_.emplace(id, std::move(window));
  if (close_now) {
    PostMessageW(handle, WM_CLOSE, 0, 0);
  }
  return Window(std::make_shared<Window::Backend>(Window::Backend{dispatcher_, id}));
}

bool NativeHost::present(MainThreadWindow& window) {
  if (window.close_pending) {
    return false;
  }
  if (IsIconic(window.handle)) {
    ShowWindow(window.handle, SW_RESTORE);
  }
  // Allowed by the launch that asked; the activation moves the keyboard
  // focus into the web view.
  SetForegroundWindow(window.handle);
  return true;
}

void NativeHost::window_destroyed(MainThreadWindow& window) {
  // A window destroyed without being asked to close first still lets go of
  // its engine.
  window_closing(window);
  if (!window.creating) {
    forget_window(window.id);  // one still being made is tidied up by its maker
  }
}

void NativeHost::forget_window(std::uint64_t id) {
  if (windows_.erase(id) != 0 && windows_.empty()) {
    request_exit();
  }
}

int NativeHost::run_loop() {
  MSG message;
  for (;;) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      return 1;
    }
    if (got == 0) {
      return static_cast<int>(message.wParam);
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void NativeHost::quit_loop() { PostQuitMessage(0); }

void NativeHost::loop_ended() { dispatcher_->close(); }

}  // namespace bramil::host
