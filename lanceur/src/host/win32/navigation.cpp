#include "host/win32/navigation.hpp"

#include <shellapi.h>

#include <string>
#include <utility>

#include "host/win32/com.hpp"
#include "os/win32/text.hpp"

namespace bramil::host::win32 {

namespace {

template <class Arguments>
std::wstring uri_of(Arguments* args) {
  TaskString uri;
  if (FAILED(args->get_Uri(uri.put()))) {
    return {};
  }
  return std::wstring(uri.view());
}

// Back, forward and reload as the runtime tells them, whatever asked for
// them (the page's menu, Alt+Left, the mouse's buttons, history.back()).
// A runtime older than ICoreWebView2NavigationStartingEventArgs3 does not
// tell them apart: its steps in history are then judged as the page's own
// navigations, by their address, which keeps the window on its origins and
// off the private one once it has left it, but lets a step back between
// two of its own origins through.
NavigationKind kind_of(ICoreWebView2NavigationStartingEventArgs* args, bool user_initiated) {
  auto told = ComPtr<ICoreWebView2NavigationStartingEventArgs>::share(args)
                  .query<ICoreWebView2NavigationStartingEventArgs3>(
                      IID_ICoreWebView2NavigationStartingEventArgs3);
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  if (told && SUCCEEDED(told->get_NavigationKind(&kind))) {
    if (kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD) {
      return NavigationKind::history;
    }
    if (kind == COREWEBVIEW2_NAVIGATION_KIND_RELOAD) {
      return NavigationKind::reload;
    }
  }
  return user_initiated ? NavigationKind::link : NavigationKind::other;
}

// Raised for every top-level navigation, the application's own and each
// redirect included; frames have an event of their own.
HRESULT on_navigation_starting(const NavigationPolicy& policy, ICoreWebView2* web_view,
                               ICoreWebView2NavigationStartingEventArgs* args) {
  if (args == nullptr) {
    return E_POINTER;
  }
  std::wstring uri = uri_of(args);
  auto target = Url::parse_absolute(os::win32::narrow_lossy(uri));
  std::string current;
  if (TaskString source; web_view != nullptr && SUCCEEDED(web_view->get_Source(source.put()))) {
    current = os::win32::narrow_lossy(source.view());
  }
  BOOL user_initiated = FALSE;
  BOOL redirected = FALSE;
  args->get_IsUserInitiated(&user_initiated);
  args->get_IsRedirected(&redirected);
  NavigationKind started_as = kind_of(args, user_initiated != FALSE);
  auto verdict =
      target ? policy.decide({.target = *target,
                              .kind = redirected != FALSE ? NavigationKind::redirect : started_as,
                              .current = current,
                              .redirected_from = started_as})
             : NavigationVerdict::refuse;
  if (verdict == NavigationVerdict::carry_out) {
    return S_OK;
  }
  return turned_away(verdict, uri, args->put_Cancel(TRUE));
}

}  // namespace

void hand_to_shell(const std::wstring& uri) {
  SHELLEXECUTEINFOW open{};
  open.cbSize = sizeof open;
  open.fMask = SEE_MASK_FLAG_NO_UI;
  open.lpVerb = L"open";
  open.lpFile = uri.c_str();
  open.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&open);
}

HRESULT turned_away(NavigationVerdict verdict, const std::wstring& uri, HRESULT refusal) {
  if (verdict == NavigationVerdict::open_outside && SUCCEEDED(refusal)) {
    hand_to_shell(uri);
  }
  return refusal;
}

HRESULT keep_on_own_origins(ICoreWebView2* web_view,
                            const std::shared_ptr<NavigationPolicy>& policy) {
  using Starting = Callback<ICoreWebView2NavigationStartingEventHandler,
                            IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                            ICoreWebView2NavigationStartingEventArgs*>;
  auto starting = Starting::make(
      [policy](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation_starting(*policy, sender, args);
      });
  EventRegistrationToken token{};
  return web_view->add_NavigationStarting(starting.get(), &token);
}

std::shared_ptr<NavigationPolicy> navigation_policy_for(std::wstring_view private_address) {
  return std::make_shared<NavigationPolicy>(os::win32::narrow_lossy(private_address));
}

void allow_navigation_to(NavigationPolicy& policy, const Url& address) { policy.sent_to(address); }

}  // namespace bramil::host::win32
