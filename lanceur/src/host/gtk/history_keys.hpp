// The keys and buttons people use to move in a web application, as
// WebView2 gives them: Alt+Left and Alt+Right, and the mouse's back and
// forward buttons, step through history within the window's navigation rule;
// F5 and Ctrl+R reload the page, with Shift (or Ctrl+F5) from the network.
// A page that handles a reload key itself keeps it, as in a browser.
#pragma once

#include <webkit2/webkit2.h>

namespace bramil::host::gtk {

// For the view's life.
void move_with_history_keys(WebKitWebView* view);

}  // namespace bramil::host::gtk
