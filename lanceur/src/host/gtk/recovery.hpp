// A view whose page process dies (a crash, the memory limit, the OOM killer)
// keeps its last frame and does nothing more. The window host brings it
// back: what the view showed is loaded again and what the application
// evaluated there since its last navigation is evaluated again, at most a
// few times a minute.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace bramil::host::gtk {

// From the view's first load, of the embedded page at `address`, on.
void recover_from_page_process_deaths(WebKitWebView* view, const std::string& address);

// The application sends the view to `address`.
void navigate_kept(WebKitWebView* view, const std::string& address);

// The application evaluates `script` on the view's page: now, or once the
// view is restored if it is being restored.
void evaluate_kept(WebKitWebView* view, const std::string& script);

}  // namespace bramil::host::gtk
