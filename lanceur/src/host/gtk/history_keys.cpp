#include "host/gtk/history_keys.hpp"

#include <gtk/gtk.h>

#include <optional>

#include "host/url.hpp"

namespace bramil::host::gtk {

namespace {

enum class Move { back, forward, reload, reload_from_the_network };

// The mouse's side buttons, as X and Wayland number them.
constexpr guint back_button = 8;
constexpr guint forward_button = 9;

std::optional<Move> move_for(const GdkEventKey& event) {
  auto held = event.state & gtk_accelerator_get_default_mod_mask();
  switch (event.keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return held == GDK_MOD1_MASK ? std::optional(Move::back) : std::nullopt;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return held == GDK_MOD1_MASK ? std::optional(Move::forward) : std::nullopt;
    case GDK_KEY_F5:
      if (held == 0) {
        return Move::reload;
      }
      return held == GDK_SHIFT_MASK || held == GDK_CONTROL_MASK
                 ? std::optional(Move::reload_from_the_network)
                 : std::nullopt;
    case GDK_KEY_r:
    case GDK_KEY_R:
      if (held == GDK_CONTROL_MASK) {
        return Move::reload;
      }
      return held == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)
                 ? std::optional(Move::reload_from_the_network)
                 : std::nullopt;
    default:
      return std::nullopt;
  }
}

// The window's own loading page is not the user's to reload: it would say
// again that the companion wakes up, whatever it said last.
bool shows_a_web_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  auto url = Url::parse_absolute(uri == nullptr ? "" : uri);
  return url && url->web();
}

// Steps in history go through the window's navigation rule like any other.
void carry_out(WebKitWebView* view, Move move) {
  switch (move) {
    case Move::back:
      if (webkit_web_view_can_go_back(view) != FALSE) {
        webkit_web_view_go_back(view);
      }
      break;
    case Move::forward:
      if (webkit_web_view_can_go_forward(view) != FALSE) {
        webkit_web_view_go_forward(view);
      }
      break;
    case Move::reload:
      if (shows_a_web_page(view)) {
        webkit_web_view_reload(view);
      }
      break;
    case Move::reload_from_the_network:
      if (shows_a_web_page(view)) {
        webkit_web_view_reload_bypass_cache(view);
      }
      break;
  }
}

bool steps_in_history(Move move) { return move == Move::back || move == Move::forward; }

// Steps in history come before the page, as in a browser on this desktop,
// where Alt with an arrow goes back or forward whatever has the focus: the
// engine would take the arrow to scroll.
gboolean on_key(GtkWidget* view, GdkEventKey* event, gpointer /*data*/) {
  auto move = move_for(*event);
  if (!move || !steps_in_history(*move)) {
    return FALSE;
  }
  carry_out(WEBKIT_WEB_VIEW(view), *move);
  return TRUE;
}

// WebKit hands the page every other key first, and brings back to the
// view, after its own handler, those the page left alone.
gboolean on_key_left_by_the_page(GtkWidget* view, GdkEventKey* event, gpointer /*data*/) {
  auto move = move_for(*event);
  if (!move || steps_in_history(*move)) {
    return FALSE;
  }
  carry_out(WEBKIT_WEB_VIEW(view), *move);
  return TRUE;
}

gboolean on_button_press(GtkWidget* view, GdkEventButton* event, gpointer /*data*/) {
  if (event->type != GDK_BUTTON_PRESS ||
      (event->button != back_button && event->button != forward_button)) {
    return FALSE;
  }
  carry_out(WEBKIT_WEB_VIEW(view), event->button == back_button ? Move::back : Move::forward);
  return TRUE;
}

}  // namespace

void move_with_history_keys(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(&on_key), nullptr);
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(&on_key_left_by_the_page), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(&on_button_press), nullptr);
}

}  // namespace bramil::host::gtk
