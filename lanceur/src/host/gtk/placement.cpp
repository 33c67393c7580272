#include "host/gtk/placement.hpp"

#include <optional>

#include "host/window_fit.hpp"

namespace bramil::host::gtk {

namespace {

// GTK's own centring follows the pointer's monitor; the window belongs on
// the primary one.
GdkMonitor* primary_monitor(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

std::optional<ScreenArea> work_area(GtkWindow* window) {
  GdkMonitor* monitor = primary_monitor(window);
  if (monitor == nullptr) {
    return std::nullopt;
  }
  GdkRectangle area{};
  // The monitor less the panels the window manager reserves; the whole
  // monitor where none says so.
  gdk_monitor_get_workarea(monitor, &area);
  return ScreenArea{area.x, area.y, area.width, area.height};
}

}  // namespace

void place_on_primary_monitor(GtkWindow* window, const WindowDescription& description) {
  auto area = work_area(window);
  if (!area) {
    gtk_window_set_default_size(window, description.inner_size.width,
                                description.inner_size.height);
    return;
  }
  auto placement =
      fit_in_work_area(*area, {}, 1.0, description.inner_size, description.minimum_inner_size);
  gtk_window_set_default_size(window, placement.inner.width, placement.inner.height);
  if (description.centred) {
    gtk_window_move(window, placement.x, placement.y);
  }
}

}  // namespace bramil::host::gtk
