#include "host/gtk/navigation.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "host/gtk/glib_ownership.hpp"
#include "host/navigation_policy.hpp"

namespace bramil::host {

namespace {

constexpr const char* policy_key = "bramil-navigation-policy";

NavigationPolicy& policy_of(WebKitWebView* view) {
  return *static_cast<NavigationPolicy*>(g_object_get_data(G_OBJECT(view), policy_key));
}

void delete_policy(gpointer policy) {
  std::unique_ptr<NavigationPolicy> owned(static_cast<NavigationPolicy*>(policy));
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

bool page_made(const char* uri) {
  auto url = Url::parse_absolute(uri);
  return url && page_made(*url);
}

bool web_address(const char* uri) {
  auto url = Url::parse_absolute(uri);
  return url && url->web();
}

// WebKit asks the same question for the main frame and for frames, and does
// not say which. A link followed or a form sent towards another web origin
// is turned away at once, before anything reaches that site; any other web
// navigation goes on until its answer, or its failure, shows whether it is
// the window's own.
bool on_navigation_action(WebKitWebView* view, WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr || page_made(uri)) {
    return false;
  }
  auto verdict = policy_of(view).decide({.target = uri});
  if (verdict == NavigationVerdict::carry_out) {
    return false;
  }
  if (web_address(uri)) {
    switch (webkit_navigation_action_get_navigation_type(action)) {
      case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        break;
      default:
        return false;
    }
  }
  return turn_away(view, verdict, uri);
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
      turned_away = uri == nullptr || turn_away(view, policy_of(view).new_window(uri), uri);
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
        break;
      }
      const char* uri = webkit_uri_response_get_uri(
          webkit_response_policy_decision_get_response(response_decision));
      turned_away = uri != nullptr && turn_away(view, policy_of(view).decide({.target = uri}), uri);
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

// A main-frame load towards another site that failed before any answer (an
// unknown host, no network) would show the engine's error page in place of
// the window's own: the address goes to the desktop instead, and the window
// keeps its page.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent /*event*/, const char* uri,
                        GError* error, gpointer /*data*/) {
  if (uri == nullptr || !web_address(uri) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  auto verdict = policy_of(view).decide({.target = uri});
  return turn_away(view, verdict, uri) ? TRUE : FALSE;
}

// window.open and its kind: no window is made for a page.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer /*data*/) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr) {
    turn_away(view, policy_of(view).new_window(uri), uri);
  }
  return nullptr;
}

}  // namespace

void keep_on_own_origins(WebKitWebView* view, const std::string& private_address) {
  auto policy = std::make_unique<NavigationPolicy>(private_address);
  g_object_set_data_full(G_OBJECT(view), policy_key, policy.release(), &delete_policy);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(&on_create), nullptr);
}

void allow_navigation_to(WebKitWebView* view, const std::string& address) {
  policy_of(view).sent_to(address);
}

}  // namespace bramil::host
