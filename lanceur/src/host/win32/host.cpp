// The Win32 host: its window classes and procedures, the main window with its
// size and place and its web view, the requests carried out on it, and the
// event loop.
#include "host/win32/host.hpp"

#include <shobjidl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "host/win32/background.hpp"
#include "host/win32/closing.hpp"
#include "host/win32/context_menu.hpp"
#include "host/win32/geometry.hpp"
#include "host/win32/host_error.hpp"
#include "host/win32/navigation.hpp"
#include "host/win32/page_windows.hpp"
#include "host/win32/placement.hpp"
#include "host/win32/pointers.hpp"
#include "host/win32/web_view.hpp"

namespace bramil::host::win32 {

namespace {

LRESULT on_window_message(MainThreadWindow& window, NativeHost& host, UINT message, WPARAM wparam,
                          LPARAM lparam);

// The window's user data holds its MainThreadWindow from WM_NCCREATE to WM_DESTROY. Messages
// outside that span, such as the WM_GETMINMAXINFO that comes before WM_NCCREATE, find null and get
// the default handling.
LRESULT CALLBACK window_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = pointer_from<const CREATESTRUCTW>(lparam);
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* window = pointer_from<MainThreadWindow>(GetWindowLongPtrW(handle, GWLP_USERDATA));
  if (window == nullptr) {
    return DefWindowProcW(handle, message, wparam, lparam);
  }
  // Set on each message, so code reached from inside CreateWindowExW has the handle before that
  // call returns to create_window.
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
      // Windows suggests the window scaled where it stands, which may run
      // past the work area of the monitor it now lies on.
      const auto* suggested = pointer_from<const RECT>(lparam);
      PixelRect proposed{suggested->left, suggested->top, suggested->right, suggested->bottom};
      auto fitted = window_in_work_area_after_dpi_change(proposed, window.minimum_inner_size,
                                                         HIWORD(wparam), work_area_under(proposed));
      SetWindowPos(handle, nullptr, fitted.left, fitted.top, fitted.width(), fitted.height(),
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
      place_failure_text(handle, window.failure_text_shown);
      return 0;
    case WM_CTLCOLORSTATIC:
      if (pointer_from<HWND__>(lparam) == window.failure_text_shown.label) {
        return colour_failure_text(pointer_from<HDC__>(static_cast<LONG_PTR>(wparam)),
                                   host.context().page_background);
      }
      break;
    case WM_MOVE:
    case WM_MOVING:
      if (window.controller) {
        window.controller->NotifyParentWindowPositionChanged();
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        focus_web_view(window.controller);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      focus_web_view(window.controller);
      return 0;
    case present_message:
      return host.present(window) ? present_answer : 0;
    case WM_CLOSE:
      if (window.creating) {
        window.close_pending = true;
        return 0;
      }
      if (!ask_the_page_to_close(window)) {
        // The engine lets go of the window while it still exists.
        host.window_closing(window);
        DestroyWindow(handle);
      }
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

// The one timer of a window: the check of its page's replacing navigation.
constexpr UINT_PTR replace_timer = 1;

void CALLBACK check_replace(HWND handle, UINT /*message*/, UINT_PTR timer, DWORD /*time*/) {
  KillTimer(handle, timer);
  if (auto* window = pointer_from<MainThreadWindow>(GetWindowLongPtrW(handle, GWLP_USERDATA))) {
    window->host->replace_check(window->id);
  }
}

bool register_class(const WNDCLASSEXW& description) {
  return RegisterClassExW(&description) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

ComApartment::~ComApartment() {
  // CoUninitialize must match a CoInitializeEx that succeeded, so an apartment that was never
  // entered is left alone.
  if (entered_) {
    CoUninitialize();
  }
}

}  // namespace bramil::host::win32

namespace bramil::host {

using win32::EngineRepair;
using win32::MainThreadWindow;
using win32::WindowRequest;
using Kind = Restoration::Step::Kind;

struct NativeHost::Private {};

NativeHost::NativeHost(AppContext context, SessionInstance instance, SetupStep setup, Private)
    : Host(std::move(context), std::move(setup)), instance_(std::move(instance)) {}

NativeHost::~NativeHost() {
  // The user data is cleared before DestroyWindow so that WM_DESTROY does not reach
  // window_destroyed, which would erase from windows_ while this loop walks it and ask a dying
  // host to exit.
  for (auto& [id, window] : windows_) {
    if (window->handle != nullptr) {
      SetWindowLongPtrW(window->handle, GWLP_USERDATA, 0);
      DestroyWindow(window->handle);
    }
    if (window->controller) {
      window->controller->Close();
    }
  }
  // Null when build_host failed before making it. Closing frees tasks still queued, which hold
  // plain pointers to this host; a second close after loop_ended does nothing.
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
  // S_FALSE, for a thread already initialised this way, passes as success and also needs its own
  // CoUninitialize.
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
  if (!win32::register_class(windows)) {
    return Unexpected{
        win32::last_error(HostFailure::window_classes_not_registered, "RegisterClassExW")};
  }

  auto dispatcher = win32::Dispatcher::create();
  if (!dispatcher) {
    return Unexpected{std::move(dispatcher).error()};
  }
  // The first task captures a plain pointer: a shared one in the host's own queue would keep the
  // host alive until the task ran. The pointer stays valid because the destructor closes the
  // dispatcher, which frees the task unrun.
  host->dispatcher_ = std::move(dispatcher).value();
  // Waits in the queue for the loop, whose first turn starts the host.
  if (!host->dispatcher_->post([started = host.get()] { started->start(); })) {
    return Unexpected{
        HostError{HostFailure::event_loop_not_prepared, "the loop's first task was not posted"}};
  }
  return std::shared_ptr<Host>(std::move(host));
}

Expected<Window, HostError> NativeHost::create_window(const WindowDescription& description) {
  // The engine comes first: without one, no window flashes on screen.
  if (auto failure = ensure_environment()) {
    return Unexpected{std::move(*failure)};
  }

  std::wstring page = win32::private_address(description.page);
  std::string page_text = os::win32::narrow_lossy(page);
  // The window's own page, whose address always reads.
  auto window = std::make_unique<MainThreadWindow>(
      clock_, Url::parse_absolute(page_text).value_or(Url{.text = page_text}), description);
  window->host = this;
  window->id = next_window_id_++;
  window->application_window = window->id;
  window->minimum_inner_size = description.minimum_inner_size;
  window->application_minimum = description.minimum_inner_size;

  auto primary = win32::primary_monitor();
  auto placed = win32::window_in_work_area(description.inner_size, description.minimum_inner_size,
                                           primary.dpi, primary.work_area);
  POINT place{description.centred ? placed.left : CW_USEDEFAULT,
              description.centred ? placed.top : CW_USEDEFAULT};

  window->navigation = win32::navigation_policy_for(page);
  std::uint64_t id = window->id;
  if (auto failure = make_window(
          std::move(window), os::win32::widen_lossy(description.title), place,
          {placed.width(), placed.height()},
          [&page](ICoreWebView2& web_view) { return web_view.Navigate(page.c_str()); })) {
    return Unexpected{std::move(*failure)};
  }
  return Window(std::make_shared<Window::Backend>(Window::Backend{dispatcher_, this, id}));
}

std::optional<HostError> NativeHost::make_window(
    std::unique_ptr<MainThreadWindow> window, const std::wstring& title, POINT place,
    win32::PixelSize size, const std::function<HRESULT(ICoreWebView2&)>& first_page) {
  HWND handle = CreateWindowExW(win32::window_ex_style, win32::window_class, title.c_str(),
                                win32::window_style, place.x, place.y, size.width, size.height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  if (handle == nullptr) {
    return win32::last_error(HostFailure::window_not_created, "CreateWindowExW");
  }
  ShowWindow(handle, SW_SHOWDEFAULT);
  UpdateWindow(handle);

  auto failure = attach_web_view(*window);
  if (HRESULT opened = failure ? S_OK : first_page(*window->web_view.get()); FAILED(opened)) {
    failure = win32::failure(HostFailure::page_not_opened, opened, "the first page failed");
  }
  if (failure) {
    window->creating = false;
    window_closing(*window);
    if (window->handle != nullptr) {
      DestroyWindow(window->handle);
    }
    return failure;
  }
  window->creating = false;
  bool close_now = window->close_pending;
  std::uint64_t id = window->id;
  windows_.emplace(id, std::move(window));
  if (close_now) {
    PostMessageW(handle, WM_CLOSE, 0, 0);
  }
  return std::nullopt;
}

void NativeHost::open_page_window(std::uint64_t opener_id, win32::PageWindowRequest& request) {
  auto found = windows_.find(opener_id);
  if (found == windows_.end() || found->second->handle == nullptr || !found->second->web_view) {
    return;
  }
  const MainThreadWindow& opener = *found->second;
  auto window = std::make_unique<MainThreadWindow>(clock_, opener);
  window->host = this;
  window->id = next_window_id_++;
  window->application_window = opener.application_window;
  window->application_minimum = opener.application_minimum;
  window->navigation = std::make_shared<NavigationPolicy>(*opener.navigation);
  // What recovery brings back before the page has gone anywhere of its own:
  // the page it was opened at, or for an empty one its opener's.
  auto start = Url::parse_absolute(os::win32::narrow_lossy(request.uri()));
  if (!start || !start->web()) {
    start = Url::parse_absolute(opener.restoration.shown());
  }
  if (start) {
    window->restoration.opened_at(*std::move(start));
  }

  // Made at its frame, so it shows once, where its page asked or with no
  // place asked where the system puts a new window.
  auto fitted = request.frame(opener.application_minimum);
  window->minimum_inner_size = fitted.minimum;
  POINT place = fitted.moved ? POINT{fitted.window.left, fitted.window.top}
                             : POINT{CW_USEDEFAULT, CW_USEDEFAULT};
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(opener.handle)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(
      GetWindowTextW(opener.handle, title.data(), static_cast<int>(title.size()))));
  std::uint64_t id = window->id;
  std::uint64_t application = window->application_window;
  auto failure =
      make_window(std::move(window), title, place, {fitted.window.width(), fitted.window.height()},
                  [&request](ICoreWebView2& web_view) { return request.answer(&web_view); });
  auto made = windows_.find(id);
  if (failure || made == windows_.end()) {
    return;
  }
  // The application's window went while this one was being made.
  if (!windows_.contains(application)) {
    close_now(*made->second);
  }
}

void NativeHost::page_closed(std::uint64_t id) {
  if (auto found = windows_.find(id); found != windows_.end() && !found->second->creating) {
    close_now(*found->second);
  }
}

void NativeHost::close_now(MainThreadWindow& window) {
  window_closing(window);
  if (window.handle != nullptr) {
    DestroyWindow(window.handle);
  }
}

std::optional<HostError> NativeHost::ensure_environment() {
  if (served_) {
    return std::nullopt;
  }
  auto environment = win32::create_environment(context().identifier, runtime_library_);
  if (!environment) {
    return std::move(environment).error();
  }
  served_ = std::make_shared<win32::ServedContent>(win32::ServedContent{
      context().content, context().content_security_policy, std::move(environment).value()});
  return std::nullopt;
}

std::optional<HostError> NativeHost::create_controller(MainThreadWindow& window) {
  // Captures by reference, so the second attempt uses whatever environment served_ holds by then,
  // which may be a new one.
  auto attempt = [&] {
    return win32::create_controller(*served_->environment.get(), window.handle, window.controller);
  };
  HRESULT created = attempt();
  // A failed creation is tried once more, as the engine's makers advise: on
  // the same environment, unless the environment itself no longer fits this
  // user data folder, which a new one mends. A window that is gone or a loop
  // that has ended is not retried.
  if (FAILED(created) && created != E_ABORT && window.handle != nullptr) {
    if (created == win32::from_win32(ERROR_INVALID_STATE)) {
      // ensure_environment does nothing while served_ is set, so it is dropped first. Windows
      // already made keep the old environment through their own share.
      served_.reset();
      if (auto failure = ensure_environment()) {
        return failure;
      }
    }
    created = attempt();
  }
  if (FAILED(created)) {
    return win32::failure(HostFailure::web_view_not_created, created,
                          "CreateCoreWebView2Controller failed");
  }
  return std::nullopt;
}

std::optional<HostError> NativeHost::attach_web_view(MainThreadWindow& window) {
  using win32::runtime_call;
  auto& web_view = window.web_view;
  win32::ComPtr<ICoreWebView2WebResourceRequestedEventHandler> requests;
  return first_failure<HostError>(
      [&] { return create_controller(window); },
      runtime_call(HostFailure::web_view_background_not_set, "paint_until_the_page_does",
                   [&] {
                     return win32::paint_until_the_page_does(window.controller,
                                                             context().page_background);
                   }),
      runtime_call(HostFailure::web_view_unreachable, "get_CoreWebView2",
                   [&] {
                     RECT bounds{};
                     GetClientRect(window.handle, &bounds);
                     window.controller->put_Bounds(bounds);
                     win32::focus_web_view(window.controller);
                     return window.controller->get_CoreWebView2(web_view.put());
                   }),
      [&] { return win32::apply_application_settings(*web_view.get()); },
      // An application, not a browser: no history items in the page's menu.
      runtime_call(HostFailure::page_menu_not_framed, "keep_history_out_of_the_menu",
                   [&] { return win32::keep_history_out_of_the_menu(web_view); }),
      runtime_call(HostFailure::navigation_not_framed, "keep_on_own_origins",
                   [&] { return win32::keep_on_own_origins(web_view.get(), window.navigation); }),
      runtime_call(HostFailure::engine_failures_not_watched, "watch_engine",
                   [&] { return win32::watch_engine(window, dispatcher_); }),
      runtime_call(HostFailure::page_windows_not_framed, "open_page_windows",
                   [&] { return win32::open_page_windows(window, dispatcher_); }),
      runtime_call(HostFailure::closing_not_framed, "close_when_the_page_closes",
                   [&] { return win32::close_when_the_page_closes(window, dispatcher_); }),
      runtime_call(HostFailure::closing_not_framed, "close_when_the_page_agrees",
                   [&] { return win32::close_when_the_page_agrees(window, dispatcher_); }),
      // The application's own windows keep the title it gave them.
      runtime_call(HostFailure::page_windows_not_framed, "follow_the_page_title",
                   [&] {
                     return window.application_window == window.id
                                ? S_OK
                                : win32::follow_the_page_title(window);
                   }),
      // The filter comes before the first navigation, so no request of the
      // private origin escapes the handler.
      runtime_call(HostFailure::content_not_served, "add_WebResourceRequested",
                   [&] {
                     window.served = served_;
                     requests = win32::make_request_handler(served_);
                     return web_view->add_WebResourceRequested(requests.get(),
                                                               &window.requests_token);
                   }),
      runtime_call(HostFailure::content_not_served, "AddWebResourceRequestedFilter", [&] {
        std::wstring filter(win32::private_filter);
        return web_view->AddWebResourceRequestedFilter(filter.c_str(),
                                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      }));
}

void NativeHost::carry_out(const WindowRequest& request) {
  auto found = windows_.find(request.window);
  if (found == windows_.end()) {
    return;
  }
  auto& restoration = found->second->restoration;
  carry_out(request.window, request.kind == WindowRequest::Kind::navigate
                                ? restoration.navigate(request.address)
                                : restoration.evaluate(request.script));
}

void NativeHost::window_closing(MainThreadWindow& window) {
  // May run more than once for a window: at WM_CLOSE, again from WM_DESTROY, or from
  // release_engine. What is released is left null, so a repeat does nothing. The handlers come off
  // while the web view can still be called.
  if (window.web_view) {
    window.web_view->remove_WebResourceRequested(window.requests_token);
    win32::stop_watching_engine(window);
  }
  window.web_view.reset();
  // Out of the window before it is closed: closing hands the focus back to
  // the window, whose focus handler must then find no controller to call.
  if (auto controller = std::move(window.controller)) {
    // Closing makes the runtime drop its references to our handlers.
    controller->Close();
  }
}

void NativeHost::release_engine() {
  // Only the engine's objects go; the entries stay in windows_. Each window has its own share of
  // the served content, so the reset below drops the host's share alone.
  for (auto& [id, window] : windows_) {
    window_closing(*window);
  }
  served_.reset();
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
  if (windows_.erase(id) == 0) {
    return;
  }
  // The pages' windows go with the application's window they came from.
  std::vector<HWND> closing;
  for (const auto& [other, window] : windows_) {
    if (window->application_window == id && window->handle != nullptr) {
      closing.push_back(window->handle);
    }
  }
  for (HWND handle : closing) {
    DestroyWindow(handle);
  }
  if (std::ranges::none_of(windows_, [](const auto& entry) {
        return entry.second->application_window == entry.first;
      })) {
    request_exit();
  }
}

int NativeHost::run_loop() {
  MSG message;
  for (;;) {
    // GetMessageW answers three ways despite its BOOL: -1 for an error, 0 for WM_QUIT, whose
    // wParam is the exit code, and another value for a message. The null window takes messages for
    // every window of the thread, the dispatch window included.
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

// From here post returns false, so requests from other threads fail rather than queue for a loop
// that no longer runs.
void NativeHost::loop_ended() { dispatcher_->close(); }

// What the window's restoration answers to its engine's failures, carried
// out.
void NativeHost::repair(std::uint64_t id, EngineRepair repair) {
  auto found = windows_.find(id);
  if (found == windows_.end()) {
    return;
  }
  MainThreadWindow& window = *found->second;
  auto& restoration = window.restoration;
  carry_out(id, repair == EngineRepair::recreate || !window.web_view
                    ? restoration.engine_ended()
                    : restoration.page_process_ended());
}

void NativeHost::page_loaded(std::uint64_t id, const std::wstring& source) {
  auto found = windows_.find(id);
  if (found != windows_.end()) {
    carry_out(id, found->second->restoration.page_loaded(os::win32::narrow_lossy(source)));
  }
}

void NativeHost::load_failed(std::uint64_t id) {
  auto found = windows_.find(id);
  if (found != windows_.end()) {
    carry_out(id, found->second->restoration.load_failed());
  }
}

void NativeHost::replace_answered(std::uint64_t id, bool ran) {
  auto found = windows_.find(id);
  if (found != windows_.end()) {
    carry_out(id, found->second->restoration.replace_answered(ran));
  }
}

void NativeHost::replace_check(std::uint64_t id) {
  auto found = windows_.find(id);
  if (found != windows_.end()) {
    carry_out(id, found->second->restoration.replace_check());
  }
}

void NativeHost::carry_out(std::uint64_t id, const Restoration::Steps& steps) {
  for (const auto& step : steps) {
    auto found = windows_.find(id);
    if (found == windows_.end()) {
      return;
    }
    MainThreadWindow& window = *found->second;
    std::wstring text = os::win32::widen_lossy(step.text);
    switch (step.kind) {
      case Kind::navigate:
      case Kind::show_failure:
        win32::allow_navigation_to(*window.navigation, step.address);
        [[fallthrough]];
      case Kind::load:
        // A load the engine refuses at once fails as one that starts.
        if (window.web_view && FAILED(window.web_view->Navigate(text.c_str()))) {
          load_failed(id);
        }
        break;
      case Kind::replace: {
        win32::allow_navigation_to(*window.navigation, step.address);
        // Run in the page as the host's own call, out of reach of the
        // page's content security policy.
        auto answered = [this, id](bool ran) { replace_answered(id, ran); };
        if (!window.web_view ||
            FAILED(win32::evaluate_script(*window.web_view.get(),
                                          os::win32::widen_lossy(replacing_script(step.address)),
                                          answered))) {
          replace_answered(id, false);
        }
        break;
      }
      case Kind::watch_replace:
        // A timer asked again starts afresh.
        if (window.handle != nullptr) {
          SetTimer(
              window.handle, win32::replace_timer,
              static_cast<UINT>(std::chrono::milliseconds(Restoration::replace_patience).count()),
              &win32::check_replace);
        }
        break;
      case Kind::evaluate:
        if (window.web_view) {
          win32::evaluate_script(*window.web_view.get(), text);
        }
        break;
      case Kind::watch_hang:
      case Kind::end_page_process:
        // The runtime watches the page's process itself, and ends a hung
        // one when the page is loaded again.
        break;
      case Kind::say_without_engine:
        window.failure_text_shown = win32::show_failure_text(window.handle, window.failure_text);
        break;
      case Kind::make_engine: {
        bool made = recreate_web_view(window);
        if (windows_.find(id) != windows_.end()) {
          carry_out(id, window.restoration.engine_made(made));
        }
        break;
      }
    }
  }
}

bool NativeHost::recreate_web_view(MainThreadWindow& window) {
  std::uint64_t id = window.id;
  // Made again in the same window: a close the user asks for meanwhile is
  // carried out once it is.
  window.creating = true;
  window_closing(window);
  // Every web view of a dead browser process's environment is dead with
  // it: the first window to be repaired lets the environment go.
  if (served_ == window.served) {
    served_.reset();
  }
  window.served.reset();
  std::optional<HostError> failure = ensure_environment();
  if (!failure) {
    failure = attach_web_view(window);
  }
  window.creating = false;
  if (window.handle == nullptr) {
    forget_window(id);
    return false;
  }
  if (window.close_pending) {
    PostMessageW(window.handle, WM_CLOSE, 0, 0);
  }
  if (failure) {
    return false;
  }
  if (IsIconic(window.handle)) {
    window.controller->put_IsVisible(FALSE);
  }
  return true;
}

bool Window::navigate(const Url& url) {
  return backend_ &&
         backend_->dispatcher->post(
             [host = backend_->host,
              request = win32::WindowRequest{.window = backend_->id,
                                             .kind = win32::WindowRequest::Kind::navigate,
                                             .address = url}] { host->carry_out(request); });
}

bool Window::evaluate(std::string script) {
  return backend_ && backend_->dispatcher->post(
                         [host = backend_->host, request = win32::WindowRequest{
                                                     .window = backend_->id,
                                                     .kind = win32::WindowRequest::Kind::evaluate,
                                                     .script = std::move(script)}] {
                           host->carry_out(request);
                         });
}

}  // namespace bramil::host
