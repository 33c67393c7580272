// What a window's navigations come to over their life, for an engine that
// asks about a navigation before it starts but says more of it only later:
// which frame it is for, whether the server sent it elsewhere, what the
// main frame ended up showing. Portable: the engine's adapter tells the
// tracker what happens, in the engine's order, and carries out its answers;
// the rule itself is the window's `NavigationPolicy`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/navigation_policy.hpp"

namespace bramil::host {

// Which frame a navigation is for, as far as the engine says.
enum class NavigationFrame { main, other, untold };

// A navigation as the engine asks about it, before it starts.
struct AskedNavigation {
  std::string_view target{};
  // As the engine tells it; `redirect` for a server's redirect of a load
  // under way.
  NavigationKind kind = NavigationKind::other;
  NavigationFrame frame = NavigationFrame::untold;
  // What the main frame shows as the navigation is asked about.
  std::string_view current{};
};

// What the engine is to do with a navigation it asked about.
enum class NavigationStep {
  go,
  // Held until the main frame's guard stands, or cannot, then asked about
  // again.
  wait,
  refuse,
  open_outside,  // refused, and the address goes to the system's handler
};

// A rule of the engine's own that knows what the engine does not tell when
// it asks: it stops a main-frame document off the window's origins before
// any request is made for it, and leaves frames alone. What it stopped
// comes back as a failed main-frame load.
enum class MainFrameGuard {
  pending,  // being put up for the window's origins of now
  standing,
  broken,  // the engine could not put it up
};

// What the main frame's load does once it has started.
enum class MainFrameLoad { started, redirected, committed };

// What the adapter does to a main frame that shows what it may not.
enum class PageRepair {
  none,
  stop_loading,  // the load is still provisional: it is stopped
  go_back,       // it has committed: the window goes back, where it can
};

// A main-frame load that failed, and what becomes of it.
struct FailedLoad {
  std::string_view uri{};
  std::string_view current{};
  bool committed = false;
  // Cancelled by the engine itself (a new navigation, a stop, a policy
  // change): no load of the window's to answer for.
  bool cancelled = false;
  // Stopped by a rule of the engine's before any request, the main frame's
  // guard among them.
  bool stopped_by_rule = false;
};

struct FailureAnswer {
  // The engine shows no error page of its own.
  bool handled = false;
  // open_outside: `address` goes to the system's handler.
  NavigationVerdict verdict = NavigationVerdict::carry_out;
  std::string address{};
  PageRepair repair = PageRepair::none;
};

class NavigationTracker {
 public:
  // The window opens on the embedded page at `private_address`.
  explicit NavigationTracker(std::string_view private_address) : policy_(private_address) {}
  // A window that keeps to `policy`, such as its opener's.
  explicit NavigationTracker(NavigationPolicy policy) : policy_(std::move(policy)) {}

  // The application sends the window to `url`.
  void sent_to(const Url& url) { policy_.sent_to(url); }

  [[nodiscard]] const NavigationPolicy& policy() const { return policy_; }

  // The engine asks whether a navigation may start; what does not go is
  // turned away before any request is made for it. Where the engine does
  // not tell the frame, only the main frame's guard can tell a frame's
  // navigation, which goes wherever it is sent, from the main frame's.
  NavigationStep asked(const AskedNavigation& navigation);

  void guard(MainFrameGuard state) { guard_ = state; }

  void main_frame_load(MainFrameLoad event);

  // The main frame's answer, its redirects followed, before the engine
  // shows it: carry_out lets it through.
  [[nodiscard]] NavigationVerdict answered(std::string_view uri, int status,
                                           std::string_view current) const;

  // What the main frame shows while its load is under way (`committed`
  // false) or once it has committed.
  [[nodiscard]] PageRepair showing(std::string_view uri, bool committed) const;

  [[nodiscard]] FailureAnswer failed(const FailedLoad& load) const;

  // A page asking for a new window.
  [[nodiscard]] NavigationVerdict new_window(std::string_view url) const {
    return policy_.new_window(url);
  }

 private:
  [[nodiscard]] NavigationVerdict main_frame_verdict(const Url& url,
                                                     std::string_view current) const;

  NavigationPolicy policy_;
  // The kind of the last navigation asked about that was not a redirect:
  // the engine starts a main-frame load right after asking about it.
  NavigationKind last_asked_ = NavigationKind::other;
  // The kind the main frame's load under way started as.
  NavigationKind main_load_ = NavigationKind::other;
  bool redirected_ = false;
  // The last redirect asked about since the main frame's load started: a
  // redirect the guard stops fails under the load's first address.
  std::optional<Url> redirect_target_;
  MainFrameGuard guard_ = MainFrameGuard::pending;
};

}  // namespace bramil::host
