// How a window closes: a page that closes itself (window.close(), where the
// engine lets a script close its window) closes the window it is in.
#pragma once

#include <webkit2/webkit2.h>

namespace bramil::host::gtk {

// For the view's life.
void close_when_the_page_closes(WebKitWebView* view);

}  // namespace bramil::host::gtk
