// Windows a page opens (window.open, a link with a target of its own): one
// to an address the window may show opens as a window of the application,
// any other goes where a link to it would.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/application.hpp"

namespace bramil::host {
class NativeHost;
}  // namespace bramil::host

namespace bramil::host::gtk {

// From the view's first load on; `host` makes the windows.
void open_page_windows(WebKitWebView* view, NativeHost& host);

// Once the engine has the page's window ready, it shows at the size and
// place the page asked for (window.open's features), kept on the work area
// of the opener's monitor, never smaller than `minimum` unless the page
// asked for less; what the page did not ask for is the opener's.
void show_as_the_page_asks(WebKitWebView* view, GtkWindow* opener, LogicalSize minimum);

// The window's title is its page's, once the page has one.
void follow_the_page_title(GtkWindow* window, WebKitWebView* view);

}  // namespace bramil::host::gtk
