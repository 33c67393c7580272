// A window's navigations told in the order an engine that does not name
// the frame tells them: asked about, started, redirected, answered, shown,
// failed.
#include "host/navigation_tracker.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace bramil::host {
namespace {

using enum NavigationVerdict;
using enum NavigationKind;

constexpr std::string_view loading_page = "bramil://app/index.html";
constexpr std::string_view companion = "http://127.0.0.1:8765/";
constexpr std::string_view elsewhere = "http://127.0.0.1:8766/redirigee";

NavigationTracker sent_window() {
  NavigationTracker tracker(loading_page);
  tracker.sent_to(companion);
  return tracker;
}

TEST(NavigationTracker, turns_away_at_once_what_only_the_window_asks_for) {
  struct Case {
    NavigationKind kind;
    std::string_view target;
    NavigationVerdict verdict;
  };
  const Case cases[] = {
      {link, "http://example.org/", open_outside},
      {form, "http://example.org/?q=1", open_outside},
      {link, "mailto:aide@example.org", open_outside},
      {link, "file:///etc/passwd", refuse},
      {other, "steam://run/1", refuse},
      {history, "http://example.org/", refuse},
      {history, loading_page, refuse},
      {link, "http://exa mple.org/", refuse},
      {link, "http://127.0.0.1:8765/suite", carry_out},
      {history, "http://127.0.0.1:8765/suite", carry_out},
      // What frames are made of goes on; the main frame's is stopped as it
      // shows.
      {link, "about:blank", carry_out},
      {other, "data:text/html,<p>", carry_out},
  };
  auto tracker = sent_window();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(tracker.asked({.target = row.target, .kind = row.kind, .current = companion}),
              row.verdict);
  }
}

TEST(NavigationTracker, a_web_navigation_of_no_told_frame_runs_until_the_main_frame_answers) {
  struct Case {
    NavigationKind started_as;
    NavigationVerdict answer;
  };
  for (const auto& [started_as, answer] : {Case{other, open_outside}, Case{reload, open_outside}}) {
    auto tracker = sent_window();
    EXPECT_EQ(tracker.asked({.target = "http://example.org/", .kind = started_as}), carry_out);
    tracker.main_frame_load(MainFrameLoad::started);
    EXPECT_EQ(tracker.answered("http://example.org/", 200, companion), answer);
    EXPECT_EQ(tracker.answered("http://127.0.0.1:8765/", 200, companion), carry_out);
  }
}

TEST(NavigationTracker, a_redirect_elsewhere_opens_outside_after_a_link_and_nowhere_otherwise) {
  struct Case {
    NavigationKind started_as;
    NavigationVerdict verdict;
  };
  for (const auto& [started_as, verdict] :
       {Case{link, open_outside}, Case{form, refuse}, Case{other, refuse}}) {
    auto tracker = sent_window();
    EXPECT_EQ(tracker.asked({.target = "http://127.0.0.1:8765/ailleurs", .kind = started_as}),
              carry_out);
    tracker.main_frame_load(MainFrameLoad::started);
    // The redirect's own question changes nothing of what the load
    // started as.
    EXPECT_EQ(tracker.asked({.target = elsewhere, .kind = redirect, .current = companion}),
              carry_out);
    tracker.main_frame_load(MainFrameLoad::redirected);
    EXPECT_EQ(tracker.answered(elsewhere, 200, companion), verdict);
    auto failure = tracker.failed({.uri = elsewhere, .current = companion});
    EXPECT_TRUE(failure.handled);
    EXPECT_EQ(failure.verdict, verdict);
    EXPECT_EQ(tracker.answered("http://127.0.0.1:8765/connexion", 200, companion), carry_out);
  }
}

TEST(NavigationTracker, a_load_is_of_the_kind_asked_last_before_it_started) {
  auto tracker = sent_window();
  ASSERT_EQ(tracker.asked({.target = "http://127.0.0.1:8765/a", .kind = link}), carry_out);
  tracker.main_frame_load(MainFrameLoad::started);
  ASSERT_EQ(tracker.asked({.target = "http://127.0.0.1:8765/b", .kind = other}), carry_out);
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
  auto tracker = sent_window();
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
  auto tracker = sent_window();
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
      {{.uri = "http://example.org/"}, {.handled = true, .verdict = open_outside}},
      {{.uri = "http://example.org/", .cancelled = true}, {}},
      // Off the web: nothing leaves, and a committed answer is left.
      {{.uri = "file:///etc/passwd"}, {.handled = true, .verdict = refuse}},
      {{.uri = "file:///etc/passwd", .committed = true},
       {.handled = true, .verdict = refuse, .repair = go_back}},
      {{.uri = loading_page, .committed = true},
       {.handled = true, .verdict = refuse, .repair = go_back}},
      // The window's own pages are the engine's to answer for.
      {{.uri = "http://127.0.0.1:8765/suite"}, {}},
  };
  auto tracker = sent_window();
  tracker.asked({.target = "http://127.0.0.1:8765/", .kind = link});
  tracker.main_frame_load(MainFrameLoad::started);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.load.uri);
    auto answer = tracker.failed(row.load);
    EXPECT_EQ(answer.handled, row.answer.handled);
    EXPECT_EQ(answer.verdict, row.answer.verdict);
    EXPECT_EQ(answer.repair, row.answer.repair);
  }
  NavigationTracker opening(loading_page);
  EXPECT_FALSE(opening.failed({.uri = loading_page}).handled);
}

}  // namespace
}  // namespace bramil::host
