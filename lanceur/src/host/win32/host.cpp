#include "host/win32/host.hpp"

#include <shellscalingapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <utility>

#include "host/win32/geometry.hpp"
#include "os/thread.hpp"

namespace bramil::host::win32 {

namespace {

constexpr wchar_t window_class[] = L"bramil.host.window";
constexpr wchar_t dispatch_class[] = L"bramil.host.dispatch";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_ex_style = 0;

// Win32 hands pointers back in integer-sized message parameters and window
// data; this is the one place they turn into pointers again.
template <class T>
T* pointer_from(LONG_PTR value) {
  return reinterpret_cast<T*>(value);  // NOLINT(performance-no-int-to-ptr)
}

std::string hexadecimal(HRESULT code) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

HostError describe(const RuntimeFailure& failure) {
  return {failure.description + " (HRESULT " + hexadecimal(failure.code) + ")"};
}

HostError last_error(std::string description) {
  return describe({from_win32(GetLastError()), std::move(description)});
}

FrameThickness frame_at(UINT dpi) {
  RECT frame{};
  if (!AdjustWindowRectExForDpi(&frame, window_style, FALSE, window_ex_style, dpi)) {
    return {};
  }
  return frame_around_empty({frame.left, frame.top, frame.right, frame.bottom});
}

UINT primary_monitor_dpi(HMONITOR monitor) {
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
    return standard_dpi;
  }
  return dpi_x;
}

// Pumps the thread's messages until `done` holds. False when the loop was
// asked to end first; the quit request is then put back for the outer loop.
template <class Done>
bool pump_until(Done done) {
  MSG message;
  while (!done()) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      return false;
    }
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

// The two asynchronous creations the host waits for: their completion
// handler and what it delivers.
struct EnvironmentCreation {
  using Handler = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
  using Result = ICoreWebView2Environment;
  static constexpr const IID& handler_iid =
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
  static constexpr const IID& result_iid = IID_ICoreWebView2Environment;
};

struct ControllerCreation {
  using Handler = ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
  using Result = ICoreWebView2Controller;
  static constexpr const IID& handler_iid =
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
  static constexpr const IID& result_iid = IID_ICoreWebView2Controller;
};

// Completion of one asynchronous creation, shared with its callback, which
// may outlive the wait.
template <class Creation>
struct Outcome {
  bool done = false;
  HRESULT code = E_PENDING;
  ComPtr<typename Creation::Result> result;
};

template <class Creation>
ComPtr<typename Creation::Handler> completion_for(
    const std::shared_ptr<Outcome<Creation>>& outcome) {
  using Result = typename Creation::Result;
  using Handler = Callback<typename Creation::Handler, Creation::handler_iid, HRESULT, Result*>;
  return Handler::make([outcome](HRESULT code, Result* result) {
    outcome->done = true;
    outcome->code = code;
    if (SUCCEEDED(code)) {
      // Asked for by its identifier, so that what the runtime hands over is
      // known to be the interface the host calls.
      outcome->result = ComPtr<Result>::share(result).template query<Result>(Creation::result_iid);
    }
    return S_OK;
  });
}

// Moves the keyboard focus into the web view, as a click would, so that the
// page takes typing at once.
void focus_web_view(const MainThreadWindow& window) {
  if (window.controller) {
    window.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

LRESULT on_window_message(MainThreadWindow& window, Host& host, UINT message, WPARAM wparam,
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

LRESULT on_window_message(MainThreadWindow& window, Host& host, UINT message, WPARAM wparam,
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
  auto* host = pointer_from<Host>(GetWindowLongPtrW(handle, GWLP_USERDATA));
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
  return DefWindowProcW(handle, message, wparam, lparam);
}

bool register_class(const WNDCLASSEXW& description) {
  return RegisterClassExW(&description) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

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

ComApartment::~ComApartment() {
  if (entered_) {
    CoUninitialize();
  }
}

}  // namespace bramil::host::win32

namespace bramil::host {

using win32::ComPtr;
using win32::MainThreadWindow;
using win32::WindowRequest;

struct Host::Private {};

Host::Host(AppContext context, SetupStep setup, Private)
    : context_(std::move(context)), setup_(std::move(setup)) {}

Host::~Host() {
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

Expected<std::shared_ptr<Host>, HostError> Host::build(AppContext context, SetupStep setup) {
  auto host = std::make_shared<Host>(std::move(context), std::move(setup), Private{});

  // Before any window, so that the taskbar groups and pins the windows under
  // the application's identity, which its shortcuts carry too.
  std::wstring identity = os::win32::widen_lossy(host->context_.identifier);
  if (HRESULT named = SetCurrentProcessExplicitAppUserModelID(identity.c_str()); FAILED(named)) {
    return Unexpected{
        win32::describe({named, "l'identité de l'application n'a pas pu être posée"})};
  }

  // WebView2 objects belong to the single-threaded apartment of this thread.
  HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(apartment)) {
    return Unexpected{
        win32::describe({apartment, "COM n'a pas pu être initialisé sur le fil principal"})};
  }
  host->apartment_.entered();

  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (host->context_.default_window_icon) {
    host->icon_ = win32::make_icon(*host->context_.default_window_icon);
  }
  if (host->context_.icon_resource != 0) {
    // The group's own small image, rather than the large icon shrunk.
    host->small_icon_ = win32::OwnedIcon(static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(host->context_.icon_resource), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  }
  WNDCLASSEXW windows{};
  windows.cbSize = sizeof windows;
  windows.style = CS_HREDRAW | CS_VREDRAW;
  windows.lpfnWndProc = &win32::window_procedure;
  windows.hInstance = instance;
  windows.hIcon = host->icon_.get();
  windows.hIconSm =
      host->small_icon_.get() != nullptr ? host->small_icon_.get() : host->icon_.get();
  windows.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windows.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  windows.lpszClassName = win32::window_class;
  WNDCLASSEXW dispatch{};
  dispatch.cbSize = sizeof dispatch;
  dispatch.lpfnWndProc = &win32::dispatch_procedure;
  dispatch.hInstance = instance;
  dispatch.lpszClassName = win32::dispatch_class;
  if (!win32::register_class(windows) || !win32::register_class(dispatch)) {
    return Unexpected{win32::last_error("les classes de fenêtre n'ont pas pu être enregistrées")};
  }

  // Only what is posted to it reaches a message-only window: no broadcast.
  HWND dispatch_window = CreateWindowExW(0, win32::dispatch_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                         nullptr, instance, nullptr);
  if (dispatch_window == nullptr) {
    return Unexpected{win32::last_error("la boucle d'événements n'a pas pu être préparée")};
  }
  SetWindowLongPtrW(dispatch_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host.get()));
  host->dispatch_window_ = dispatch_window;
  host->dispatcher_ = std::make_shared<win32::Dispatcher>(dispatch_window);
  return host;
}

std::optional<HostError> Host::ensure_environment() {
  if (served_) {
    return std::nullopt;
  }
  auto [folder, unusable] = win32::prepare_user_data_folder(context_.identifier);
  if (unusable) {
    return win32::describe(*unusable);
  }
  auto outcome = std::make_shared<win32::Outcome<win32::EnvironmentCreation>>();
  auto handler = win32::completion_for(outcome);
  if (auto failure = win32::begin_environment(folder, handler.get(), runtime_library_)) {
    return win32::describe(*failure);
  }
  if (!win32::pump_until([&outcome] { return outcome->done; })) {
    return HostError{
        "la boucle d'événements s'est arrêtée pendant le démarrage du moteur WebView2"};
  }
  if (FAILED(outcome->code) || !outcome->result) {
    return win32::describe({FAILED(outcome->code) ? outcome->code : E_NOINTERFACE,
                            "le moteur WebView2 n'a pas pu démarrer"});
  }
  served_ = std::make_shared<win32::ServedContent>(win32::ServedContent{
      context_.content, context_.content_security_policy, std::move(outcome->result)});
  return std::nullopt;
}

std::optional<HostError> Host::create_controller(MainThreadWindow& window) {
  const char* failure_description = "la vue web de la fenêtre n'a pas pu être créée";
  auto attempt = [&]() -> HRESULT {
    auto outcome = std::make_shared<win32::Outcome<win32::ControllerCreation>>();
    auto handler = win32::completion_for(outcome);
    HRESULT started =
        served_->environment->CreateCoreWebView2Controller(window.handle, handler.get());
    if (FAILED(started)) {
      return started;
    }
    if (!win32::pump_until([&outcome] { return outcome->done; })) {
      return E_ABORT;
    }
    if (FAILED(outcome->code)) {
      return outcome->code;
    }
    if (!outcome->result) {
      return E_NOINTERFACE;
    }
    window.controller = std::move(outcome->result);
    return S_OK;
  };

  HRESULT created = attempt();
  // A failed creation is tried once more, as the engine's makers advise: on
  // the same environment, unless the environment itself no longer fits this
  // user data folder, which a new one mends. A window that is gone or a loop
  // that has ended is not retried.
  if (FAILED(created) && created != E_ABORT && window.handle != nullptr) {
    if (created == win32::from_win32(ERROR_INVALID_STATE)) {
      served_.reset();
      if (auto failure = ensure_environment()) {
        return failure;
      }
    }
    created = attempt();
  }
  if (FAILED(created)) {
    return win32::describe({created, failure_description});
  }
  return std::nullopt;
}

std::optional<HostError> Host::attach_web_view(MainThreadWindow& window,
                                               const WindowDescription& description) {
  if (auto failure = create_controller(window)) {
    return failure;
  }
  auto* controller = window.controller.get();

  auto step = [](HRESULT result, const char* what) -> std::optional<HostError> {
    if (FAILED(result)) {
      return win32::describe({result, what});
    }
    return std::nullopt;
  };

  RECT bounds{};
  GetClientRect(window.handle, &bounds);
  controller->put_Bounds(bounds);
  win32::focus_web_view(window);
  if (auto failure = step(controller->get_CoreWebView2(window.web_view.put()),
                          "la vue web de la fenêtre est inaccessible")) {
    return failure;
  }
  auto* web_view = window.web_view.get();

  // Pages get no channel to the host: no web messages, no host objects.
  ComPtr<ICoreWebView2Settings> settings;
  const char* settings_failure = "les réglages de la vue web n'ont pas pu être appliqués";
  if (auto failure = step(web_view->get_Settings(settings.put()), settings_failure)) {
    return failure;
  }
  if (auto failure = step(settings->put_IsWebMessageEnabled(FALSE), settings_failure)) {
    return failure;
  }
  if (auto failure = step(settings->put_AreHostObjectsAllowed(FALSE), settings_failure)) {
    return failure;
  }

  // The filter comes before the first navigation, so no request of the
  // private origin escapes the handler.
  auto requests = win32::make_request_handler(served_);
  const char* serving_failure = "le contenu intégré ne peut pas être servi";
  if (auto failure =
          step(web_view->add_WebResourceRequested(requests.get(), &window.requests_token),
               serving_failure)) {
    return failure;
  }
  std::wstring filter(win32::private_filter);
  if (auto failure = step(web_view->AddWebResourceRequestedFilter(
                              filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
                          serving_failure)) {
    return failure;
  }
  std::wstring page = win32::private_address(description.page);
  return step(web_view->Navigate(page.c_str()), "la page de la fenêtre n'a pas pu être ouverte");
}

Expected<Window, HostError> Host::create_window(const WindowDescription& description) {
  // The engine comes first: without one, no window flashes on screen.
  if (auto failure = ensure_environment()) {
    return Unexpected{std::move(*failure)};
  }

  auto window = std::make_unique<MainThreadWindow>();
  window->host = this;
  window->id = next_window_id_++;
  window->minimum_inner_size = description.minimum_inner_size;

  HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(primary, &monitor);
  UINT dpi = win32::primary_monitor_dpi(primary);
  auto outer =
      win32::outer_size(win32::to_physical(description.inner_size, dpi), win32::frame_at(dpi));
  auto placed = win32::centred_in(outer, {monitor.rcWork.left, monitor.rcWork.top,
                                          monitor.rcWork.right, monitor.rcWork.bottom});
  int left = description.centred ? placed.left : CW_USEDEFAULT;
  int top = description.centred ? placed.top : CW_USEDEFAULT;

  std::wstring title = os::win32::widen_lossy(description.title);
  HWND handle = CreateWindowExW(win32::window_ex_style, win32::window_class, title.c_str(),
                                win32::window_style, left, top, outer.width, outer.height, nullptr,
                                nullptr, GetModuleHandleW(nullptr), window.get());
  if (handle == nullptr) {
    return Unexpected{win32::last_error("la fenêtre n'a pas pu être créée")};
  }
  ShowWindow(handle, SW_SHOWDEFAULT);
  UpdateWindow(handle);

  if (auto failure = attach_web_view(*window, description)) {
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

void Host::start() {
  auto app = handle();
  if (auto failure = setup_(app)) {
    os::fail_fast(context_.product_name +
                  ": l'étape de préparation a échoué: " + failure->description);
  }
  if (handler_) {
    handler_(app, Event::ready);
  }
}

void Host::carry_out(const WindowRequest& request) {
  auto found = windows_.find(request.window);
  if (found == windows_.end() || !found->second->web_view) {
    return;
  }
  auto* web_view = found->second->web_view.get();
  switch (request.kind) {
    case WindowRequest::Kind::navigate:
      web_view->Navigate(request.text.c_str());
      break;
    case WindowRequest::Kind::evaluate: {
      // The result is the page's to give; the host does not read it.
      auto ignore_result = win32::Callback<ICoreWebView2ExecuteScriptCompletedHandler,
                                           IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT,
                                           LPCWSTR>::make([](HRESULT, LPCWSTR) { return S_OK; });
      web_view->ExecuteScript(request.text.c_str(), ignore_result.get());
      break;
    }
  }
}

void Host::window_closing(MainThreadWindow& window) {
  if (window.web_view) {
    window.web_view->remove_WebResourceRequested(window.requests_token);
  }
  window.web_view.reset();
  // Out of the window before it is closed: closing hands the focus back to
  // the window, whose focus handler must then find no controller to call.
  if (auto controller = std::move(window.controller)) {
    // Closing makes the runtime drop its references to our handlers.
    controller->Close();
  }
}

void Host::window_destroyed(MainThreadWindow& window) {
  // A window destroyed without being asked to close first still lets go of
  // its engine.
  window_closing(window);
  auto found = windows_.find(window.id);
  if (found == windows_.end()) {
    return;  // still being made: its maker tidies up
  }
  windows_.erase(found);
  if (windows_.empty()) {
    auto app = handle();
    if (handler_) {
      handler_(app, Event::exit_requested);
    }
    PostQuitMessage(0);
  }
}

void Host::release_engine() {
  for (auto& [id, window] : windows_) {
    window_closing(*window);
  }
  served_.reset();
}

void Host::run(EventHandler handler) {
  handler_ = std::move(handler);
  if (!PostMessageW(dispatch_window_, win32::start_message, 0, 0)) {
    os::fail_fast(context_.product_name + ": la boucle d'événements n'a pas pu démarrer");
  }
  int exit_code = 0;
  MSG message;
  for (;;) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      exit_code = 1;
      break;
    }
    if (got == 0) {
      exit_code = static_cast<int>(message.wParam);
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  dispatcher_->close();
  auto app = handle();
  if (handler_) {
    handler_(app, Event::exit);
  }
  release_engine();
  std::fflush(nullptr);
  // Threads still running end with the process, without tidying up.
  ExitProcess(static_cast<UINT>(exit_code));
}

Window::Window(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}
Window::Window(Window&&) noexcept = default;
Window& Window::operator=(Window&&) noexcept = default;
Window::~Window() = default;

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

AppHandle::AppHandle(std::shared_ptr<Host> host) : host_(std::move(host)) {}

StateRegistry& AppHandle::state() { return host_->state(); }

Expected<Window, HostError> AppHandle::create_window(const WindowDescription& description) {
  return host_->create_window(description);
}

Application::Application(std::shared_ptr<Host> host) : host_(std::move(host)) {}

Expected<Application, HostError> Application::build(AppContext context, SetupStep setup) {
  auto host = Host::build(std::move(context), std::move(setup));
  if (!host) {
    return Unexpected{std::move(host).error()};
  }
  return Application(std::move(host.value()));
}

void Application::run(EventHandler handler) { host_->run(std::move(handler)); }

}  // namespace bramil::host
