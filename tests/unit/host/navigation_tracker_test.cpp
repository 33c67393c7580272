// A window's navigations told in the order an engine that does not always
// name the frame tells them: asked about, started, redirected, answered,
// shown, failed.
#include "host/navigation_tracker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "navigation_cases.hpp"

namespace bramil::host {
namespace {

using namespace navigation_cases;
using enum NavigationVerdict;
using enum NavigationKind;

constexpr std::string_view elsewhere = "http://127.0.0.1:8766/redirigee";

constexpr NavigationStep step_of(NavigationVerdict verdict) {
  switch (verdict) {
    case carry_out:
      return NavigationStep::go;
    case refuse:
      return NavigationStep::refuse;
    case open_outside:
      return NavigationStep::open_outside;
  }
  return NavigationStep::refuse;
}

// A navigation of the main frame and the verdict it is carried out as.
struct Judged {
  NavigationKind kind;
  std::string_view target;
  NavigationVerdict verdict;
};

// What a redirect elsewhere comes to, after a load started as `started_as`.
struct Redirected {
  NavigationKind started_as;
  NavigationVerdict verdict;
};
constexpr Redirected redirects_elsewhere[] = {
    {link, open_outside}, {form, refuse}, {other, refuse}};

// A window whose load, started as `started_as` within the companion, the
// companion redirects elsewhere, the guard standing.
NavigationTracker redirected_elsewhere(NavigationKind started_as) {
  auto tracker = sent_window<NavigationTracker>();
  tracker.guard(MainFrameGuard::standing);
  EXPECT_EQ(tracker.asked({.target = "http://127.0.0.1:8765/ailleurs", .kind = started_as}),
            NavigationStep::go);
  tracker.main_frame_load(MainFrameLoad::started);
  // The redirect's own question changes nothing of what the load started as.
  EXPECT_EQ(tracker.asked({.target = elsewhere, .kind = redirect, .current = companion}),
            NavigationStep::go);
  return tracker;
}

TEST(NavigationTracker, judges_the_main_frame_s_navigations_at_once_and_lets_frames_go) {
  const Judged cases[] = {
      {link, "http://example.org/", open_outside},
      {form, "http://example.org/?q=1", open_outside},
      {other, "http://example.org/", open_outside},
      {reload, "http://example.org/", open_outside},
      {redirect, "http://example.org/", refuse},
      {link, "mailto:aide@example.org", open_outside},
      {link, "file:///etc/passwd", refuse},
      {other, "steam://run/1", refuse},
      {history, "http://example.org/", refuse},
      {history, loading_page, refuse},
      {link, loading_page, refuse},
      {link, "http://127.0.0.1:8765/suite", carry_out},
      {history, "http://127.0.0.1:8765/suite", carry_out},
      {redirect, "http://127.0.0.1:8765/connexion", carry_out},
  };
  for (auto guard : {MainFrameGuard::pending, MainFrameGuard::standing, MainFrameGuard::broken}) {
    auto tracker = sent_window<NavigationTracker>();
    tracker.guard(guard);
    for (const auto& row : cases) {
      SCOPED_TRACE(row.target);
      EXPECT_EQ(tracker.asked({.target = row.target,
                               .kind = row.kind,
                               .frame = NavigationFrame::main,
                               .current = companion}),
                step_of(row.verdict));
      for (auto kind : every_kind) {
        EXPECT_EQ(tracker.asked({.target = row.target,
                                 .kind = kind,
                                 .frame = NavigationFrame::other,
                                 .current = companion}),
                  NavigationStep::go);
      }
    }
  }
}

TEST(NavigationTracker, leaves_a_navigation_of_no_told_frame_to_the_main_frame_s_guard) {
  struct Case {
    std::string_view target;
    NavigationVerdict main_frame;
  };
  const Case cases[] = {
      {"http://example.org/", open_outside},
      {"mailto:aide@example.org", open_outside},
      {loading_page, refuse},
      {"ms-settings:privacy", refuse},
      {"http://127.0.0.1:8765/suite", carry_out},
  };
  for (const auto& row : cases) {
    for (auto kind : {link, form, reload, other}) {
      SCOPED_TRACE(testing::Message() << row.target << " as kind " << static_cast<int>(kind));
      auto tracker = sent_window<NavigationTracker>();
      bool main_frame_goes = row.main_frame == carry_out;
      auto asked = [&] {
        return tracker.asked({.target = row.target, .kind = kind, .current = companion});
      };
      EXPECT_EQ(asked(), main_frame_goes ? NavigationStep::go : NavigationStep::wait);
      tracker.guard(MainFrameGuard::standing);
      EXPECT_EQ(asked(), NavigationStep::go);
      // Without a guard, a frame's navigation is judged as the main frame's.
      tracker.guard(MainFrameGuard::broken);
      EXPECT_EQ(asked(), step_of(row.main_frame));
    }
  }
  // Documents made by a page are what frames are made of; the main frame's
  // are stopped as they show.
  auto tracker = sent_window<NavigationTracker>();
  for (std::string_view made : {"about:blank", "data:text/html,<p>"}) {
    EXPECT_EQ(tracker.asked({.target = made, .kind = link, .frame = NavigationFrame::main}),
              NavigationStep::go);
  }
  EXPECT_EQ(tracker.asked({.target = "http://exa mple.org/", .kind = link}),
            NavigationStep::refuse);
}

TEST(NavigationTracker, what_the_guard_stops_in_the_main_frame_is_carried_out_as_its_verdict) {
  const Judged cases[] = {
      {link, "http://example.org/aide", open_outside},
      {form, "http://example.org/?q=1", open_outside},
      {other, "http://example.org/script", open_outside},
      {other, "mailto:aide@example.org", open_outside},
      {link, loading_page, refuse},
      {other, "steam://run/1", refuse},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.target);
    auto tracker = sent_window<NavigationTracker>();
    tracker.guard(MainFrameGuard::standing);
    ASSERT_EQ(tracker.asked({.target = row.target, .kind = row.kind, .current = companion}),
              NavigationStep::go);
    tracker.main_frame_load(MainFrameLoad::started);
    auto answer =
        tracker.failed({.uri = row.target, .current = companion, .stopped_by_rule = true});
    EXPECT_TRUE(answer.handled);
    EXPECT_EQ(answer.verdict, row.verdict);
    EXPECT_EQ(answer.address, row.target);
    EXPECT_EQ(answer.repair, PageRepair::none);
  }
}

TEST(NavigationTracker, a_redirect_the_guard_stops_is_judged_at_its_target) {
  for (const auto& [started_as, verdict] : redirects_elsewhere) {
    auto tracker = redirected_elsewhere(started_as);
    // It fails under the load's first address, which the window may show.
    FailedLoad stopped{
        .uri = "http://127.0.0.1:8765/ailleurs", .current = companion, .stopped_by_rule = true};
    auto answer = tracker.failed(stopped);
    EXPECT_TRUE(answer.handled);
    EXPECT_EQ(answer.verdict, verdict);
    EXPECT_EQ(answer.address, elsewhere);
    // The companion failing to answer is no redirect's.
    EXPECT_FALSE(
        tracker.failed({.uri = "http://127.0.0.1:8765/ailleurs", .current = companion}).handled);
    // Nor is a later load's failure.
    tracker.main_frame_load(MainFrameLoad::started);
    EXPECT_FALSE(tracker.failed(stopped).handled);
  }
}

TEST(NavigationTracker, a_redirect_elsewhere_opens_outside_after_a_link_and_nowhere_otherwise) {
  for (const auto& [started_as, verdict] : redirects_elsewhere) {
    auto tracker = redirected_elsewhere(started_as);
    tracker.main_frame_load(MainFrameLoad::redirected);
    EXPECT_EQ(tracker.answered(elsewhere, 200, companion), verdict);
    auto failure = tracker.failed({.uri = elsewhere, .current = companion});
    EXPECT_TRUE(failure.handled);
    EXPECT_EQ(failure.verdict, verdict);
    EXPECT_EQ(tracker.answered("http://127.0.0.1:8765/connexion", 200, companion), carry_out);
  }
}

TEST(NavigationTracker, a_load_is_of_the_kind_asked_last_before_it_started) {
  auto tracker = sent_window<NavigationTracker>();
  ASSERT_EQ(tracker.asked({.target = "http://127.0.0.1:8765/a", .kind = link}), NavigationStep::go);
  tracker.main_frame_load(MainFrameLoad::started);
  ASSERT_EQ(tracker.asked({.target = "http://127.0.0.1:8765/b", .kind = other}),
            NavigationStep::go);
  // A frame's step in history starts no main-frame load.
  ASSERT_EQ(tracker.asked({.target = "http://127.0.0.1:8767/cadre",
                           .kind = history,
                           .frame = NavigationFrame::other}),
            NavigationStep::go);
  tracker.main_frame_load(MainFrameLoad::redirected);
  EXPECT_EQ(tracker.answered(elsewhere, 200, companion), open_outside);
  // A new load starts as the last navigation asked, and unredirected.
  tracker.main_frame_load(MainFrameLoad::started);
  EXPECT_EQ(tracker.answered(elsewhere, 200, companion), open_outside);
  tracker.main_frame_load(MainFrameLoad::redirected);
  EXPECT_EQ(tracker.answered(elsewhere, 200, companion), refuse);
}

TEST(NavigationTracker, a_redirect_answer_that_reaches_the_page_is_never_shown) {
  struct Case {
    int status;
    NavigationVerdict verdict;
  };
  const Case cases[] = {{200, carry_out}, {299, carry_out}, {300, refuse},
                        {302, refuse},    {308, refuse},    {399, refuse},
                        {400, carry_out}, {404, carry_out}, {500, carry_out}};
  auto tracker = sent_window<NavigationTracker>();
  tracker.main_frame_load(MainFrameLoad::started);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.status);
    EXPECT_EQ(tracker.answered("http://127.0.0.1:8765/suite", row.status, companion), row.verdict);
  }
}

TEST(NavigationTracker, a_document_off_the_window_s_origins_is_stopped_or_left_once_it_shows) {
  struct Case {
    std::string_view uri;
    PageRepair provisional;
    PageRepair committed;
  };
  using enum PageRepair;
  const Case cases[] = {
      {"", none, none},
      {"http://127.0.0.1:8765/suite", none, none},
      // The web's other origins are judged before they load.
      {"http://example.org/", none, none},
      {"about:blank", stop_loading, go_back},
      {"data:text/html,<p>", stop_loading, go_back},
      {"blob:http://127.0.0.1:8765/1b2c", stop_loading, go_back},
      {loading_page, stop_loading, go_back},
      {"file:///etc/passwd", stop_loading, go_back},
  };
  auto tracker = sent_window<NavigationTracker>();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.uri);
    EXPECT_EQ(tracker.showing(row.uri, false), row.provisional);
    EXPECT_EQ(tracker.showing(row.uri, true), row.committed);
  }
  NavigationTracker opening(loading_page);
  EXPECT_EQ(opening.showing(loading_page, true), none);
}

TEST(NavigationTracker, a_failed_load_shows_no_engine_page_where_the_window_turns_away) {
  struct Case {
    FailedLoad load;
    FailureAnswer answer;
  };
  using enum PageRepair;
  const Case cases[] = {
      // Towards another site: the address leaves, the window keeps its page.
      {{.uri = "http://example.org/"},
       {.handled = true, .verdict = open_outside, .address = "http://example.org/"}},
      {{.uri = "http://example.org/", .cancelled = true}, {}},
      {{.uri = "mailto:aide@example.org"},
       {.handled = true, .verdict = open_outside, .address = "mailto:aide@example.org"}},
      // Off the web: nothing leaves, and a committed answer is left.
      {{.uri = "file:///etc/passwd"},
       {.handled = true, .verdict = refuse, .address = "file:///etc/passwd"}},
      {{.uri = "file:///etc/passwd", .committed = true},
       {.handled = true, .verdict = refuse, .address = "file:///etc/passwd", .repair = go_back}},
      {{.uri = "mailto:aide@example.org", .committed = true, .cancelled = true},
       {.handled = true,
        .verdict = refuse,
        .address = "mailto:aide@example.org",
        .repair = go_back}},
      {{.uri = loading_page, .committed = true},
       {.handled = true,
        .verdict = refuse,
        .address = std::string(loading_page),
        .repair = go_back}},
      // The window's own pages are the engine's to answer for.
      {{.uri = "http://127.0.0.1:8765/suite"}, {}},
      {{.uri = "http://127.0.0.1:8765/suite", .stopped_by_rule = true}, {}},
  };
  auto tracker = sent_window<NavigationTracker>();
  tracker.asked({.target = "http://127.0.0.1:8765/", .kind = link});
  tracker.main_frame_load(MainFrameLoad::started);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.load.uri);
    auto answer = tracker.failed(row.load);
    EXPECT_EQ(answer.handled, row.answer.handled);
    EXPECT_EQ(answer.verdict, row.answer.verdict);
    EXPECT_EQ(answer.address, row.answer.address);
    EXPECT_EQ(answer.repair, row.answer.repair);
  }
  NavigationTracker opening(loading_page);
  EXPECT_FALSE(opening.failed({.uri = loading_page}).handled);
}

}  // namespace
}  // namespace bramil::host
