// A view whose page process dies (a crash, the memory limit, the OOM killer)
// keeps its last frame and does nothing more. The window host brings it
// back: WebKit's signals are told to the window's restoration, and the
// steps it answers are carried out on the view.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/url.hpp"

namespace bramil::host::gtk {

// From the view's first load, of the embedded page at `address`, on; the
// window says it cannot be brought back on that page, with
// `failure_script` evaluated there.
void recover_from_page_process_deaths(WebKitWebView* view, const std::string& address,
                                      const std::string& failure_script);

// The view is a window a page opened, on `address`: until the page goes
// anywhere of its own, that is what the view shows again.
void opened_by_a_page(WebKitWebView* view, const Url& address);

// The application ends: the page processes of every view of `context`
// go with it, whatever their pages are doing.
void end_page_processes(WebKitWebContext* context);

// The application sends the view to `address`.
void navigate_kept(WebKitWebView* view, const Url& address);

// The application evaluates `script` on the view's page: now, or once the
// view is back if it is being brought back.
void evaluate_kept(WebKitWebView* view, const std::string& script);

}  // namespace bramil::host::gtk
