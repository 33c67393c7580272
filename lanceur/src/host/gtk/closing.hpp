// How a window closes, as a browser's app window does: the user's close
// (the close button, Alt+F4, the window manager's) asks the page first, so
// that a page with unsaved work has the engine ask the user, and the window
// stays if the user stays; the window goes once the page agrees, or once
// the page closes itself (window.close(), where the engine lets a script
// close its window). A session that ends does not come here: it waits on
// no page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace bramil::host::gtk {

// For the window's life; `view` is its only view.
void ask_the_page_before_closing(GtkWidget* window, WebKitWebView* view);

// Once, before the loop runs: a close the user asks for while a dialog of
// the engine's holds the window (print, a file chooser, the save dialog),
// which GTK would drop, closes the dialog and then asks the page as any
// close does.
void act_on_closes_under_dialogs();

}  // namespace bramil::host::gtk
