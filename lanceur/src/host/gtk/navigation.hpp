// Each window's navigation policy on WebKitGTK: the page keeps to the
// origins the application sent the window to, and what it opens elsewhere
// goes to the desktop's handler for the address.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/url.hpp"

namespace bramil::host::gtk {

// From the view's first load on; the view keeps the policy for its life.
// The main frame's guard is compiled into `guard_store`.
void keep_on_own_origins(WebKitWebView* view, const std::string& private_address,
                         WebKitUserContentFilterStore* guard_store);

// The application sends the view to `address`; its origin stays allowed.
void allow_navigation_to(WebKitWebView* view, const Url& address);

}  // namespace bramil::host::gtk
