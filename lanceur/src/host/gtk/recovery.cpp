/*
 * Reloads a view whose web process has ended and replays the scripts recorded for it. The state
 * hangs on the view as object data, shared by the signal handlers and the two entry points that
 * navigate and evaluate. A death starts a reload and raises a flag; the end of that load lowers it
 * and runs the recorded scripts in turn.
 */
#include "host/gtk/recovery.hpp"

#include <memory>

#include "host/navigation_policy.hpp"
#include "host/restoration.hpp"
#include "os/steady_clock.hpp"

namespace bramil::host::gtk {

namespace {

constexpr const char* recovery_key = "bramil-recovery";

struct Recovery {
  os::SteadyClock clock;
  // Built from the clock, so it must stay declared after it: members are initialised in
  // declaration order.
  Restoration restoration{clock};
  // From the reload after a death until that page has loaded; what the
  // application evaluates meanwhile waits for it.
  bool restoring = false;
};

// Requires recover_from_page_process_deaths to have run on this view; before that the data is null
// and the dereference is invalid.
Recovery& recovery_of(WebKitWebView* view) {
  return *static_cast<Recovery*>(g_object_get_data(G_OBJECT(view), recovery_key));
}

void delete_recovery(gpointer recovery) {
  std::unique_ptr<Recovery> owned(static_cast<Recovery*>(recovery));
}

void run(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The page the view was on, when its address is still one of the
// application's pages; else the one the application last sent it to.
std::string page_to_restore(WebKitWebView* view, const Restoration& restoration) {
  const char* shown = webkit_web_view_get_uri(view);
  // The first test matters when neither address has an origin: two empty results would compare
  // equal.
  if (shown != nullptr && Origin::of(shown) &&
      Origin::of(shown) == Origin::of(restoration.address())) {
    return shown;
  }
  return restoration.address();
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason /*reason*/,
                               gpointer /*data*/) {
  auto& recovery = recovery_of(view);
  // A refusal leaves the view as it is, with no reload and the flag untouched.
  if (!recovery.restoration.begin()) {
    return;
  }
  recovery.restoring = true;
  webkit_web_view_load_uri(view, page_to_restore(view, recovery.restoration).c_str());
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  auto& recovery = recovery_of(view);
  // WebKit reports this event after a failed load too, so the flag cannot stay raised behind a
  // reload that went wrong.
  if (event != WEBKIT_LOAD_FINISHED || !recovery.restoring) {
    return;
  }
  recovery.restoring = false;
  for (const auto& script : recovery.restoration.scripts()) {
    run(view, script);
  }
}

}  // namespace

void recover_from_page_process_deaths(WebKitWebView* view, const std::string& address) {
  auto recovery = std::make_unique<Recovery>();
  recovery->restoration.navigated(address);
  // Attached before the handlers are connected, since each looks the state up on the view, which
  // deletes it at the end of its own life.
  g_object_set_data_full(G_OBJECT(view), recovery_key, recovery.release(), &delete_recovery);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
}

void navigate_kept(WebKitWebView* view, const std::string& address) {
  auto& recovery = recovery_of(view);
  recovery.restoration.navigated(address);
  // A navigation during a restoration replaces it: with the flag down, the end of the new load
  // replays nothing.
  recovery.restoring = false;
  webkit_web_view_load_uri(view, address.c_str());
}

void evaluate_kept(WebKitWebView* view, const std::string& script) {
  auto& recovery = recovery_of(view);
  recovery.restoration.evaluated(script);
  // Recorded either way, but run now only outside a restoration; otherwise the replay at the end
  // of the load would evaluate it a second time.
  if (!recovery.restoring) {
    run(view, script);
  }
}

}  // namespace bramil::host::gtk
