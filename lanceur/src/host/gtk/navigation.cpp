/*
 * Connects a WebKit view's signals to a NavigationTracker and carries out what the tracker
 * decides: let a navigation go, refuse it, hold it, open it on the desktop, or repair what the
 * view shows. Tracker, guard store and held decisions live in one ViewNavigation attached to the
 * view, which keep_on_own_origins must set up before anything else here is called. Whenever the
 * allowed origins change, guard_own_origins has the main frame's rule list compiled again.
 * Navigations the tracker tells to wait meanwhile are kept, and on_guard_settled puts them to it
 * once more.
 */
#include "host/gtk/navigation.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "host/gtk/glib_ownership.hpp"
#include "host/gtk/main_frame_guard.hpp"
#include "host/navigation_tracker.hpp"

namespace bramil::host::gtk {

namespace {

constexpr const char* state_key = "bramil-navigation";

struct ViewNavigation {
  ViewNavigation(NavigationPolicy policy, WebKitUserContentFilterStore* store)
      : tracker(std::move(policy)),
        guard_store(WEBKIT_USER_CONTENT_FILTER_STORE(g_object_ref(store))) {}

  NavigationTracker tracker;
  // A reference of its own, because the guard may be compiled again at any later
  // allow_navigation_to.
  ObjectPtr<WebKitUserContentFilterStore> guard_store;
  // Navigations asked about while the main frame's guard was being put up.
  std::vector<ObjectPtr<WebKitPolicyDecision>> held;
};

// Precondition: keep_on_own_origins has run for this view. Without it there is no state to find,
// and the null pointer would be dereferenced.
ViewNavigation& state_of(WebKitWebView* view) {
  return *static_cast<ViewNavigation*>(g_object_get_data(G_OBJECT(view), state_key));
}

NavigationTracker& tracker_of(WebKitWebView* view) { return state_of(view).tracker; }

void delete_state(gpointer state) {
  std::unique_ptr<ViewNavigation> owned(static_cast<ViewNavigation*>(state));
}

// The text belongs to WebKit and may go when the view's address changes, so use it at once and do
// not store it. A view with no address gives an empty one.
std::string_view current_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri == nullptr ? std::string_view() : std::string_view(uri);
}

// True when the window does not go to `uri`.
bool turn_away(WebKitWebView* view, NavigationVerdict verdict, const char* uri) {
  if (verdict == NavigationVerdict::open_outside) {
    hand_to_desktop(view, uri);
  }
  return verdict != NavigationVerdict::carry_out;
}

void repair(WebKitWebView* view, PageRepair repair) {
  switch (repair) {
    case PageRepair::none:
      break;
    case PageRepair::stop_loading:
      webkit_web_view_stop_loading(view);
      break;
    case PageRepair::go_back:
      // A view whose first document has to be left has nothing behind it; it then stays where it
      // is.
      if (webkit_web_view_can_go_back(view) != FALSE) {
        webkit_web_view_go_back(view);
      }
      break;
  }
}

// A server's redirect is asked about with the type of the navigation it
// redirects.
NavigationKind kind_of(WebKitNavigationAction* action) {
  // Has to be tested before the type: a link click that the server redirects still has the link
  // type, and would otherwise be reported as a second click.
  if (webkit_navigation_action_is_redirect(action) != FALSE) {
    return NavigationKind::redirect;
  }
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
    case WEBKIT_NAVIGATION_TYPE_OTHER:
      break;
  }
  return NavigationKind::other;
}

const char* uri_of(WebKitNavigationPolicyDecision* decision) {
  auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Looks for the exact address in the current item, then behind it, then ahead of it. The current
// item needs a look of its own because neither of the two lists contains it.
bool in_history(WebKitWebView* view, std::string_view uri) {
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
  auto listed = [uri](GList* items) {
    bool found = false;
    for (GList* item = items; item != nullptr && !found; item = item->next) {
      const char* shown =
          webkit_back_forward_list_item_get_uri(WEBKIT_BACK_FORWARD_LIST_ITEM(item->data));
      found = shown != nullptr && uri == shown;
    }
    // Frees the list's nodes only; the items belong to the history. The loop leaves the head
    // pointer alone, so the whole list is freed even when a match ends the search early.
    g_list_free(items);
    return found;
  };
  WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(history);
  const char* current_uri =
      current == nullptr ? nullptr : webkit_back_forward_list_item_get_uri(current);
  return (current_uri != nullptr && uri == current_uri) ||
         listed(webkit_back_forward_list_get_back_list(history)) ||
         listed(webkit_back_forward_list_get_forward_list(history));
}

// WebKit does not say which frame a navigation is for. A step in history
// is the main frame's when it goes to one of the main frame's documents,
// the only ones the window's history lists, and a frame's otherwise.
NavigationFrame frame_of(WebKitWebView* view, NavigationKind kind, std::string_view uri) {
  if (kind != NavigationKind::history) {
    return NavigationFrame::untold;
  }
  return in_history(view, uri) ? NavigationFrame::main : NavigationFrame::other;
}

// True when the decision is taken here, false when it is left to WebKit,
// which lets the navigation go.
bool take(WebKitWebView* view, WebKitPolicyDecision* decision, NavigationStep step,
          const char* uri) {
  switch (step) {
    case NavigationStep::go:
      return false;
    case NavigationStep::wait:
      // WebKit accepts an answer after the signal has returned, provided the decision is kept
      // alive: hence the reference, and the true that stops WebKit from deciding by default.
      state_of(view).held.emplace_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
      return true;
    case NavigationStep::open_outside:
      hand_to_desktop(view, uri);
      break;
    case NavigationStep::refuse:
      break;
  }
  // Reached by both refuse and open_outside: an address handed to the desktop must not load in the
  // window as well.
  webkit_policy_decision_ignore(decision);
  return true;
}

bool on_navigation_action(WebKitWebView* view, WebKitNavigationPolicyDecision* decision) {
  const char* uri = uri_of(decision);
  if (uri == nullptr) {
    return false;
  }
  auto kind = kind_of(webkit_navigation_policy_decision_get_navigation_action(decision));
  // A history step carries main or other as its frame, and the other kinds carry untold, so for
  // those the tracker has to judge without knowing the frame.
  auto step = tracker_of(view).asked({.target = uri,
                                      .kind = kind,
                                      .frame = frame_of(view, kind, uri),
                                      .current = current_of(view)});
  return take(view, WEBKIT_POLICY_DECISION(decision), step, uri);
}

// The navigations held for the guard are asked about again once it stands,
// or could not be put up.
void on_guard_settled(WebKitWebView* view, bool standing) {
  auto& state = state_of(view);
  // Comes before the loop, so that the tracker judges the held navigations by the guard's outcome
  // and no longer as pending.
  state.tracker.guard(standing ? MainFrameGuard::standing : MainFrameGuard::broken);
  // The list is emptied first because asking again can end in another wait, which appends to
  // state.held; looping over that vector itself would then invalidate the iteration.
  auto held = std::exchange(state.held, {});
  for (auto& decision : held) {
    // Inside the signal, false leaves the navigation to WebKit's default. Here the signal is long
    // over, so letting it go takes an explicit use.
    if (!on_navigation_action(view, WEBKIT_NAVIGATION_POLICY_DECISION(decision.get()))) {
      webkit_policy_decision_use(decision.get());
    }
  }
}

void guard_own_origins(WebKitWebView* view) {
  auto& state = state_of(view);
  // A true result means a compilation is under way, and on_guard_settled will end the pending
  // state. On false the rules are unchanged and the tracker keeps the guard state it had.
  if (guard_main_frame(view, state.guard_store.get(), state.tracker.policy().allowed(),
                       &on_guard_settled)) {
    state.tracker.guard(MainFrameGuard::pending);
  }
}

// The main frame's answer, its redirects followed: the first moment WebKit
// says which frame a load is for.
bool on_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
  // Answers for subresources and for frames inside the page are left to WebKit.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    return false;
  }
  auto* response = webkit_response_policy_decision_get_response(decision);
  const char* uri = webkit_uri_response_get_uri(response);
  if (uri == nullptr) {
    return false;
  }
  auto status = static_cast<int>(webkit_uri_response_get_status_code(response));
  return turn_away(view, tracker_of(view).answered(uri, status, current_of(view)), uri);
}

// TRUE tells WebKit the decision is dealt with, now or later; FALSE leaves it to the default,
// which lets it go.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  bool turned_away = false;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      // Returns directly because take has already ignored or held the decision. Passing through
      // the common ending would ignore a held one at once.
      return on_navigation_action(view, WEBKIT_NAVIGATION_POLICY_DECISION(decision)) ? TRUE : FALSE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      const char* uri = uri_of(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      // A new window without an address is refused. One that is carried out returns FALSE, and
      // WebKit goes on to ask for a view through its create signal.
      turned_away = uri == nullptr || turn_away(view, tracker_of(view).new_window(uri), uri);
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      turned_away = on_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
      break;
  }
  if (turned_away) {
    webkit_policy_decision_ignore(decision);
  }
  return turned_away ? TRUE : FALSE;
}

void keep_main_frame_on_its_pages(WebKitWebView* view, bool committed) {
  repair(view, tracker_of(view).showing(current_of(view), committed));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  auto& tracker = tracker_of(view);
  switch (event) {
    // As a load starts, the view may still give the address of the
    // document it leaves, such as the empty one a page's new window opens
    // on; the load's own address comes as the view's address changes.
    case WEBKIT_LOAD_STARTED:
      tracker.main_frame_load(MainFrameLoad::started);
      return;
    case WEBKIT_LOAD_REDIRECTED:
      tracker.main_frame_load(MainFrameLoad::redirected);
      break;
    case WEBKIT_LOAD_COMMITTED:
      tracker.main_frame_load(MainFrameLoad::committed);
      break;
    case WEBKIT_LOAD_FINISHED:
      return;
  }
  // Only a commit passes true; after a redirect the address is still that of a provisional load.
  keep_main_frame_on_its_pages(view, event == WEBKIT_LOAD_COMMITTED);
}

// The view's address changes while its load is still provisional, before
// the load says so.
void on_uri_changed(WebKitWebView* view, GParamSpec* /*property*/, gpointer /*data*/) {
  // Address changes with no load in progress, such as a page moving to a fragment of itself, are
  // not checked here.
  if (webkit_web_view_is_loading(view) != FALSE) {
    keep_main_frame_on_its_pages(view, false);
  }
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri, GError* error,
                        gpointer /*data*/) {
  if (uri == nullptr) {
    return FALSE;
  }
  // Ignoring a decision, as take does, ends the load with the interrupted error, so the window's
  // own refusals count as cancelled, as does a load that was stopped.
  bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                   g_error_matches(error, WEBKIT_POLICY_ERROR,
                                   WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  // The main frame's guard stops a document with an error of this domain,
  // before any request.
  bool stopped_by_rule = !cancelled && error != nullptr && error->domain == WEBKIT_POLICY_ERROR;
  auto answer = tracker_of(view).failed({.uri = uri,
                                         .current = current_of(view),
                                         .committed = event == WEBKIT_LOAD_COMMITTED,
                                         .cancelled = cancelled,
                                         .stopped_by_rule = stopped_by_rule});
  if (answer.verdict == NavigationVerdict::open_outside) {
    // The address comes from the tracker's answer, not from the signal's uri.
    hand_to_desktop(view, answer.address.c_str());
  }
  repair(view, answer.repair);
  // TRUE keeps WebKit from showing its own error page for the failed load.
  return answer.handled ? TRUE : FALSE;
}

}  // namespace

void hand_to_desktop(WebKitWebView* view, const char* uri) {
  // The view's display supplies the launch context, so the handler starts on the same display as
  // the window. The launch is asynchronous and has no callback, so its outcome is not reported.
  ObjectPtr<GdkAppLaunchContext> context(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view))));
  g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
                                          nullptr, nullptr);
}

const NavigationPolicy& navigation_policy_of(WebKitWebView* view) {
  return tracker_of(view).policy();
}

void keep_on_own_origins(WebKitWebView* view, const std::string& private_address,
                         WebKitUserContentFilterStore* guard_store) {
  keep_on_own_origins(view, NavigationPolicy(private_address), guard_store);
}

void keep_on_own_origins(WebKitWebView* view, NavigationPolicy policy,
                         WebKitUserContentFilterStore* guard_store) {
  auto state = std::make_unique<ViewNavigation>(std::move(policy), guard_store);
  // The state has to be in place before the guard is asked for and the signals are connected,
  // since all of them reach it through state_of. Call this once per view: a second call would
  // connect every handler again.
  g_object_set_data_full(G_OBJECT(view), state_key, state.release(), &delete_state);
  guard_own_origins(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
  g_signal_connect(view, "notify::uri", G_CALLBACK(&on_uri_changed), nullptr);
}

void allow_navigation_to(WebKitWebView* view, const Url& address) {
  // Comes before the guard, whose rules are built from the tracker's allowed origins. If that list
  // comes out unchanged, nothing is compiled and the standing guard stays up.
  tracker_of(view).sent_to(address);
  guard_own_origins(view);
}

}  // namespace bramil::host::gtk
