// What a window's navigations come to over their life, for an engine that
// asks about a navigation before it starts but says more of it only later:
// which frame it is for, whether the server sent it elsewhere, what the
// main frame ended up showing. Portable: the engine's adapter tells the
// tracker what happens, in the engine's order, and carries out its answers;
// the rule itself is the window's `NavigationPolicy`.
#pragma once

#include <string_view>

#include "host/navigation_policy.hpp"

namespace bramil::host {

// A navigation as the engine asks about it, before it starts.
struct AskedNavigation {
  std::string_view target{};
  // As the engine tells it; `redirect` for a server's redirect of a load
  // under way.
  NavigationKind kind = NavigationKind::other;
  // What the main frame shows as the navigation is asked about.
  std::string_view current{};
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
};

struct FailureAnswer {
  // The engine shows no error page of its own.
  bool handled = false;
  // open_outside: the failed address goes to the system's handler.
  NavigationVerdict verdict = NavigationVerdict::carry_out;
  PageRepair repair = PageRepair::none;
};

class NavigationTracker {
 public:
  // The window opens on the embedded page at `private_address`.
  explicit NavigationTracker(std::string_view private_address) : policy_(private_address) {}

  // The application sends the window to `url`.
  void sent_to(std::string_view url) { policy_.sent_to(url); }

  [[nodiscard]] const NavigationPolicy& policy() const { return policy_; }

  // The engine asks whether a navigation may start. carry_out lets it
  // start; anything else turns it away before any request is made.
  NavigationVerdict asked(const AskedNavigation& navigation);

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
  [[nodiscard]] NavigationVerdict main_frame_verdict(std::string_view uri,
                                                     std::string_view current) const;

  NavigationPolicy policy_;
  // The kind of the last navigation asked about that was not a redirect:
  // the engine starts a main-frame load right after asking about it.
  NavigationKind last_asked_ = NavigationKind::other;
  // The kind the main frame's load under way started as.
  NavigationKind main_load_ = NavigationKind::other;
  bool redirected_ = false;
};

}  // namespace bramil::host
