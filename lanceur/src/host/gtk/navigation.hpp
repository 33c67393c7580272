// Each window's navigation policy on WebKitGTK: the page keeps to the
// origins the application sent the window to, and what it opens elsewhere
// goes to the desktop's handler for the address.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/navigation_policy.hpp"
#include "host/url.hpp"

namespace bramil::host::gtk {

// From the view's first load on; the view keeps the policy for its life.
// The main frame's guard is compiled into `guard_store`.
void keep_on_own_origins(WebKitWebView* view, NavigationPolicy policy,
                         WebKitUserContentFilterStore* guard_store);
void keep_on_own_origins(WebKitWebView* view, const std::string& private_address,
                         WebKitUserContentFilterStore* guard_store);

// The rule the view keeps to, for a window it opens to keep to as well.
const NavigationPolicy& navigation_policy_of(WebKitWebView* view);

// A handler that cannot be found or fails to start is the desktop's
// business: the window stays as it is either way.
void hand_to_desktop(WebKitWebView* view, const char* uri);

// The application sends the view to `address`; its origin stays allowed.
void allow_navigation_to(WebKitWebView* view, const Url& address);

}  // namespace bramil::host::gtk
