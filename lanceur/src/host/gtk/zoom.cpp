#include "host/gtk/zoom.hpp"

#include <cmath>
#include <memory>
#include <optional>

#include "host/zoom_steps.hpp"

namespace bramil::host::gtk {

namespace {

enum class ZoomKey { in, out, reset };

std::optional<ZoomKey> zoom_key_of(guint keyval) {
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return ZoomKey::in;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return ZoomKey::out;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return ZoomKey::reset;
    default:
      return std::nullopt;
  }
}

// On layouts where a digit or plus needs Shift (the 0 and the =/+ keys of
// AZERTY), the key still zooms without it, as the key's own label says.
std::optional<ZoomKey> zoom_key_of(const GdkEventKey& event) {
  if (auto key = zoom_key_of(event.keyval)) {
    return key;
  }
  guint shifted = 0;
  if (gdk_keymap_translate_keyboard_state(
          gdk_keymap_get_for_display(gdk_window_get_display(event.window)), event.hardware_keycode,
          static_cast<GdkModifierType>(event.state | GDK_SHIFT_MASK), event.group, &shifted,
          nullptr, nullptr, nullptr)) {
    return zoom_key_of(shifted);
  }
  return std::nullopt;
}

bool only_control_held(guint state) {
  auto held = state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
  return held == GDK_CONTROL_MASK;
}

void step(WebKitWebView* view, ZoomStep direction) {
  webkit_web_view_set_zoom_level(view,
                                 next_zoom_level(webkit_web_view_get_zoom_level(view), direction));
}

gboolean on_key_press(GtkWidget* /*window*/, GdkEventKey* event, gpointer view) {
  if (!only_control_held(event->state)) {
    return FALSE;
  }
  auto key = zoom_key_of(*event);
  if (!key) {
    return FALSE;
  }
  auto* web_view = static_cast<WebKitWebView*>(view);
  switch (*key) {
    case ZoomKey::in:
      step(web_view, ZoomStep::in);
      break;
    case ZoomKey::out:
      step(web_view, ZoomStep::out);
      break;
    case ZoomKey::reset:
      webkit_web_view_set_zoom_level(web_view, 1.0);
      break;
  }
  return TRUE;
}

// A touchpad scrolls in small smooth deltas: a step each whole notch.
struct WheelTravel {
  double pending = 0;
};

gboolean on_scroll(GtkWidget* view, GdkEventScroll* event, gpointer data) {
  if (!only_control_held(event->state)) {
    return FALSE;
  }
  auto& travel = *static_cast<WheelTravel*>(data);
  double notches = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      notches = -1;
      break;
    case GDK_SCROLL_DOWN:
      notches = 1;
      break;
    case GDK_SCROLL_SMOOTH:
      travel.pending += event->delta_y;
      notches = std::trunc(travel.pending);
      travel.pending -= notches;
      break;
    default:
      return FALSE;
  }
  for (; notches <= -1; notches += 1) {
    step(WEBKIT_WEB_VIEW(view), ZoomStep::in);
  }
  for (; notches >= 1; notches -= 1) {
    step(WEBKIT_WEB_VIEW(view), ZoomStep::out);
  }
  return TRUE;
}

void free_travel(gpointer data, GClosure* /*closure*/) {
  std::unique_ptr<WheelTravel> owned(static_cast<WheelTravel*>(data));
}

}  // namespace

void zoom_with_keys_and_wheel(GtkWidget* window, WebKitWebView* view) {
  // On the window, ahead of the view: the page never sees these keys, as in
  // WebView2, where the browser takes them first.
  g_signal_connect(window, "key-press-event", G_CALLBACK(&on_key_press), view);
  g_signal_connect_data(view, "scroll-event", G_CALLBACK(&on_scroll),
                        std::make_unique<WheelTravel>().release(), &free_travel, GConnectFlags{});
}

}  // namespace bramil::host::gtk
