#include "host/gtk/closing.hpp"

#include <gtk/gtk.h>

namespace bramil::host::gtk {

namespace {

void on_close(WebKitWebView* view, gpointer /*data*/) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (gtk_widget_is_toplevel(window)) {
    gtk_widget_destroy(window);
  }
}

}  // namespace

void close_when_the_page_closes(WebKitWebView* view) {
  g_signal_connect(view, "close", G_CALLBACK(&on_close), nullptr);
}

}  // namespace bramil::host::gtk
