// What a page may use of the user's computer (the microphone, the camera,
// the screen, notifications, the location, reading the clipboard), asked of
// the user as WebView2 asks by default: on the window, in the application's
// own words, for the pages of the window's own origins only, and answered
// once for each origin, across restarts, with the rest of the browsing
// data. A request from a page of any other origin is refused. Notifications
// allowed are shown by WebKit through the desktop's notification service.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "host/application.hpp"

namespace bramil::host::gtk {

// Once, for every view of `context`: the answers kept in `folder`, the
// browsing data's own, and what the window asks in.
void keep_permissions(WebKitWebContext* context, const std::string& folder,
                      std::optional<PermissionWords> words,
                      const std::optional<RgbColour>& background);

// For the view's life: what its pages ask is asked of the user on
// `overlay`, over the page.
void ask_for_permissions(WebKitWebView* view, GtkOverlay* overlay);

}  // namespace bramil::host::gtk
