#include "host/gtk/page_windows.hpp"

#include <memory>
#include <string_view>

#include "host/gtk/host.hpp"
#include "host/gtk/navigation.hpp"
#include "host/navigation_policy.hpp"
#include "host/window_fit.hpp"

namespace bramil::host::gtk {

namespace {

// A new view for the engine to load the page's window in, or none. A link
// with a target of its own has been judged by the same rule before it gets
// here, and let through only towards a window of the application.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer host) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view address = uri == nullptr ? std::string_view() : std::string_view(uri);
  switch (navigation_policy_of(view).new_window(address)) {
    case NavigationVerdict::carry_out:
      return static_cast<NativeHost*>(host)->open_page_window(view, uri);
    case NavigationVerdict::open_outside:
      hand_to_desktop(view, uri);
      return nullptr;
    case NavigationVerdict::refuse:
      return nullptr;
  }
  return nullptr;
}

void on_title_changed(WebKitWebView* view, GParamSpec* /*property*/, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  if (title != nullptr && *title != '\0') {
    gtk_window_set_title(GTK_WINDOW(window), title);
  }
}

// What the window is fitted against, taken when the page asks for it: the
// opener may have moved or gone by the time the window is ready.
struct Opening {
  ScreenArea opener;
  ScreenArea work_area;
  LogicalSize minimum;
};

constexpr const char* opening_key = "bramil-opening";

void delete_opening(gpointer opening) { std::unique_ptr<Opening>(static_cast<Opening*>(opening)); }

ScreenArea work_area_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = shown != nullptr ? gdk_display_get_monitor_at_window(display, shown)
                                         : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  GdkRectangle area{};
  if (monitor != nullptr) {
    gdk_monitor_get_workarea(monitor, &area);
  }
  return {area.x, area.y, area.width, area.height};
}

// WebKit fills the window's properties from the page's features only once
// the window is ready to show, after the view was made.
void on_ready_to_show(WebKitWebView* view, gpointer /*data*/) {
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  const auto* opening = static_cast<const Opening*>(g_object_get_data(G_OBJECT(view), opening_key));
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  if (opening != nullptr && opening->work_area.width > 0 && opening->work_area.height > 0) {
    PageWindowFeatures asked;
    if (geometry.width > 0) {
      asked.width = geometry.width;
    }
    if (geometry.height > 0) {
      asked.height = geometry.height;
    }
    // What the page left out WebKit leaves at 0, so a place asked at the
    // screen's very corner reads as none, and the window manager places it.
    if (geometry.x != 0 || geometry.y != 0) {
      asked.left = geometry.x;
      asked.top = geometry.y;
    }
    // GTK's logical pixels are CSS pixels; the window manager keeps the
    // frame it draws on the work area, so none is allowed for here.
    auto made =
        page_window_frame(asked, 1.0, opening->opener, {}, opening->minimum, opening->work_area);
    gtk_widget_set_size_request(GTK_WIDGET(view), made.minimum.width, made.minimum.height);
    gtk_window_set_default_size(window, made.inner.width, made.inner.height);
    if (made.position) {
      gtk_window_move(window, made.position->x, made.position->y);
    }
  }
  gtk_widget_show_all(GTK_WIDGET(window));
}

}  // namespace

void show_as_the_page_asks(WebKitWebView* view, GtkWindow* opener, LogicalSize minimum) {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(opener, &x, &y);
  gtk_window_get_size(opener, &width, &height);
  auto opening =
      std::make_unique<Opening>(Opening{{x, y, width, height}, work_area_of(opener), minimum});
  g_object_set_data_full(G_OBJECT(view), opening_key, opening.release(), &delete_opening);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(&on_ready_to_show), nullptr);
}

void open_page_windows(WebKitWebView* view, NativeHost& host) {
  g_signal_connect(view, "create", G_CALLBACK(&on_create), &host);
}

void follow_the_page_title(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(view, "notify::title", G_CALLBACK(&on_title_changed), window);
}

}  // namespace bramil::host::gtk
