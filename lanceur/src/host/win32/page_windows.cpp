#include "host/win32/page_windows.hpp"

#include <algorithm>
#include <climits>
#include <utility>

#include "host/navigation_policy.hpp"
#include "host/win32/host.hpp"
#include "host/win32/navigation.hpp"
#include "host/win32/placement.hpp"
#include "host/window_fit.hpp"
#include "os/win32/text.hpp"

namespace bramil::host::win32 {

namespace {

// The features the page gave window.open; none where the engine has none.
PageWindowFeatures features_of(ICoreWebView2NewWindowRequestedEventArgs& args) {
  ComPtr<ICoreWebView2WindowFeatures> features;
  if (FAILED(args.get_WindowFeatures(features.put())) || !features) {
    return {};
  }
  // Out of an int's range (the engine gives UINT32's largest for any figure
  // out of its own), a figure is an int's largest: the rule then keeps the
  // window on the screen.
  auto read = [&features](HRESULT (STDMETHODCALLTYPE ICoreWebView2WindowFeatures::*getter)(
                  UINT32*)) -> std::optional<int> {
    UINT32 value = 0;
    if (FAILED((features.get()->*getter)(&value))) {
      return std::nullopt;
    }
    return static_cast<int>(std::min<UINT32>(value, INT_MAX));
  };
  PageWindowFeatures asked;
  BOOL has_position = FALSE;
  BOOL has_size = FALSE;
  if (SUCCEEDED(features->get_HasPosition(&has_position)) && has_position) {
    asked.left = read(&ICoreWebView2WindowFeatures::get_Left);
    asked.top = read(&ICoreWebView2WindowFeatures::get_Top);
  }
  // A size with one side left out gives that side as 0: the opener's.
  auto side = [](std::optional<int> length) { return length == 0 ? std::nullopt : length; };
  if (SUCCEEDED(features->get_HasSize(&has_size)) && has_size) {
    asked.width = side(read(&ICoreWebView2WindowFeatures::get_Width));
    asked.height = side(read(&ICoreWebView2WindowFeatures::get_Height));
  }
  return asked;
}

}  // namespace

PageWindowRequest::PageWindowRequest(ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args,
                                     ComPtr<ICoreWebView2Deferral> deferral, HWND opener,
                                     std::wstring uri)
    : args_(std::move(args)),
      deferral_(std::move(deferral)),
      opener_(opener),
      uri_(std::move(uri)) {}

PageWindowRequest::~PageWindowRequest() {
  if (deferral_) {
    args_->put_Handled(TRUE);
    deferral_->Complete();
  }
}

// As in a browser, the page places its window on its opener's monitor, in
// CSS pixels at that monitor's scale.
PageWindowPlacement PageWindowRequest::frame(LogicalSize application_minimum) const {
  RECT opening{};
  GetWindowRect(opener_, &opening);
  PixelRect opener_frame{opening.left, opening.top, opening.right, opening.bottom};
  return page_window_in_work_area(features_of(*args_.get()), opener_frame, application_minimum,
                                  GetDpiForWindow(opener_), work_area_under(opener_frame));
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
                                std::uint64_t opener, HWND opener_window,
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
    auto request = std::make_shared<PageWindowRequest>(std::move(held), std::move(deferral),
                                                       opener_window, std::move(address));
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
  auto requested =
      Requested::make([policy = window.navigation, dispatcher, host = window.host,
                       opener = window.id, opener_window = window.handle](
                          ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return on_new_window_requested(*policy, dispatcher, host, opener, opener_window, args);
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
