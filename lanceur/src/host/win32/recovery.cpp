#include "host/win32/recovery.hpp"

#include <utility>

#include "host/win32/host.hpp"
#include "host/win32/navigation.hpp"
#include "host/win32/web_view.hpp"

namespace bramil::host::win32 {

EngineRepair repair_for(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    // A hung page's process ends when the page is loaded again.
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return EngineRepair::reload;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return EngineRepair::recreate;
    // Only frames lost their content, which the page itself must mend; the
    // runtime starts GPU, utility and helper processes again by itself.
    default:
      return EngineRepair::none;
  }
}

namespace {

// A runtime older than ICoreWebView2NavigationCompletedEventArgs2 does not
// tell: its HTTP errors count as failed loads.
bool answered_by_the_server(ICoreWebView2NavigationCompletedEventArgs* args) {
  auto told = ComPtr<ICoreWebView2NavigationCompletedEventArgs>::share(args)
                  .query<ICoreWebView2NavigationCompletedEventArgs2>(
                      IID_ICoreWebView2NavigationCompletedEventArgs2);
  int status = 0;
  return told && SUCCEEDED(told->get_HttpStatusCode(&status)) && status != 0;
}

}  // namespace

HRESULT watch_engine(MainThreadWindow& window, const std::shared_ptr<Dispatcher>& dispatcher) {
  using Failed =
      Callback<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
               ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
  using Completed = Callback<ICoreWebView2NavigationCompletedEventHandler,
                             IID_ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                             ICoreWebView2NavigationCompletedEventArgs*>;
  std::uint64_t id = window.id;
  NativeHost* host = window.host;
  auto failed = Failed::make(
      [dispatcher, host, id](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) {
          return E_POINTER;
        }
        if (auto repair = repair_for(kind); repair != EngineRepair::none) {
          dispatcher->post([host, id, repair] { host->repair(id, repair); });
        }
        return S_OK;
      });
  auto completed = Completed::make(
      [host, id](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL succeeded = FALSE;
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        if (args == nullptr || FAILED(args->get_IsSuccess(&succeeded))) {
          return E_POINTER;
        }
        if (succeeded == FALSE) {
          // A navigation turned away by the window's rule, or overtaken by
          // another, is not the page coming back.
          if (SUCCEEDED(args->get_WebErrorStatus(&status)) &&
              status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) {
            return S_OK;
          }
          // Else the runtime shows an error page of its own, unless the
          // server answered, with a page of its own, for an HTTP error.
          if (!answered_by_the_server(args)) {
            host->load_failed(id);
            return S_OK;
          }
        }
        TaskString source;
        if (sender == nullptr || FAILED(sender->get_Source(source.put()))) {
          return E_POINTER;
        }
        host->page_loaded(id, std::wstring(source.view()));
        return S_OK;
      });
  HRESULT added = window.web_view->add_ProcessFailed(failed.get(), &window.process_failed_token);
  if (FAILED(added)) {
    return added;
  }
  return window.web_view->add_NavigationCompleted(completed.get(),
                                                  &window.navigation_completed_token);
}

void stop_watching_engine(MainThreadWindow& window) {
  if (window.web_view) {
    window.web_view->remove_ProcessFailed(window.process_failed_token);
    window.web_view->remove_NavigationCompleted(window.navigation_completed_token);
  }
}

}  // namespace bramil::host::win32

namespace bramil::host {

using win32::EngineRepair;
using win32::MainThreadWindow;
using Kind = Restoration::Step::Kind;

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

}  // namespace bramil::host
