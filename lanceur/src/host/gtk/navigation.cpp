#include "host/gtk/navigation.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "host/gtk/glib_ownership.hpp"
#include "host/navigation_policy.hpp"

namespace bramil::host::gtk {

namespace {

constexpr const char* state_key = "bramil-navigation";

// The policy, and what WebKit leaves out of the questions it asks: which
// kind of navigation the main frame's load started as, and whether it was
// redirected since.
struct ViewNavigation {
  explicit ViewNavigation(std::string_view private_address) : policy(private_address) {}

  NavigationPolicy policy;
  NavigationKind last_asked = NavigationKind::other;
  NavigationKind main_load = NavigationKind::other;
  bool redirected = false;
};

ViewNavigation& state_of(WebKitWebView* view) {
  return *static_cast<ViewNavigation*>(g_object_get_data(G_OBJECT(view), state_key));
}

void delete_state(gpointer state) {
  std::unique_ptr<ViewNavigation> owned(static_cast<ViewNavigation*>(state));
}

std::string_view current_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri == nullptr ? std::string_view() : std::string_view(uri);
}

// A handler that cannot be found or fails to start is the desktop's
// business: the window stays as it is either way.
void hand_to_desktop(WebKitWebView* view, const char* uri) {
  ObjectPtr<GdkAppLaunchContext> context(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view))));
  g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
                                          nullptr, nullptr);
}

// True when the window does not go to `uri`.
bool turn_away(WebKitWebView* view, NavigationVerdict verdict, const char* uri) {
  if (verdict == NavigationVerdict::open_outside) {
    hand_to_desktop(view, uri);
  }
  return verdict != NavigationVerdict::carry_out;
}

bool web_address(std::string_view uri) {
  auto url = Url::parse_absolute(uri);
  return url && url->web();
}

bool made_by_a_page(std::string_view uri) {
  auto url = Url::parse_absolute(uri);
  return url && page_made(*url);
}

NavigationKind kind_of(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationKind::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationKind::form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationKind::history;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationKind::reload;
    default:
      return webkit_navigation_action_is_redirect(action) != FALSE ? NavigationKind::redirect
                                                                   : NavigationKind::other;
  }
}

// WebKit asks the same question for the main frame and for frames, and does
// not say which. What can only be the window's is decided at once: a link
// followed or a form sent towards another web origin, before anything
// reaches that site, and a step in history. Documents made by a page are
// what frames are made of as often as not: the main frame's are stopped
// once its load shows them (see `keep_main_frame_on_its_pages`). Any other
// web navigation goes on until its answer, or its failure, shows whether it
// is the window's own.
bool on_navigation_action(WebKitWebView* view, WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr || made_by_a_page(uri)) {
    return false;
  }
  auto& state = state_of(view);
  auto kind = kind_of(action);
  if (kind != NavigationKind::redirect) {
    state.last_asked = kind;
  }
  auto verdict = state.policy.decide({.target = uri,
                                      .kind = kind,
                                      .current = current_of(view),
                                      .redirected_from = state.main_load});
  if (verdict == NavigationVerdict::carry_out) {
    return false;
  }
  if (web_address(uri) && (kind == NavigationKind::other || kind == NavigationKind::reload ||
                           kind == NavigationKind::redirect)) {
    return false;
  }
  return turn_away(view, verdict, uri);
}

// The main frame's answer, its redirects followed: the first moment WebKit
// says which frame a load is for.
NavigationVerdict main_frame_verdict(WebKitWebView* view, const char* uri) {
  const auto& state = state_of(view);
  return state.policy.decide({.target = uri,
                              .kind = state.redirected ? NavigationKind::redirect : state.main_load,
                              .current = current_of(view),
                              .redirected_from = state.main_load});
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  bool turned_away = false;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      turned_away =
          on_navigation_action(view, webkit_navigation_policy_decision_get_navigation_action(
                                         WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      break;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      turned_away = uri == nullptr || turn_away(view, state_of(view).policy.new_window(uri), uri);
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
        break;
      }
      auto* response = webkit_response_policy_decision_get_response(response_decision);
      const char* uri = webkit_uri_response_get_uri(response);
      // A redirect answer that reaches the page is one the engine would not
      // follow, to a scheme not the web's: it would show an empty page, or
      // the engine's own error page, in place of the window's.
      guint status = webkit_uri_response_get_status_code(response);
      turned_away = (status >= 300 && status < 400) ||
                    (uri != nullptr && turn_away(view, main_frame_verdict(view, uri), uri));
      break;
    }
    default:
      break;
  }
  if (turned_away) {
    webkit_policy_decision_ignore(decision);
  }
  return turned_away ? TRUE : FALSE;
}

// What the main frame's load shows, as it starts, is redirected and
// commits. A document no navigation rule could stop before it (one made by
// a page, or a redirect to a scheme that is not the web's) is stopped as
// soon as it shows; one that committed all the same is left the way it
// came, which the history rule lets through since it has no origin.
void keep_main_frame_on_its_pages(WebKitWebView* view, bool committed) {
  std::string_view uri = current_of(view);
  if (uri.empty() || state_of(view).policy.allows(uri) || web_address(uri)) {
    return;
  }
  if (!committed) {
    webkit_web_view_stop_loading(view);
  } else if (webkit_web_view_can_go_back(view) != FALSE) {
    webkit_web_view_go_back(view);
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  auto& state = state_of(view);
  if (event == WEBKIT_LOAD_STARTED) {
    state.main_load = state.last_asked;
    state.redirected = false;
  } else if (event == WEBKIT_LOAD_REDIRECTED) {
    state.redirected = true;
  }
  if (event != WEBKIT_LOAD_FINISHED) {
    keep_main_frame_on_its_pages(view, event == WEBKIT_LOAD_COMMITTED);
  }
}

// The view's address changes while its load is still provisional, before
// the load says so.
void on_uri_changed(WebKitWebView* view, GParamSpec* /*property*/, gpointer /*data*/) {
  if (webkit_web_view_is_loading(view) != FALSE) {
    keep_main_frame_on_its_pages(view, false);
  }
}

// A redirect to a scheme the engine does not follow commits the redirect's
// own empty answer, then fails with an error page of the engine's: neither
// is shown, and the window goes back to the page it was on.
bool failed_off_the_web(WebKitWebView* view, WebKitLoadEvent event, const char* uri) {
  if (web_address(uri) || state_of(view).policy.allows(uri)) {
    return false;
  }
  if (event == WEBKIT_LOAD_COMMITTED && webkit_web_view_can_go_back(view) != FALSE) {
    webkit_web_view_go_back(view);
  }
  return true;
}

// A main-frame load towards another site that failed before any answer (an
// unknown host, no network) would show the engine's error page in place of
// the window's own: the address goes to the desktop instead, and the window
// keeps its page.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri, GError* error,
                        gpointer /*data*/) {
  if (uri != nullptr && failed_off_the_web(view, event, uri)) {
    return TRUE;
  }
  if (uri == nullptr || !web_address(uri) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  return turn_away(view, main_frame_verdict(view, uri), uri) ? TRUE : FALSE;
}

// window.open and its kind: no window is made for a page.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer /*data*/) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr) {
    turn_away(view, state_of(view).policy.new_window(uri), uri);
  }
  return nullptr;
}

}  // namespace

void keep_on_own_origins(WebKitWebView* view, const std::string& private_address) {
  auto state = std::make_unique<ViewNavigation>(private_address);
  g_object_set_data_full(G_OBJECT(view), state_key, state.release(), &delete_state);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(&on_create), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
  g_signal_connect(view, "notify::uri", G_CALLBACK(&on_uri_changed), nullptr);
}

void allow_navigation_to(WebKitWebView* view, const std::string& address) {
  state_of(view).policy.sent_to(address);
}

}  // namespace bramil::host::gtk
