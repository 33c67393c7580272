#include "host/gtk/page_windows.hpp"

#include <string_view>

#include "host/gtk/host.hpp"
#include "host/gtk/navigation.hpp"
#include "host/navigation_policy.hpp"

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

}  // namespace

void open_page_windows(WebKitWebView* view, NativeHost& host) {
  g_signal_connect(view, "create", G_CALLBACK(&on_create), &host);
}

void follow_the_page_title(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(view, "notify::title", G_CALLBACK(&on_title_changed), window);
}

}  // namespace bramil::host::gtk
