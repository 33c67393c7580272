#include "host/win32/recovery.hpp"

#include <utility>

#include "host/win32/host.hpp"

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
