#include "host/restoration.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace bramil::host {

// Found by the test framework beside the type, for readable failures.
void PrintTo(const Restoration::Step& step, std::ostream* out);
void PrintTo(const Restoration::Step& step, std::ostream* out) {
  *out << "{" << static_cast<int>(step.kind) << ", \"" << step.text << "\"}";
}

namespace {

using std::chrono::seconds;
using Kind = Restoration::Step::Kind;
using State = Restoration::State;
using Steps = Restoration::Steps;

class TestClock final : public os::Clock {
 public:
  time_point now() override { return time_point{} + elapsed; }
  void sleep_for(std::chrono::milliseconds duration) override { elapsed += duration; }

  std::chrono::milliseconds elapsed{0};
};

constexpr const char* loading_page = "bramil://app/index.html";
constexpr const char* failure_mark = "document.body.classList.add('echec')";
constexpr const char* companion = "http://127.0.0.1:8765/";
constexpr const char* sub_page = "http://127.0.0.1:8765/suite?x=1";

Url at(std::string_view text) { return Url::parse_absolute(text).value_or(Url{}); }

Restoration::Step navigate(std::string text) {
  auto address = at(text);
  return {Kind::navigate, std::move(text), std::move(address)};
}
Restoration::Step replace(std::string text) {
  auto address = at(text);
  return {Kind::replace, std::move(text), std::move(address)};
}
Restoration::Step watch_replace() { return {Kind::watch_replace, {}}; }
// The hand-over from the window's own page, which it replaces.
Steps hand_over(std::string text) { return {replace(text), watch_replace()}; }
Restoration::Step load(std::string text) { return {Kind::load, std::move(text)}; }
Restoration::Step evaluate(std::string text) { return {Kind::evaluate, std::move(text)}; }
Restoration::Step show_failure() { return {Kind::show_failure, loading_page, at(loading_page)}; }
Restoration::Step make_engine() { return {Kind::make_engine, {}}; }
Restoration::Step say_without_engine() { return {Kind::say_without_engine, {}}; }
Restoration::Step watch_hang() { return {Kind::watch_hang, {}}; }
Restoration::Step end_page_process() { return {Kind::end_page_process, {}}; }

class RestorationTest : public ::testing::Test {
 protected:
  // The window handed over to the companion, whose page has loaded.
  void on_the_companion() {
    ASSERT_EQ(restoration.navigate(at(companion)), hand_over(companion));
    ASSERT_EQ(restoration.replace_answered(true), Steps{});
    ASSERT_EQ(restoration.page_loaded(companion), Steps{});
  }
  // Deaths until the budget is spent, each page back before the next.
  void spend_the_budget() {
    for (int death = 0; death < Restoration::budget; ++death) {
      ASSERT_EQ(restoration.page_process_ended().size(), 1U);
      (void)restoration.page_loaded(restoration.shown());
    }
  }

  TestClock clock;
  Restoration restoration{clock, at(loading_page), failure_mark};
};

TEST_F(RestorationTest, keeps_the_last_address_and_the_scripts_evaluated_there_in_order) {
  EXPECT_EQ(restoration.address(), loading_page);
  EXPECT_EQ(restoration.evaluate("premier()"), Steps{evaluate("premier()")});
  EXPECT_EQ(restoration.evaluate("second()"), Steps{evaluate("second()")});
  EXPECT_EQ(restoration.scripts(), (std::vector<std::string>{"premier()", "second()"}));

  EXPECT_EQ(restoration.navigate(at(companion)), hand_over(companion));
  EXPECT_EQ(restoration.address(), companion);
  EXPECT_TRUE(restoration.scripts().empty());
  EXPECT_EQ(restoration.evaluate("troisieme()"), Steps{evaluate("troisieme()")});
  EXPECT_EQ(restoration.scripts(), (std::vector<std::string>{"troisieme()"}));
  EXPECT_EQ(restoration.state(), State::showing);
}

TEST_F(RestorationTest, a_dead_page_process_brings_back_the_page_shown_then_its_scripts) {
  on_the_companion();
  EXPECT_EQ(restoration.page_loaded(sub_page), Steps{});
  restoration.page_moved("http://127.0.0.1:8765/suite#plus-bas");
  EXPECT_EQ(restoration.evaluate("a()"), Steps{evaluate("a()")});

  EXPECT_EQ(restoration.page_process_ended(), Steps{load("http://127.0.0.1:8765/suite#plus-bas")});
  EXPECT_EQ(restoration.state(), State::restoring);
  EXPECT_EQ(restoration.page_loaded("http://127.0.0.1:8765/suite#plus-bas"),
            Steps{evaluate("a()")});
  EXPECT_EQ(restoration.state(), State::showing);
  EXPECT_EQ(restoration.scripts(), std::vector<std::string>{"a()"});
}

// Only the application's origin is a page to bring back: whatever else the
// main frame showed, the window comes back to the last page of it.
TEST_F(RestorationTest, pages_of_other_origins_are_never_brought_back) {
  on_the_companion();
  for (const char* elsewhere :
       {"http://127.0.0.1:8766/", "https://127.0.0.1:8765/", "about:blank", "data:text/html,x"}) {
    SCOPED_TRACE(elsewhere);
    EXPECT_EQ(restoration.page_loaded(elsewhere), Steps{});
    restoration.page_moved(elsewhere);
    EXPECT_EQ(restoration.shown(), companion);
  }
  EXPECT_EQ(restoration.page_process_ended(), Steps{load(companion)});
}

// A window a page opened is loaded by the engine, not asked for: its page
// of the application's origin comes back, and past the budget it says so
// where the application's window would.
TEST_F(RestorationTest, a_window_a_page_opened_brings_back_its_own_page) {
  restoration.opened_at(at(companion));
  EXPECT_EQ(restoration.page_loaded(sub_page), Steps{});
  for (int death = 0; death < Restoration::budget; ++death) {
    EXPECT_EQ(restoration.page_process_ended(), Steps{load(sub_page)});
    EXPECT_EQ(restoration.page_loaded(sub_page), Steps{});
  }
  EXPECT_EQ(restoration.page_process_ended(), Steps{show_failure()});
}

TEST_F(RestorationTest, requests_asked_while_the_page_comes_back_wait_for_it_and_keep_their_order) {
  EXPECT_EQ(restoration.evaluate("avant()"), Steps{evaluate("avant()")});
  EXPECT_EQ(restoration.page_process_ended(), Steps{load(loading_page)});
  EXPECT_EQ(restoration.evaluate("pendant()"), Steps{});
  EXPECT_EQ(restoration.navigate(at(companion)), Steps{});
  EXPECT_EQ(restoration.evaluate("apres()"), Steps{});
  // A death of the page that is coming back brings it back again.
  EXPECT_EQ(restoration.page_process_ended(), Steps{load(loading_page)});
  EXPECT_EQ(restoration.state(), State::restoring);

  EXPECT_EQ(restoration.page_loaded(loading_page),
            (Steps{evaluate("avant()"), evaluate("pendant()"), replace(companion), watch_replace(),
                   evaluate("apres()")}));
  EXPECT_EQ(restoration.address(), companion);
  EXPECT_EQ(restoration.scripts(), std::vector<std::string>{"apres()"});
  EXPECT_EQ(restoration.state(), State::showing);
}

// At each second of test time, whether a death brings the page back or the
// failure page: never more than three times in any sixty seconds. After a
// failure the application sends the window on again.
TEST_F(RestorationTest, brings_the_page_back_at_most_three_times_in_any_minute) {
  struct Death {
    int at_second;
    bool restored;
  };
  const Death deaths[] = {
      {0, true},   {1, true},    {2, true},    {3, false},  {59, false}, {60, true},
      {61, true},  {61, false},  {62, true},   {62, false}, {200, true}, {200, true},
      {200, true}, {200, false}, {259, false}, {260, true},
  };
  on_the_companion();
  for (const auto& death : deaths) {
    SCOPED_TRACE(death.at_second);
    clock.elapsed = seconds(death.at_second);
    if (death.restored) {
      EXPECT_EQ(restoration.page_process_ended(), Steps{load(companion)});
      EXPECT_EQ(restoration.page_loaded(companion), Steps{});
    } else {
      EXPECT_EQ(restoration.page_process_ended(), Steps{show_failure()});
      EXPECT_EQ(restoration.page_loaded(loading_page), Steps{evaluate(failure_mark)});
      on_the_companion();
    }
  }
}

TEST_F(RestorationTest, a_spent_budget_shows_the_failure_page_marked_and_requests_follow_it) {
  on_the_companion();
  spend_the_budget();
  EXPECT_EQ(restoration.page_process_ended(), Steps{show_failure()});
  EXPECT_EQ(restoration.state(), State::failing);
  EXPECT_EQ(restoration.evaluate("tard()"), Steps{});
  EXPECT_EQ(restoration.page_loaded(loading_page),
            (Steps{evaluate(failure_mark), evaluate("tard()")}));
  EXPECT_EQ(restoration.state(), State::failed);

  // Dead again with nothing left to spend, it stays as it is; once the
  // minute has passed, the failure page comes back marked.
  EXPECT_EQ(restoration.page_process_ended(), Steps{});
  EXPECT_EQ(restoration.state(), State::failed);
  clock.elapsed = seconds(60);
  EXPECT_EQ(restoration.page_process_ended(), Steps{show_failure()});
  EXPECT_EQ(restoration.page_loaded(loading_page), Steps{evaluate(failure_mark)});

  // The application may still send the window on, and the failure page's
  // scripts are not the companion's.
  EXPECT_EQ(restoration.evaluate("sur_echec()"), Steps{evaluate("sur_echec()")});
  EXPECT_EQ(restoration.navigate(at(sub_page)), hand_over(sub_page));
  EXPECT_EQ(restoration.state(), State::showing);
  EXPECT_TRUE(restoration.scripts().empty());
}

TEST_F(RestorationTest, a_window_without_a_failure_script_shows_its_page_as_it_opens) {
  Restoration bare(clock, at(loading_page), "");
  for (int death = 0; death < Restoration::budget; ++death) {
    (void)bare.page_process_ended();
  }
  EXPECT_EQ(bare.page_process_ended(), Steps{show_failure()});
  EXPECT_EQ(bare.page_loaded(loading_page), Steps{});
  EXPECT_EQ(bare.state(), State::failed);
}

// What a failed load leaves the window on: the last page of the
// application's that loaded, else the one it sent the window to; that
// failing too, the failure page, which nothing turns away from.
TEST_F(RestorationTest, a_failed_load_goes_back_to_the_last_page_loaded_then_to_the_failure_page) {
  on_the_companion();
  EXPECT_EQ(restoration.page_loaded(sub_page), Steps{});
  EXPECT_EQ(restoration.evaluate("a()"), Steps{evaluate("a()")});
  EXPECT_EQ(restoration.load_failed(), Steps{load(sub_page)});
  EXPECT_EQ(restoration.state(), State::restoring);
  EXPECT_EQ(restoration.evaluate("b()"), Steps{});
  EXPECT_EQ(restoration.page_loaded(sub_page), (Steps{evaluate("a()"), evaluate("b()")}));

  // The service gone: the page loaded last fails as well.
  EXPECT_EQ(restoration.load_failed(), Steps{load(sub_page)});
  EXPECT_EQ(restoration.load_failed(), Steps{show_failure()});
  EXPECT_EQ(restoration.state(), State::failing);
  EXPECT_EQ(restoration.page_loaded(loading_page), Steps{evaluate(failure_mark)});
  EXPECT_EQ(restoration.load_failed(), Steps{});
  EXPECT_EQ(restoration.state(), State::failed);
}

TEST_F(RestorationTest, a_hand_over_that_fails_is_tried_once_more_then_the_failure_shows) {
  EXPECT_EQ(restoration.navigate(at(companion)), hand_over(companion));
  EXPECT_EQ(restoration.replace_answered(true), Steps{});
  EXPECT_EQ(restoration.load_failed(), Steps{load(companion)});
  EXPECT_EQ(restoration.load_failed(), Steps{show_failure()});
  // Even the built-in page failing leaves nothing waiting.
  EXPECT_EQ(restoration.evaluate("tard()"), Steps{});
  EXPECT_EQ(restoration.load_failed(), Steps{evaluate("tard()")});
  EXPECT_EQ(restoration.state(), State::failed);
}

// Failed loads and deaths draw on the one budget, so that neither a page
// that fails again and again nor one whose process dies loops for ever.
TEST_F(RestorationTest, failed_loads_draw_on_the_budget_of_deaths) {
  on_the_companion();
  EXPECT_EQ(restoration.page_process_ended(), Steps{load(companion)});
  EXPECT_EQ(restoration.page_loaded(companion), Steps{});
  for (int failure = 1; failure < Restoration::budget; ++failure) {
    EXPECT_EQ(restoration.load_failed(), Steps{load(companion)});
    EXPECT_EQ(restoration.page_loaded(companion), Steps{});
  }
  EXPECT_EQ(restoration.load_failed(), Steps{show_failure()});
  clock.elapsed = seconds(60);
  EXPECT_EQ(restoration.page_loaded(loading_page), Steps{evaluate(failure_mark)});
  EXPECT_EQ(restoration.navigate(at(companion)), hand_over(companion));
  EXPECT_EQ(restoration.load_failed(), Steps{load(companion)});
}

// A page the engine finds unresponsive has its process ended once it has
// stayed so for the patience, then comes back as after a crash; one that
// answers again in time is left alone.
TEST_F(RestorationTest, a_page_hung_past_the_patience_is_ended_and_brought_back) {
  on_the_companion();
  EXPECT_EQ(restoration.page_unresponsive(), Steps{watch_hang()});
  EXPECT_EQ(restoration.page_unresponsive(), Steps{});
  clock.elapsed = Restoration::hang_patience;
  EXPECT_EQ(restoration.hang_check(), Steps{end_page_process()});
  EXPECT_EQ(restoration.page_process_ended(), Steps{load(companion)});
  EXPECT_EQ(restoration.page_loaded(companion), Steps{});
  EXPECT_EQ(restoration.state(), State::showing);

  // Answering again before the check: nothing is ended.
  EXPECT_EQ(restoration.page_unresponsive(), Steps{watch_hang()});
  restoration.page_responsive();
  clock.elapsed += Restoration::hang_patience;
  EXPECT_EQ(restoration.hang_check(), Steps{});

  // Hung, answering, then hung again just before the check: watched anew
  // from the second time on, with one check at a time.
  EXPECT_EQ(restoration.page_unresponsive(), Steps{watch_hang()});
  restoration.page_responsive();
  clock.elapsed += Restoration::hang_patience - seconds(1);
  EXPECT_EQ(restoration.page_unresponsive(), Steps{});
  clock.elapsed += seconds(1);
  EXPECT_EQ(restoration.hang_check(), Steps{watch_hang()});
  clock.elapsed += Restoration::hang_patience - seconds(1);
  EXPECT_EQ(restoration.hang_check(), Steps{end_page_process()});
}

TEST_F(RestorationTest, a_hung_page_past_the_budget_is_ended_for_the_failure_page) {
  on_the_companion();
  spend_the_budget();
  EXPECT_EQ(restoration.page_unresponsive(), Steps{watch_hang()});
  clock.elapsed = Restoration::hang_patience;
  EXPECT_EQ(restoration.hang_check(), Steps{end_page_process()});
  EXPECT_EQ(restoration.page_process_ended(), Steps{show_failure()});
  // The failure page itself hanging is ended as well.
  EXPECT_EQ(restoration.page_unresponsive(), Steps{watch_hang()});
  clock.elapsed += Restoration::hang_patience;
  EXPECT_EQ(restoration.hang_check(), Steps{end_page_process()});
}

// At the end the page's process goes whatever the page does, and its end,
// like anything after, is no failure to mend.
TEST_F(RestorationTest, the_end_ends_the_page_process_and_nothing_is_mended_after_it) {
  on_the_companion();
  EXPECT_EQ(restoration.page_unresponsive(), Steps{watch_hang()});
  EXPECT_EQ(restoration.page_process_ended(), Steps{load(companion)});
  EXPECT_EQ(restoration.evaluate("en_attente()"), Steps{});
  EXPECT_EQ(restoration.ending(), Steps{end_page_process()});
  EXPECT_EQ(restoration.state(), State::ended);

  EXPECT_EQ(restoration.ending(), Steps{});
  EXPECT_EQ(restoration.page_process_ended(), Steps{});
  EXPECT_EQ(restoration.page_loaded(companion), Steps{});
  EXPECT_EQ(restoration.load_failed(), Steps{});
  EXPECT_EQ(restoration.page_unresponsive(), Steps{});
  clock.elapsed = Restoration::hang_patience;
  EXPECT_EQ(restoration.hang_check(), Steps{});
  EXPECT_EQ(restoration.navigate(at(sub_page)), Steps{});
  EXPECT_EQ(restoration.evaluate("apres()"), Steps{});
  EXPECT_EQ(restoration.engine_ended(), Steps{});
  EXPECT_EQ(restoration.state(), State::ended);
}

TEST_F(RestorationTest, a_lost_engine_is_made_again_then_the_page_shown_comes_back) {
  on_the_companion();
  EXPECT_EQ(restoration.page_loaded(sub_page), Steps{});
  EXPECT_EQ(restoration.evaluate("a()"), Steps{evaluate("a()")});

  EXPECT_EQ(restoration.engine_ended(), Steps{make_engine()});
  EXPECT_EQ(restoration.state(), State::remaking);
  // The old view's own failures and what is asked meanwhile wait.
  EXPECT_EQ(restoration.page_process_ended(), Steps{});
  EXPECT_EQ(restoration.engine_ended(), Steps{});
  EXPECT_EQ(restoration.load_failed(), Steps{});
  EXPECT_EQ(restoration.evaluate("b()"), Steps{});
  EXPECT_EQ(restoration.page_loaded(sub_page), Steps{});

  EXPECT_EQ(restoration.engine_made(true), Steps{load(sub_page)});
  EXPECT_EQ(restoration.page_loaded(sub_page), (Steps{evaluate("a()"), evaluate("b()")}));
  EXPECT_EQ(restoration.state(), State::showing);
}

TEST_F(RestorationTest, a_lost_engine_past_the_budget_is_made_again_for_the_failure_page) {
  on_the_companion();
  spend_the_budget();
  EXPECT_EQ(restoration.engine_ended(), Steps{make_engine()});
  EXPECT_EQ(restoration.engine_made(true), Steps{show_failure()});
  EXPECT_EQ(restoration.page_loaded(loading_page), Steps{evaluate(failure_mark)});
  // Lost again, with nothing left to spend: no engine is made any more,
  // and the window says it all the same.
  EXPECT_EQ(restoration.engine_ended(), Steps{say_without_engine()});
  EXPECT_EQ(restoration.state(), State::without_engine);
}

// An engine that cannot be made again is tried once more, for the failure
// page only; when that fails too, the window says it without one.
TEST_F(RestorationTest, an_engine_made_in_vain_is_tried_once_more_for_the_failure_page) {
  on_the_companion();
  EXPECT_EQ(restoration.engine_ended(), Steps{make_engine()});
  EXPECT_EQ(restoration.navigate(at(sub_page)), Steps{});
  EXPECT_EQ(restoration.engine_made(false), Steps{make_engine()});
  EXPECT_EQ(restoration.engine_made(true), Steps{show_failure()});
  EXPECT_EQ(restoration.page_loaded(loading_page),
            (Steps{evaluate(failure_mark), replace(sub_page), watch_replace()}));

  // The next loss starts afresh: made in vain twice, the window is left
  // without an engine, and nothing reaches it any more.
  EXPECT_EQ(restoration.engine_ended(), Steps{make_engine()});
  EXPECT_EQ(restoration.evaluate("perdu()"), Steps{});
  EXPECT_EQ(restoration.engine_made(false), Steps{make_engine()});
  EXPECT_EQ(restoration.engine_made(false), Steps{say_without_engine()});
  EXPECT_EQ(restoration.state(), State::without_engine);
  EXPECT_EQ(restoration.navigate(at(companion)), Steps{});
  EXPECT_EQ(restoration.evaluate("rien()"), Steps{});
  EXPECT_EQ(restoration.engine_ended(), Steps{});
  EXPECT_EQ(restoration.engine_made(true), Steps{});
  EXPECT_EQ(restoration.page_process_ended(), Steps{});
  EXPECT_EQ(restoration.load_failed(), Steps{});
  EXPECT_EQ(restoration.page_loaded(loading_page), Steps{});
  EXPECT_EQ(restoration.state(), State::without_engine);
}

// The window leaves its own page for the application's by a navigation
// that takes the page's place in history; from there on, and in a window a
// page opened, the application's navigations are plain ones.
TEST_F(RestorationTest, the_hand_over_replaces_the_window_s_own_page_and_no_other) {
  EXPECT_EQ(restoration.navigate(at(companion)), hand_over(companion));
  EXPECT_EQ(restoration.replace_answered(true), Steps{});
  EXPECT_EQ(restoration.replace_check(), Steps{});
  EXPECT_EQ(restoration.page_loaded(companion), Steps{});
  EXPECT_EQ(restoration.navigate(at(sub_page)), Steps{navigate(sub_page)});
  EXPECT_EQ(restoration.page_loaded(sub_page), Steps{});

  // Sent on twice before the first page has loaded: the second replaces
  // the window's page too, and only one answer counts.
  Restoration twice(clock, at(loading_page), failure_mark);
  EXPECT_EQ(twice.navigate(at(companion)), hand_over(companion));
  EXPECT_EQ(twice.navigate(at(sub_page)), hand_over(sub_page));
  EXPECT_EQ(twice.replace_answered(false), Steps{navigate(sub_page)});
  EXPECT_EQ(twice.replace_answered(false), Steps{});
  EXPECT_EQ(twice.replace_check(), Steps{});

  Restoration opened(clock, at(loading_page), failure_mark);
  opened.opened_at(at(companion));
  EXPECT_EQ(opened.navigate(at(sub_page)), Steps{navigate(sub_page)});
}

// A page that cannot run the navigation, or does not answer in time, is
// sent on all the same, once; whatever it answers later changes nothing.
TEST_F(RestorationTest, a_replacing_navigation_that_cannot_run_is_carried_out_as_any_other) {
  struct Case {
    const char* what;
    bool answers;
  };
  for (const auto& [what, answers] : {Case{"refused", true}, Case{"unanswered", false}}) {
    SCOPED_TRACE(what);
    Restoration window(clock, at(loading_page), failure_mark);
    EXPECT_EQ(window.navigate(at(companion)), hand_over(companion));
    clock.elapsed += Restoration::replace_patience;
    EXPECT_EQ(answers ? window.replace_answered(false) : window.replace_check(),
              Steps{navigate(companion)});
    EXPECT_EQ(window.replace_check(), Steps{});
    EXPECT_EQ(window.replace_answered(true), Steps{});
    EXPECT_EQ(window.replace_answered(false), Steps{});
    EXPECT_EQ(window.page_loaded(companion), Steps{});
    EXPECT_EQ(window.state(), State::showing);
  }
}

// A page that dies, or fails to load, before the replacing navigation has
// run is brought back by the restoration's own load of where the window
// was sent; the navigation that did not run is then not carried out again.
TEST_F(RestorationTest, a_hand_over_from_a_page_that_dies_first_is_left_to_the_restoration) {
  EXPECT_EQ(restoration.navigate(at(companion)), hand_over(companion));
  EXPECT_EQ(restoration.page_process_ended(), Steps{load(companion)});
  EXPECT_EQ(restoration.replace_answered(false), Steps{});
  EXPECT_EQ(restoration.page_loaded(companion), Steps{});
  EXPECT_EQ(restoration.replace_check(), Steps{});

  Restoration hung(clock, at(loading_page), failure_mark);
  EXPECT_EQ(hung.navigate(at(companion)), hand_over(companion));
  EXPECT_EQ(hung.page_unresponsive(), Steps{watch_hang()});
  EXPECT_EQ(hung.replace_check(), Steps{navigate(companion)});
  clock.elapsed += Restoration::hang_patience;
  EXPECT_EQ(hung.hang_check(), Steps{end_page_process()});
  EXPECT_EQ(hung.page_process_ended(), Steps{load(companion)});
  EXPECT_EQ(hung.page_loaded(companion), Steps{});
  EXPECT_EQ(hung.state(), State::showing);
}

// The address reaches the page as a JSON string, whatever it holds.
TEST(ReplacingScript, gives_the_address_as_a_json_string) {
  struct Case {
    std::string address;
    std::string script;
  };
  const Case cases[] = {
      {companion, R"(location.replace("http://127.0.0.1:8765/"))"},
      {R"(http://127.0.0.1:8765/a"b\c?d='e'</script>)",
       R"(location.replace("http://127.0.0.1:8765/a\"b\\c?d='e'</script>"))"},
      {"http://127.0.0.1:8765/\n\x01", R"(location.replace("http://127.0.0.1:8765/\u000a\u0001"))"},
      {"http://127.0.0.1:8765/\xc3\xa9", "location.replace(\"http://127.0.0.1:8765/\xc3\xa9\")"},
  };
  for (const auto& [address, script] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(replacing_script(Url{.text = address}), script);
  }
}

}  // namespace
}  // namespace bramil::host
