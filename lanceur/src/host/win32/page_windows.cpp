#include "host/win32/page_windows.hpp"

#include <utility>

#include "host/navigation_policy.hpp"
#include "host/win32/host.hpp"
#include "host/win32/navigation.hpp"
#include "os/win32/text.hpp"

namespace bramil::host::win32 {

PageWindowRequest::PageWindowRequest(ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args,
                                     ComPtr<ICoreWebView2Deferral> deferral)
    : args_(std::move(args)), deferral_(std::move(deferral)) {}

PageWindowRequest::~PageWindowRequest() {
  if (deferral_) {
    args_->put_Handled(TRUE);
    deferral_->Complete();
  }
}

std::wstring PageWindowRequest::uri() const {
  TaskString uri;
  if (FAILED(args_->get_Uri(uri.put()))) {
    return {};
  }
  return std::wstring(uri.view());
}

HRESULT PageWindowRequest::answer(ICoreWebView2* web_view) {
  HRESULT given = args_->put_NewWindow(web_view);
  if (SUCCEEDED(given)) {
    given = args_->put_Handled(TRUE);
  }
  if (SUCCEEDED(given)) {
    deferral_->Complete();
    deferral_.reset();
  }
  return given;
}

namespace {

HRESULT on_new_window_requested(const NavigationPolicy& policy,
                                const std::shared_ptr<Dispatcher>& dispatcher, NativeHost* host,
                                std::uint64_t opener,
                                ICoreWebView2NewWindowRequestedEventArgs* args) {
  if (args == nullptr) {
    return E_POINTER;
  }
  auto held = ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::share(args);
  TaskString uri;
  if (HRESULT read = args->get_Uri(uri.put()); FAILED(read)) {
    return read;
  }
  std::wstring address(uri.view());
  auto verdict = policy.new_window(os::win32::narrow_lossy(address));
  if (verdict == NavigationVerdict::carry_out) {
    ComPtr<ICoreWebView2Deferral> deferral;
    if (HRESULT deferred = args->GetDeferral(deferral.put()); FAILED(deferred)) {
      return deferred;
    }
    auto request = std::make_shared<PageWindowRequest>(std::move(held), std::move(deferral));
    // A task the loop never runs is dropped, and the request with it.
    dispatcher->post([host, opener, request] { host->open_page_window(opener, *request); });
    return S_OK;
  }
  return turned_away(verdict, address, args->put_Handled(TRUE));
}

}  // namespace

HRESULT open_page_windows(MainThreadWindow& window, const std::shared_ptr<Dispatcher>& dispatcher) {
  using Requested = Callback<ICoreWebView2NewWindowRequestedEventHandler,
                             IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2NewWindowRequestedEventArgs*>;
  auto requested = Requested::make(
      [policy = window.navigation, dispatcher, host = window.host, opener = window.id](
          ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return on_new_window_requested(*policy, dispatcher, host, opener, args);
      });
  EventRegistrationToken token{};
  return window.web_view->add_NewWindowRequested(requested.get(), &token);
}

HRESULT follow_the_page_title(MainThreadWindow& window) {
  using Changed =
      Callback<ICoreWebView2DocumentTitleChangedEventHandler,
               IID_ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>;
  // The runtime drops the handler when the controller closes, before the
  // window goes.
  auto changed = Changed::make([handle = window.handle](ICoreWebView2* sender, IUnknown*) {
    TaskString title;
    if (sender != nullptr && SUCCEEDED(sender->get_DocumentTitle(title.put())) &&
        !title.view().empty()) {
      SetWindowTextW(handle, std::wstring(title.view()).c_str());
    }
    return S_OK;
  });
  EventRegistrationToken token{};
  return window.web_view->add_DocumentTitleChanged(changed.get(), &token);
}

}  // namespace bramil::host::win32
