/*
 * Strips the history actions from the context menu WebKit proposes, each time a view is about to
 * open one. The handler edits that menu in place, tidies the separators the removals leave behind,
 * then lets WebKit show what remains, or suppresses the menu if nothing does.
 */
#include "host/gtk/context_menu.hpp"

#include <algorithm>
#include <array>

namespace bramil::host::gtk {

namespace {

constexpr std::array history_actions{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
                                     WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                                     WEBKIT_CONTEXT_MENU_ACTION_STOP};

bool is_separator(WebKitContextMenuItem* item) {
  return webkit_context_menu_item_is_separator(item) != FALSE;
}

// Removing items can leave separators at the ends or side by side.
void drop_stray_separators(WebKitContextMenu* menu) {
  // The index stays put after a removal, because the next item slides into it, and the count is
  // read afresh each turn. Separator, Copy, separator, separator: the first goes at index 0, Copy
  // is kept, the third goes because another follows it, and the fourth because it is now last.
  for (guint index = 0; index < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, index);
    bool stray = is_separator(item) &&
                 (index == 0 || index + 1 == webkit_context_menu_get_n_items(menu) ||
                  is_separator(webkit_context_menu_get_item_at_position(menu, index + 1)));
    if (stray) {
      webkit_context_menu_remove(menu, item);
    } else {
      ++index;
    }
  }
}

gboolean on_context_menu(WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                         WebKitHitTestResult* /*hit*/, gpointer /*data*/) {
  for (guint index = 0; index < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, index);
    if (std::ranges::find(history_actions, webkit_context_menu_item_get_stock_action(item)) !=
        history_actions.end()) {
      webkit_context_menu_remove(menu, item);
    } else {
      ++index;
    }
  }
  drop_stray_separators(menu);
  // An empty menu shows as a sliver; none is better.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

void keep_history_out_of_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
}

}  // namespace bramil::host::gtk
