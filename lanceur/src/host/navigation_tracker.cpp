#include "host/navigation_tracker.hpp"

namespace bramil::host {

namespace {

bool web_address(std::string_view uri) {
  auto url = Url::parse_absolute(uri);
  return url && url->web();
}

// A web navigation whose frame the engine does not tell and that the main
// frame could not carry out: what only the window can ask for has been
// turned away already, so it goes on until its answer, or its failure,
// shows whether it is the window's own.
bool runs_until_its_answer(const Url& url, NavigationKind kind) {
  switch (kind) {
    case NavigationKind::other:
    case NavigationKind::reload:
    case NavigationKind::redirect:
      return url.web();
    case NavigationKind::link:
    case NavigationKind::form:
    case NavigationKind::history:
      return false;
  }
  return false;
}

}  // namespace

NavigationVerdict NavigationTracker::asked(const AskedNavigation& navigation) {
  auto url = Url::parse_absolute(navigation.target);
  if (!url) {
    return NavigationVerdict::refuse;
  }
  // Frames are made of these as often as not; the main frame's are
  // stopped as they show (see `showing`).
  if (page_made(*url)) {
    return NavigationVerdict::carry_out;
  }
  if (navigation.kind != NavigationKind::redirect) {
    last_asked_ = navigation.kind;
  }
  auto verdict = policy_.decide({.target = navigation.target,
                                 .kind = navigation.kind,
                                 .current = navigation.current,
                                 .redirected_from = main_load_});
  if (verdict == NavigationVerdict::carry_out || runs_until_its_answer(*url, navigation.kind)) {
    return NavigationVerdict::carry_out;
  }
  return verdict;
}

void NavigationTracker::main_frame_load(MainFrameLoad event) {
  switch (event) {
    case MainFrameLoad::started:
      main_load_ = last_asked_;
      redirected_ = false;
      break;
    case MainFrameLoad::redirected:
      redirected_ = true;
      break;
    case MainFrameLoad::committed:
      break;
  }
}

NavigationVerdict NavigationTracker::main_frame_verdict(std::string_view uri,
                                                        std::string_view current) const {
  return policy_.decide({.target = uri,
                         .kind = redirected_ ? NavigationKind::redirect : main_load_,
                         .current = current,
                         .redirected_from = main_load_});
}

NavigationVerdict NavigationTracker::answered(std::string_view uri, int status,
                                              std::string_view current) const {
  // A redirect answer that reaches the page is one the engine would not
  // follow, to a scheme not the web's: it would show an empty page, or the
  // engine's own error page, in place of the window's.
  if (status >= 300 && status < 400) {
    return NavigationVerdict::refuse;
  }
  return main_frame_verdict(uri, current);
}

// A document no navigation rule could stop before it (one made by a page,
// or a redirect to a scheme that is not the web's) is stopped as soon as it
// shows; one that committed all the same is left the way it came, which the
// history rule lets through since it has no origin.
PageRepair NavigationTracker::showing(std::string_view uri, bool committed) const {
  if (uri.empty() || policy_.allows(uri) || web_address(uri)) {
    return PageRepair::none;
  }
  return committed ? PageRepair::go_back : PageRepair::stop_loading;
}

FailureAnswer NavigationTracker::failed(const FailedLoad& load) const {
  // A redirect to a scheme the engine does not follow commits the
  // redirect's own empty answer, then fails with an error page of the
  // engine's: neither is shown, and the window goes back to its page.
  if (!web_address(load.uri) && !policy_.allows(load.uri)) {
    return {.handled = true,
            .verdict = NavigationVerdict::refuse,
            .repair = load.committed ? PageRepair::go_back : PageRepair::none};
  }
  if (!web_address(load.uri) || load.cancelled) {
    return {};
  }
  // A load towards another site that failed before any answer (an unknown
  // host, no network) would show the engine's error page in place of the
  // window's own: the address goes to the system instead, and the window
  // keeps its page.
  auto verdict = main_frame_verdict(load.uri, load.current);
  return {.handled = verdict != NavigationVerdict::carry_out, .verdict = verdict};
}

}  // namespace bramil::host
