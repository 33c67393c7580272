#include "host/navigation_tracker.hpp"

namespace bramil::host {

namespace {

NavigationStep step_of(NavigationVerdict verdict) {
  switch (verdict) {
    case NavigationVerdict::carry_out:
      return NavigationStep::go;
    case NavigationVerdict::refuse:
      return NavigationStep::refuse;
    case NavigationVerdict::open_outside:
      return NavigationStep::open_outside;
  }
  return NavigationStep::refuse;
}

}  // namespace

NavigationStep NavigationTracker::asked(const AskedNavigation& navigation) {
  auto url = Url::parse_absolute(navigation.target);
  if (!url) {
    return NavigationStep::refuse;
  }
  // Frames are made of these as often as not; the main frame's are
  // stopped as they show (see `showing`).
  if (page_made(*url) || navigation.frame == NavigationFrame::other) {
    return NavigationStep::go;
  }
  if (navigation.kind == NavigationKind::redirect) {
    redirect_target_ = *url;
  } else {
    last_asked_ = navigation.kind;
  }
  auto verdict = policy_.decide({.target = *url,
                                 .kind = navigation.kind,
                                 .current = navigation.current,
                                 .redirected_from = main_load_});
  if (verdict == NavigationVerdict::carry_out || navigation.frame == NavigationFrame::main) {
    return step_of(verdict);
  }
  switch (guard_) {
    case MainFrameGuard::standing:
      return NavigationStep::go;
    case MainFrameGuard::pending:
      return NavigationStep::wait;
    case MainFrameGuard::broken:
      // Judged as the main frame's: a frame's navigation elsewhere is then
      // turned away too, and nothing is fetched that the window would not
      // show.
      return step_of(verdict);
  }
  return NavigationStep::refuse;
}

void NavigationTracker::main_frame_load(MainFrameLoad event) {
  switch (event) {
    case MainFrameLoad::started:
      main_load_ = last_asked_;
      redirected_ = false;
      redirect_target_.reset();
      break;
    case MainFrameLoad::redirected:
      redirected_ = true;
      break;
    case MainFrameLoad::committed:
      break;
  }
}

NavigationVerdict NavigationTracker::main_frame_verdict(const Url& url,
                                                        std::string_view current) const {
  return policy_.decide({.target = url,
                         .kind = redirected_ ? NavigationKind::redirect : main_load_,
                         .current = current,
                         .redirected_from = main_load_});
}

NavigationVerdict NavigationTracker::answered(std::string_view uri, int status,
                                              std::string_view current) const {
  // A redirect answer that reaches the page is one the engine would not
  // follow, to a scheme not the web's: it would show an empty page, or the
  // engine's own error page, in place of the window's.
  auto url = Url::parse_absolute(uri);
  if (!url || (status >= 300 && status < 400)) {
    return NavigationVerdict::refuse;
  }
  return main_frame_verdict(*url, current);
}

// A document no navigation rule could stop before it (one made by a page,
// or a redirect to a scheme that is not the web's) is stopped as soon as it
// shows; one that committed all the same is left the way it came, which the
// history rule lets through since it has no origin.
PageRepair NavigationTracker::showing(std::string_view uri, bool committed) const {
  if (uri.empty()) {
    return PageRepair::none;
  }
  if (auto url = Url::parse_absolute(uri); url && (url->web() || policy_.allows(*url))) {
    return PageRepair::none;
  }
  return committed ? PageRepair::go_back : PageRepair::stop_loading;
}

FailureAnswer NavigationTracker::failed(const FailedLoad& load) const {
  std::string_view address = load.uri;
  auto url = Url::parse_absolute(address);
  bool redirected = redirected_;
  if (load.stopped_by_rule && redirect_target_ && url && policy_.allows(*url)) {
    url = redirect_target_;
    address = url->text;
    redirected = true;
  }
  auto verdict = url ? policy_.decide({.target = *url,
                                       .kind = redirected ? NavigationKind::redirect : main_load_,
                                       .current = load.current,
                                       .redirected_from = main_load_})
                     : NavigationVerdict::refuse;
  // The window's own pages are the engine's to answer for, and a web load
  // the engine cancelled itself has nothing to answer.
  if (verdict == NavigationVerdict::carry_out || (load.cancelled && url && url->web())) {
    return {};
  }
  // What the window does not show leaves no engine page in its place; a
  // redirect to a scheme the engine does not follow has committed its own
  // empty answer, and is left the way it came.
  return {.handled = true,
          .verdict = load.cancelled ? NavigationVerdict::refuse : verdict,
          .address = std::string(address),
          .repair = load.committed ? PageRepair::go_back : PageRepair::none};
}

}  // namespace bramil::host
