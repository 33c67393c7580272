#include "host/gtk/closing.hpp"

#include <memory>

namespace bramil::host::gtk {

namespace {

constexpr const char* asks_its_page_key = "bramil-asks-its-page";

// How long a close waits for the dialogs in its way to go, in turns of
// `dialog_check_interval`.
constexpr guint dialog_check_interval_ms = 50;
constexpr int dialog_checks = 100;

gboolean on_delete(GtkWidget* window, GdkEvent* /*event*/, gpointer view) {
  auto* web_view = WEBKIT_WEB_VIEW(view);
  // A page that no longer answers is not waited on when asked again; the
  // engine tells so a few seconds after the first request went unanswered.
  if (webkit_web_view_get_is_web_process_responsive(web_view) == FALSE) {
    gtk_widget_destroy(window);
    return TRUE;
  }
  // The page runs its beforeunload handlers, the engine asks the user where
  // one of them asks to stay, and the view's close signal comes if the
  // window may go; without a page process it comes at once.
  webkit_web_view_try_close(web_view);
  return TRUE;
}

void on_close(WebKitWebView* view, gpointer /*data*/) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (gtk_widget_is_toplevel(window)) {
    gtk_widget_destroy(window);
  }
}

// A window of another's that holds the keyboard and pointer of `window`'s
// group: a modal dialog, GTK's or the engine's.
bool held_by_a_dialog(GtkWindow* window) {
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
  return grab != nullptr && gtk_widget_get_toplevel(grab) != GTK_WIDGET(window);
}

// Each dialog over `window` is closed as its own close button would, so
// that whoever runs it sees it cancelled and goes on.
void close_dialogs_of(GtkWindow* window) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* dialog = GTK_WINDOW(item->data);
    if (dialog != window && gtk_window_get_transient_for(dialog) == window &&
        gtk_widget_get_visible(GTK_WIDGET(dialog)) != FALSE) {
      gtk_window_close(dialog);
    }
  }
  g_list_free(toplevels);
}

struct PendingClose {
  GtkWidget* window;
  int checks_left = dialog_checks;
};

void forget_pending_close(gpointer data) {
  std::unique_ptr<PendingClose> pending(static_cast<PendingClose*>(data));
  g_object_unref(pending->window);
}

// Once the dialogs have gone, the close the user asked for is asked again,
// of a window free to take it.
gboolean close_once_free(gpointer data) {
  auto& pending = *static_cast<PendingClose*>(data);
  if (gtk_widget_in_destruction(pending.window) != FALSE) {
    return G_SOURCE_REMOVE;
  }
  if (!held_by_a_dialog(GTK_WINDOW(pending.window))) {
    gtk_window_close(GTK_WINDOW(pending.window));
    return G_SOURCE_REMOVE;
  }
  return --pending.checks_left > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// GTK drops a window's close request while another window of its group
// holds the grab. Every event passes through here first.
void on_event(GdkEvent* event, gpointer /*data*/) {
  if (event->type == GDK_DELETE) {
    GtkWidget* widget = gtk_get_event_widget(event);
    if (widget != nullptr && GTK_IS_WINDOW(widget) &&
        g_object_get_data(G_OBJECT(widget), asks_its_page_key) != nullptr &&
        held_by_a_dialog(GTK_WINDOW(widget))) {
      close_dialogs_of(GTK_WINDOW(widget));
      g_timeout_add_full(
          G_PRIORITY_DEFAULT, dialog_check_interval_ms, &close_once_free,
          std::make_unique<PendingClose>(PendingClose{GTK_WIDGET(g_object_ref(widget))}).release(),
          &forget_pending_close);
      return;
    }
  }
  gtk_main_do_event(event);
}

}  // namespace

void ask_the_page_before_closing(GtkWidget* window, WebKitWebView* view) {
  g_object_set_data(G_OBJECT(window), asks_its_page_key, view);
  g_signal_connect(window, "delete-event", G_CALLBACK(&on_delete), view);
  g_signal_connect(view, "close", G_CALLBACK(&on_close), nullptr);
}

void act_on_closes_under_dialogs() { gdk_event_handler_set(&on_event, nullptr, nullptr); }

}  // namespace bramil::host::gtk
