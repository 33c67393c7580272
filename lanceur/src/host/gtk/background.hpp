// The window and its web view drawn in the page's own colour until the page
// paints, whatever the desktop's theme.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "host/application.hpp"

namespace bramil::host::gtk {

// Nothing changes without a colour: the theme's and the engine's apply.
void draw_in_page_background(GtkWidget* window, WebKitWebView* view,
                             const std::optional<RgbColour>& colour);

}  // namespace bramil::host::gtk
