// Page zoom from the keyboard and the wheel, as WebView2 has it: Ctrl with
// plus, equals or keypad plus zooms in, with minus or keypad minus out,
// with 0 back to 100 %, and Ctrl with the wheel steps either way.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace bramil::host::gtk {

// The level belongs to the view, so it lasts across its navigations for
// the window's life.
void zoom_with_keys_and_wheel(GtkWidget* window, WebKitWebView* view);

}  // namespace bramil::host::gtk
