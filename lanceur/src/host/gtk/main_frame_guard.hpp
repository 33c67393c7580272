// WebKit asks about a navigation without saying which frame it is for, but
// its content rules know: a rule on top-frame documents is applied in the
// page's process before any request is made, and leaves frames alone. The
// view's guard is such a rule list, blocking every top-frame document off
// the window's origins; a document it stops fails as a main-frame load.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <span>
#include <string>

#include "host/navigation_policy.hpp"

namespace bramil::host::gtk {

// The rule list, in WebKit's content rule format: top-frame documents are
// blocked unless their canonical URL is on one of `origins`.
std::string main_frame_rules(std::span<const Origin> origins);

// Puts up the view's guard for `origins`, compiled into `store`, in place
// of the one it had, and true; false, doing nothing, when its guard is for
// these origins already. The old guard is taken down at once, so that the
// application's own navigation to a new origin is not stopped by it; once
// WebKit has compiled the new one, `settled` hears on the main thread
// whether it stands, unless another has been asked for meanwhile.
bool guard_main_frame(WebKitWebView* view, WebKitUserContentFilterStore* store,
                      std::span<const Origin> origins,
                      std::function<void(WebKitWebView*, bool standing)> settled);

}  // namespace bramil::host::gtk
