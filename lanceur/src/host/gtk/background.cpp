#include "host/gtk/background.hpp"

#include <array>
#include <cstdio>

#include "host/gtk/glib_ownership.hpp"

namespace bramil::host::gtk {

namespace {

// Until GTK's first frame the X server shows the window in its own
// background, black unless told otherwise; GTK no longer sets it, and only
// this deprecated call reaches it.
void on_realize(GtkWidget* window, gpointer colour) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(window), static_cast<GdkRGBA*>(colour));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void free_colour(gpointer colour, GClosure* /*closure*/) {
  gdk_rgba_free(static_cast<GdkRGBA*>(colour));
}

}  // namespace

void draw_in_page_background(GtkWidget* window, WebKitWebView* view,
                             const std::optional<RgbColour>& colour) {
  if (!colour) {
    return;
  }
  // The web view shows white until the page's first paint; the window shows
  // the theme's background, a dark grey in a dark theme, until the view has
  // drawn. A rule given to this window alone, above the theme's, covers it
  // without touching how the rest of the desktop draws.
  std::array<char, sizeof "window { background: #rrggbb; }"> rule{};
  std::snprintf(rule.data(), rule.size(), "window { background: #%02x%02x%02x; }", colour->red,
                colour->green, colour->blue);
  ObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  if (gtk_css_provider_load_from_data(provider.get(), rule.data(), -1, nullptr)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  GdkRGBA background{colour->red / 255.0, colour->green / 255.0, colour->blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect_data(window, "realize", G_CALLBACK(&on_realize), gdk_rgba_copy(&background),
                        &free_colour, GConnectFlags{});
}

}  // namespace bramil::host::gtk
