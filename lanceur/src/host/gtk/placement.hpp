// The window's size and place on the primary monitor's work area, by the
// portable rule of host/window_fit.hpp.
#pragma once

#include <gtk/gtk.h>

#include "host/application.hpp"

namespace bramil::host::gtk {

// Before the window is shown: its default size and, when centred, its
// place. No frame is allowed for: none is drawn without a window manager,
// and a window manager keeps the frame it draws on the work area itself,
// shrinking the window if it must.
void place_on_primary_monitor(GtkWindow* window, const WindowDescription& description);

}  // namespace bramil::host::gtk
