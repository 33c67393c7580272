#include "host/win32/web_view.hpp"

#include <memory>
#include <string>
#include <utility>

#include "host/win32/host_error.hpp"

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

Expected<ComPtr<ICoreWebView2Environment>, HostError> create_environment(
    std::string_view identifier, Library& library) {
  auto [folder, unusable] = prepare_user_data_folder(identifier);
  if (unusable) {
    return Unexpected{std::move(*unusable)};
  }
  auto outcome = std::make_shared<Outcome<EnvironmentCreation>>();
  auto handler = completion_for(outcome);
  if (auto failure = begin_environment(folder, handler.get(), library)) {
    return Unexpected{std::move(*failure)};
  }
  if (!pump_until([&outcome] { return outcome->done; })) {
    return Unexpected{HostError{HostFailure::loop_ended_while_engine_started,
                                "the loop was asked to end before the environment was created"}};
  }
  if (FAILED(outcome->code) || !outcome->result) {
    return Unexpected{failure(HostFailure::engine_not_started,
                              FAILED(outcome->code) ? outcome->code : E_NOINTERFACE,
                              "the environment's creation completed without an environment")};
  }
  return std::move(outcome->result);
}

HRESULT create_controller(ICoreWebView2Environment& environment, HWND window,
                          ComPtr<ICoreWebView2Controller>& controller) {
  auto outcome = std::make_shared<Outcome<ControllerCreation>>();
  auto handler = completion_for(outcome);
  HRESULT started = environment.CreateCoreWebView2Controller(window, handler.get());
  if (FAILED(started)) {
    return started;
  }
  if (!pump_until([&outcome] { return outcome->done; })) {
    return E_ABORT;
  }
  if (FAILED(outcome->code)) {
    return outcome->code;
  }
  if (!outcome->result) {
    return E_NOINTERFACE;
  }
  controller = std::move(outcome->result);
  return S_OK;
}

std::optional<HostError> apply_application_settings(ICoreWebView2& web_view) {
  auto setting = [](const char* what, auto call) {
    return runtime_call(HostFailure::web_view_settings_not_applied, what, call);
  };
  ComPtr<ICoreWebView2Settings> settings;
  return first_failure<HostError>(
      setting("get_Settings", [&] { return web_view.get_Settings(settings.put()); }),
      // Pages get no channel to the host: no web messages, no host objects.
      setting("put_IsWebMessageEnabled", [&] { return settings->put_IsWebMessageEnabled(FALSE); }),
      setting("put_AreHostObjectsAllowed",
              [&] { return settings->put_AreHostObjectsAllowed(FALSE); }),
      // No developer tools in the shipped program. Find, print, reload,
      // zoom and the editing keys stay, as they serve users.
      setting("put_AreDevToolsEnabled", [&] { return settings->put_AreDevToolsEnabled(FALSE); }));
}

void evaluate_script(ICoreWebView2& web_view, const std::wstring& script) {
  auto ignore_result =
      Callback<ICoreWebView2ExecuteScriptCompletedHandler,
               IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::make([](HRESULT,
                                                                                          LPCWSTR) {
        return S_OK;
      });
  web_view.ExecuteScript(script.c_str(), ignore_result.get());
}

HRESULT evaluate_script(ICoreWebView2& web_view, const std::wstring& script,
                        std::function<void(bool ran)> answered) {
  auto answer = Callback<ICoreWebView2ExecuteScriptCompletedHandler,
                         IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT,
                         LPCWSTR>::make([answered = std::move(answered)](HRESULT ran, LPCWSTR) {
    answered(SUCCEEDED(ran));
    return S_OK;
  });
  return web_view.ExecuteScript(script.c_str(), answer.get());
}

void focus_web_view(const ComPtr<ICoreWebView2Controller>& controller) {
  if (controller) {
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

}  // namespace bramil::host::win32
