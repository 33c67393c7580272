#include "host/gtk/recovery.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "host/gtk/glib_ownership.hpp"
#include "host/gtk/navigation.hpp"
#include "host/restoration.hpp"
#include "os/steady_clock.hpp"

namespace bramil::host::gtk {

namespace {

constexpr const char* recovery_key = "bramil-recovery";
// On the web context: its views under recovery, which may share a process.
constexpr const char* views_key = "bramil-recovered-views";

using Views = std::vector<WebKitWebView*>;

using Kind = Restoration::Step::Kind;

struct Recovery {
  // The window's own page, whose address always reads.
  Recovery(const std::string& address, const std::string& failure_script)
      : restoration(clock, Url::parse_absolute(address).value_or(Url{.text = address}),
                    failure_script) {}

  os::SteadyClock clock;
  Restoration restoration;
  // The main frame's load under way failed: its end shows nothing of the
  // window's.
  bool load_failed = false;
  // The check of a hang asked for, until it runs or the view goes.
  guint hang_check = 0;
  // The check of a replacing navigation asked for, likewise.
  guint replace_check = 0;
  // Cancelled as the view goes, so that no answer of its page comes after.
  ObjectPtr<GCancellable> going{g_cancellable_new()};
};

void delete_views(gpointer views) { std::unique_ptr<Views> owned(static_cast<Views*>(views)); }

Views& views_of(WebKitWebContext* context) {
  auto* views = static_cast<Views*>(g_object_get_data(G_OBJECT(context), views_key));
  if (views == nullptr) {
    views = std::make_unique<Views>().release();
    g_object_set_data_full(G_OBJECT(context), views_key, views, &delete_views);
  }
  return *views;
}

// Requires recover_from_page_process_deaths to have run on this view; before that the data is null
// and the dereference is invalid.
Recovery& recovery_of(WebKitWebView* view) {
  return *static_cast<Recovery*>(g_object_get_data(G_OBJECT(view), recovery_key));
}

void delete_recovery(gpointer recovery) {
  std::unique_ptr<Recovery> owned(static_cast<Recovery*>(recovery));
}

void carry_out(WebKitWebView* view, const Restoration::Steps& steps);

gboolean check_hang(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  auto& recovery = recovery_of(view);
  recovery.hang_check = 0;
  carry_out(view, recovery.restoration.hang_check());
  return G_SOURCE_REMOVE;
}

gboolean check_replace(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  auto& recovery = recovery_of(view);
  recovery.replace_check = 0;
  carry_out(view, recovery.restoration.replace_check());
  return G_SOURCE_REMOVE;
}

// The page's answer to the script that replaces it: it ran, or threw, or
// WebKit could not run it (no page process to run it in).
void on_replaced(GObject* source, GAsyncResult* result, gpointer /*data*/) {
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* failure = nullptr;
  ObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(view, result, &failure));
  ErrorPtr error(failure);
  if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return;
  }
  carry_out(view, recovery_of(view).restoration.replace_answered(!error));
}

// Run in the page as the application's own call, out of reach of the
// page's content security policy.
void replace_page(WebKitWebView* view, const Url& address) {
  std::string script = replacing_script(address);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, recovery_of(view).going.get(), &on_replaced,
                                      nullptr);
}

void carry_out(WebKitWebView* view, const Restoration::Steps& steps) {
  for (const auto& step : steps) {
    switch (step.kind) {
      case Kind::navigate:
      case Kind::show_failure:
        allow_navigation_to(view, step.address);
        webkit_web_view_load_uri(view, step.text.c_str());
        break;
      case Kind::replace:
        allow_navigation_to(view, step.address);
        replace_page(view, step.address);
        break;
      case Kind::watch_replace: {
        // A check asked again starts afresh.
        auto& recovery = recovery_of(view);
        if (recovery.replace_check != 0) {
          g_source_remove(recovery.replace_check);
        }
        recovery.replace_check = g_timeout_add_seconds(
            static_cast<guint>(Restoration::replace_patience.count()), &check_replace, view);
        break;
      }
      case Kind::load:
        webkit_web_view_load_uri(view, step.text.c_str());
        break;
      case Kind::evaluate:
        webkit_web_view_evaluate_javascript(view, step.text.c_str(),
                                            static_cast<gssize>(step.text.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        break;
      case Kind::watch_hang:
        recovery_of(view).hang_check = g_timeout_add_seconds(
            static_cast<guint>(Restoration::hang_patience.count()), &check_hang, view);
        break;
      case Kind::end_page_process:
        // A hung process answers nothing: WebKit kills it, and then tells
        // of its end as of a crash.
        webkit_web_view_terminate_web_process(view);
        break;
      case Kind::make_engine:
      case Kind::say_without_engine:
        // A view starts a new page process for its next load by itself;
        // WebKit's engine is never lost whole.
        break;
    }
  }
}

std::string_view uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri == nullptr ? std::string_view() : std::string_view(uri);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason /*reason*/,
                               gpointer /*data*/) {
  carry_out(view, recovery_of(view).restoration.page_process_ended());
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  auto& recovery = recovery_of(view);
  if (event == WEBKIT_LOAD_STARTED) {
    recovery.load_failed = false;
  } else if (event == WEBKIT_LOAD_FINISHED && !recovery.load_failed) {
    carry_out(view, recovery.restoration.page_loaded(uri_of(view)));
  }
}

// Reached for the window's own origins only: the navigation rule has
// handled the failures of a load elsewhere first. WebKit's error page is
// never shown; the window's restoration says where the window goes instead.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent /*event*/, const char* /*uri*/,
                        GError* error, gpointer /*data*/) {
  // A new navigation, a stop, a download: the engine's own doing.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  auto& recovery = recovery_of(view);
  recovery.load_failed = true;
  carry_out(view, recovery.restoration.load_failed());
  return TRUE;
}

// WebKit tells it once its page process has left an event or a check of
// its own unanswered for a few seconds.
void on_responsiveness_changed(WebKitWebView* view, GParamSpec* /*property*/, gpointer /*data*/) {
  auto& restoration = recovery_of(view).restoration;
  if (webkit_web_view_get_is_web_process_responsive(view) != FALSE) {
    restoration.page_responsive();
  } else {
    carry_out(view, restoration.page_unresponsive());
  }
}

void on_view_destroyed(GtkWidget* widget, gpointer /*data*/) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  auto& recovery = recovery_of(view);
  for (guint* check : {&recovery.hang_check, &recovery.replace_check}) {
    if (*check != 0) {
      g_source_remove(std::exchange(*check, 0));
    }
  }
  g_cancellable_cancel(recovery.going.get());
  std::erase(views_of(webkit_web_view_get_context(view)), view);
}

// A move within the document (a fragment, the history API) is no load.
void on_uri_changed(WebKitWebView* view, GParamSpec* /*property*/, gpointer /*data*/) {
  if (webkit_web_view_is_loading(view) == FALSE) {
    recovery_of(view).restoration.page_moved(uri_of(view));
  }
}

}  // namespace

void recover_from_page_process_deaths(WebKitWebView* view, const std::string& address,
                                      const std::string& failure_script) {
  auto recovery = std::make_unique<Recovery>(address, failure_script);
  g_object_set_data_full(G_OBJECT(view), recovery_key, recovery.release(), &delete_recovery);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), nullptr);
  g_signal_connect(view, "notify::uri", G_CALLBACK(&on_uri_changed), nullptr);
  g_signal_connect(view, "notify::is-web-process-responsive",
                   G_CALLBACK(&on_responsiveness_changed), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(&on_view_destroyed), nullptr);
  views_of(webkit_web_view_get_context(view)).push_back(view);
}

void end_page_processes(WebKitWebContext* context) {
  // Every view told first: ending one view's process ends it for the views
  // that share it, whose restorations must not take it for a crash.
  std::vector<std::pair<WebKitWebView*, Restoration::Steps>> endings;
  for (auto* view : views_of(context)) {
    endings.emplace_back(view, recovery_of(view).restoration.ending());
  }
  for (const auto& [view, steps] : endings) {
    carry_out(view, steps);
  }
}

void opened_by_a_page(WebKitWebView* view, const Url& address) {
  recovery_of(view).restoration.opened_at(address);
}

void navigate_kept(WebKitWebView* view, const Url& address) {
  carry_out(view, recovery_of(view).restoration.navigate(address));
}

void evaluate_kept(WebKitWebView* view, const std::string& script) {
  carry_out(view, recovery_of(view).restoration.evaluate(script));
}

}  // namespace bramil::host::gtk
