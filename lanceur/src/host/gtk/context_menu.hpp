// The page's context menu as an application's: no browser history items.
#pragma once

#include <webkit2/webkit2.h>

namespace bramil::host::gtk {

// Back, Forward and Stop leave the menu; editing, Reload, link and emoji
// items stay. A window's history is not the user's to walk.
void keep_history_out_of_context_menu(WebKitWebView* view);

}  // namespace bramil::host::gtk
