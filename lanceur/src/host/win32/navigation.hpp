// Each window's navigation policy on WebView2: the page keeps to the origins
// the application sent the window to, and what it opens elsewhere goes to
// the shell's handler for the address.
#pragma once

#include <WebView2.h>

#include <memory>
#include <string>
#include <string_view>

#include "host/navigation_policy.hpp"

namespace bramil::host::win32 {

// Main thread, before the web view's first navigation. The runtime drops
// the handlers when the controller is closed.
HRESULT keep_on_own_origins(ICoreWebView2* web_view,
                            const std::shared_ptr<NavigationPolicy>& policy);

// The policy of a window that opens on the embedded page at `private_address`.
std::shared_ptr<NavigationPolicy> navigation_policy_for(std::wstring_view private_address);

// Whatever the shell makes of it, a handler that cannot be found included,
// the window stays as it is, and the shell shows no error of its own.
void hand_to_shell(const std::wstring& uri);

// A navigation or new window the window does not carry out, `refusal` being
// the runtime's answer to being told so: `uri` goes to the shell where the
// verdict opens it outside, and only once the runtime took the refusal, so
// that the page does not go there too. Gives `refusal`.
HRESULT turned_away(NavigationVerdict verdict, const std::wstring& uri, HRESULT refusal);

// The application sends the window to `address`; its origin stays allowed.
void allow_navigation_to(NavigationPolicy& policy, const Url& address);

}  // namespace bramil::host::win32
