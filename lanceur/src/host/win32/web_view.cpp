// The web view of each window: the engine's environment, shared by the
// windows, each window's controller and web view, the requests carried out
// on them, and their release.
#include <string>
#include <utility>

#include "host/win32/background.hpp"
#include "host/win32/context_menu.hpp"
#include "host/win32/host.hpp"
#include "host/win32/host_error.hpp"
#include "host/win32/navigation.hpp"

namespace bramil::host::win32 {

namespace {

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

}  // namespace

void focus_web_view(const MainThreadWindow& window) {
  if (window.controller) {
    window.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

}  // namespace bramil::host::win32

namespace bramil::host {

using win32::ComPtr;
using win32::MainThreadWindow;
using win32::WindowRequest;

std::optional<HostError> NativeHost::ensure_environment() {
  if (served_) {
    return std::nullopt;
  }
  auto [folder, unusable] = win32::prepare_user_data_folder(context().identifier);
  if (unusable) {
    return unusable;
  }
  auto outcome = std::make_shared<win32::Outcome<win32::EnvironmentCreation>>();
  auto handler = win32::completion_for(outcome);
  if (auto failure = win32::begin_environment(folder, handler.get(), runtime_library_)) {
    return failure;
  }
  if (!win32::pump_until([&outcome] { return outcome->done; })) {
    return HostError{HostFailure::loop_ended_while_engine_started,
                     "the loop was asked to end before the environment was created"};
  }
  if (FAILED(outcome->code) || !outcome->result) {
    return win32::failure(HostFailure::engine_not_started,
                          FAILED(outcome->code) ? outcome->code : E_NOINTERFACE,
                          "the environment's creation completed without an environment");
  }
  served_ = std::make_shared<win32::ServedContent>(win32::ServedContent{
      context().content, context().content_security_policy, std::move(outcome->result)});
  return std::nullopt;
}

std::optional<HostError> NativeHost::create_controller(MainThreadWindow& window) {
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
    return win32::failure(HostFailure::web_view_not_created, created,
                          "CreateCoreWebView2Controller failed twice");
  }
  return std::nullopt;
}

std::optional<HostError> NativeHost::attach_web_view(MainThreadWindow& window) {
  if (auto failure = create_controller(window)) {
    return failure;
  }
  auto* controller = window.controller.get();

  auto step = [](HRESULT result, HostFailure kind, const char* what) -> std::optional<HostError> {
    if (FAILED(result)) {
      return win32::failure(kind, result, std::string(what) + " failed");
    }
    return std::nullopt;
  };
  if (auto failure =
          step(win32::paint_until_the_page_does(window.controller, context().page_background),
               HostFailure::web_view_background_not_set, "paint_until_the_page_does")) {
    return failure;
  }

  RECT bounds{};
  GetClientRect(window.handle, &bounds);
  controller->put_Bounds(bounds);
  win32::focus_web_view(window);
  if (auto failure = step(controller->get_CoreWebView2(window.web_view.put()),
                          HostFailure::web_view_unreachable, "get_CoreWebView2")) {
    return failure;
  }
  auto* web_view = window.web_view.get();

  // Pages get no channel to the host: no web messages, no host objects.
  ComPtr<ICoreWebView2Settings> settings;
  const auto settings_failure = HostFailure::web_view_settings_not_applied;
  if (auto failure =
          step(web_view->get_Settings(settings.put()), settings_failure, "get_Settings")) {
    return failure;
  }
  if (auto failure = step(settings->put_IsWebMessageEnabled(FALSE), settings_failure,
                          "put_IsWebMessageEnabled")) {
    return failure;
  }
  if (auto failure = step(settings->put_AreHostObjectsAllowed(FALSE), settings_failure,
                          "put_AreHostObjectsAllowed")) {
    return failure;
  }
  // An application, not a browser: no developer tools in the shipped program,
  // and no history items in the page's menu. Find, print, reload, zoom and
  // the editing keys stay, as they serve users.
  if (auto failure = step(settings->put_AreDevToolsEnabled(FALSE), settings_failure,
                          "put_AreDevToolsEnabled")) {
    return failure;
  }
  if (auto failure = step(win32::keep_history_out_of_the_menu(window.web_view),
                          HostFailure::page_menu_not_framed, "keep_history_out_of_the_menu")) {
    return failure;
  }

  if (auto failure = step(win32::keep_on_own_origins(web_view, window.navigation),
                          HostFailure::navigation_not_framed, "keep_on_own_origins")) {
    return failure;
  }
  if (auto failure = step(win32::watch_engine(window, dispatch_window_),
                          HostFailure::engine_failures_not_watched, "watch_engine")) {
    return failure;
  }

  // The filter comes before the first navigation, so no request of the
  // private origin escapes the handler.
  window.served = served_;
  auto requests = win32::make_request_handler(served_);
  if (auto failure =
          step(web_view->add_WebResourceRequested(requests.get(), &window.requests_token),
               HostFailure::content_not_served, "add_WebResourceRequested")) {
    return failure;
  }
  std::wstring filter(win32::private_filter);
  return step(web_view->AddWebResourceRequestedFilter(filter.c_str(),
                                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
              HostFailure::content_not_served, "AddWebResourceRequestedFilter");
}

void NativeHost::carry_out(const WindowRequest& request) {
  auto found = windows_.find(request.window);
  if (found == windows_.end()) {
    return;
  }
  MainThreadWindow& window = *found->second;
  if (window.restoring) {
    window.pending.push_back(request);
    return;
  }
  if (!window.web_view) {
    return;
  }
  switch (request.kind) {
    case WindowRequest::Kind::navigate:
      win32::allow_navigation_to(*window.navigation, request.text);
      window.restoration.navigated(os::win32::narrow_lossy(request.text));
      window.web_view->Navigate(request.text.c_str());
      break;
    case WindowRequest::Kind::evaluate:
      window.restoration.evaluated(os::win32::narrow_lossy(request.text));
      evaluate_in(window, request.text);
      break;
  }
}

void NativeHost::evaluate_in(MainThreadWindow& window, const std::wstring& script) {
  // The result is the page's to give; the host does not read it.
  auto ignore_result = win32::Callback<ICoreWebView2ExecuteScriptCompletedHandler,
                                       IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT,
                                       LPCWSTR>::make([](HRESULT, LPCWSTR) { return S_OK; });
  window.web_view->ExecuteScript(script.c_str(), ignore_result.get());
}

void NativeHost::window_closing(MainThreadWindow& window) {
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
  for (auto& [id, window] : windows_) {
    window_closing(*window);
  }
  served_.reset();
}

}  // namespace bramil::host
