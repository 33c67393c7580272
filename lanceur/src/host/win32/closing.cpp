/*
 * Closes a window by one of two routes that both end in host->page_closed(id), run as a task on
 * the dispatcher. For the user's close, ask_the_page_to_close sets close_asked and navigates to
 * close_address, and the NavigationStarting handler recognises that navigation. For a page that
 * closes itself, the WindowCloseRequested handler posts the task directly.
 */
#include "host/win32/closing.hpp"

#include <string>

#include "host/win32/com.hpp"
#include "host/win32/host.hpp"
#include "host/win32/web_resource.hpp"

namespace bramil::host::win32 {

HRESULT close_when_the_page_agrees(MainThreadWindow& window,
                                   const std::shared_ptr<Dispatcher>& dispatcher) {
  using Starting = Callback<ICoreWebView2NavigationStartingEventHandler,
                            IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                            ICoreWebView2NavigationStartingEventArgs*>;
  // The runtime drops the handler when the controller closes, before the
  // window's record goes.
  auto starting = Starting::make([record = &window, dispatcher](
                                     ICoreWebView2*,
                                     ICoreWebView2NavigationStartingEventArgs* args) {
    if (args == nullptr) {
      return E_POINTER;
    }
    TaskString uri;
    // Both tests are needed: without close_asked, a page navigating to this address by itself
    // would close the window.
    if (!record->close_asked || FAILED(args->get_Uri(uri.put())) || uri.view() != close_address) {
      return S_OK;
    }
    HRESULT cancelled = args->put_Cancel(TRUE);
    // Posted, so that the engine's event has returned before the window closes. The task copies
    // host and id rather than `record`, which may be gone when it runs.
    dispatcher->post([host = record->host, id = record->id] { host->page_closed(id); });
    return cancelled;
  });
  EventRegistrationToken token{};
  return window.web_view->add_NavigationStarting(starting.get(), &token);
}

HRESULT close_when_the_page_closes(MainThreadWindow& window,
                                   const std::shared_ptr<Dispatcher>& dispatcher) {
  using Requested =
      Callback<ICoreWebView2WindowCloseRequestedEventHandler,
               IID_ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>;
  auto requested =
      Requested::make([dispatcher, host = window.host, id = window.id](ICoreWebView2*, IUnknown*) {
        dispatcher->post([host, id] { host->page_closed(id); });
        return S_OK;
      });
  EventRegistrationToken token{};
  return window.web_view->add_WindowCloseRequested(requested.get(), &token);
}

bool ask_the_page_to_close(MainThreadWindow& window) {
  if (!window.web_view || window.restoration.state() != Restoration::State::showing) {
    return false;
  }
  TaskString source;
  // A source that can't be read counts as no page to ask.
  if (FAILED(window.web_view->get_Source(source.put())) ||
      source.view().starts_with(private_origin)) {
    return false;
  }
  // Set before Navigate, since the handler ignores the address without it.
  window.close_asked = true;
  return SUCCEEDED(window.web_view->Navigate(std::wstring(close_address).c_str()));
}

}  // namespace bramil::host::win32
