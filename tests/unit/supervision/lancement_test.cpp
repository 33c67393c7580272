/*
 * Tests the launch of the backend at two levels: the judgement of one started candidate over its
 * three-second window, and the walk through the candidates until one is accepted. Scripts tell the
 * simulated children when to fail, exit or open the port, and the tests compare the recorded
 * requests, probes and instants with exact values. Simulated time makes those instants repeatable.
 * The first test looks only at what a start request contains.
 */
#include "supervision/lancement.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.hpp"

namespace bramil::supervision::testing {

// Table rows, outside the anonymous namespace so that PrintTo finds them.
struct WindowCase {
  const char* name;
  ChildScript child;
  std::vector<milliseconds> probe_durations;
  milliseconds probe_cost;
  Verdict verdict;
  // Instants at which the probes begin, counted from the start of the clock.
  std::vector<milliseconds> probes;
  milliseconds decided_at;
};

struct SequenceCase {
  const char* name;
  std::vector<ChildScript> children;
  std::vector<std::string> attempted;
  std::vector<milliseconds> started_at;
  // An index among the children that did start, not among the scripts; empty when no candidate is
  // accepted.
  std::optional<std::size_t> accepted;
};

namespace {

// The folders contain a space, so the comparisons also show that the script path stays one whole
// argument.
const ScriptService spaced_script{R"(C:\Program Files\Bramil)", R"(C:\Program Files\Bramil\app)",
                                  R"(C:\Program Files\Bramil\app\server.py)"};

// The first two share a program name and differ only in their arguments, so a list of attempted
// programs shows py twice.
const std::vector<CandidatInterprete> windows_candidates = {
    {"py", {}},
    {"py", {"-3"}},
    {R"(C:\Program Files\Bramil\python\python.exe)", {}},
    {"python", {}},
};

TEST(BackendLaunch, every_candidate_gets_the_script_last_its_folder_no_browser_and_own_byte_code) {
  for (const auto& cache :
       std::vector<std::optional<std::string>>{R"(C:\Users\Camille\AppData\Local)", std::nullopt}) {
    SCOPED_TRACE(cache.value_or("no cache folder"));
    Rig rig;
    rig.paths.user_cache = cache;
    // When no start succeeds, no candidate ends the walk early, and all the requests can be
    // inspected.
    rig.system.children.assign(windows_candidates.size(), ChildScript{.start_fails = true});

    EXPECT_EQ(lancer_service(rig.facilities, rig.slot, windows_candidates, spaced_script), nullptr);

    const auto script = spaced_script.chemin;
    // The -3 must come before the script: the py launcher reads it there as a choice of Python
    // version, while after the script it would be passed to the script.
    const std::vector<std::vector<std::string>> expected_arguments = {
        {script}, {"-3", script}, {script}, {script}};
    std::vector<std::pair<std::string, std::string>> expected_settings = {
        {"BRAMIL_SANS_NAVIGATEUR", "1"}};
    // PYTHONPYCACHEPREFIX tells Python where to put its byte code. Without a cache folder the
    // whole list must hold the browser setting alone, so an empty or made-up prefix would fail the
    // comparison.
    if (cache) {
      expected_settings.emplace_back("PYTHONPYCACHEPREFIX", *cache + R"(\bramil\pycache)");
    }
    ASSERT_EQ(rig.system.attempts().size(), windows_candidates.size());
    for (std::size_t index = 0; index < windows_candidates.size(); ++index) {
      const auto& request = rig.system.attempts()[index];
      SCOPED_TRACE(index);
      EXPECT_EQ(request.program, windows_candidates[index].programme);
      EXPECT_EQ(request.arguments, expected_arguments[index]);
      EXPECT_EQ(request.working_directory, R"(C:\Program Files\Bramil\app)");
      std::vector<std::pair<std::string, std::string>> settings;
      for (const auto& setting : request.environment_overrides) {
        settings.emplace_back(setting.name, setting.value);
      }
      EXPECT_EQ(settings, expected_settings);
    }
  }
}

class AcceptanceWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AcceptanceWindow, polls_for_three_seconds_and_judges_the_candidate) {
  const auto& given = GetParam();
  Rig rig;
  rig.system.children = {given.child};
  rig.system.probe_durations = given.probe_durations;
  rig.system.probe_cost = given.probe_cost;
  // Starting costs no simulated time, so the window opens at 0ms and the expected instants can be
  // read as time since the start.
  auto process = std::move(rig.system.start({.program = "py"})).value();

  const auto verdict = juger_candidat(*process, rig.clock.now(), rig.system, rig.clock);

  EXPECT_EQ(verdict, given.verdict);
  EXPECT_EQ(rig.system.probes(), given.probes);
  EXPECT_EQ(rig.clock.elapsed(), given.decided_at);
  EXPECT_TRUE(std::all_of(rig.clock.sleeps().begin(), rig.clock.sleeps().end(),
                          [](auto pause) { return pause == 150ms; }));
  // A rejecting verdict must not terminate the child either; judging only observes it.
  EXPECT_EQ(SimulatedSystem::record_of(*process).terminations, 0);
}

// Far beyond the three-second window, so a child unreadable until then is unreadable at every
// query made here.
constexpr auto never = 24h;

// A poll probes the port and then asks about the exit: a child ending at 500ms is still probed at
// 600ms before it is rejected. Free probes give 20 polls from 0ms to 2850ms, then a last exit
// query at 3000ms. An unknown state passes during the polls but rejects at that last query. Probes
// of 300ms make a cycle of 450ms, so the seventh begins at 2700ms and the verdict falls at 3150ms.
// A first probe of 2849ms leaves room for a poll at 2999ms; one of 2850ms does not.
INSTANTIATE_TEST_SUITE_P(
    Timing, AcceptanceWindow,
    ::testing::Values(
        WindowCase{"open_port_accepts_at_the_first_poll_that_sees_it",
                   {.opens_port_after = 1000ms},
                   {},
                   0ms,
                   Verdict::accepte,
                   evenly(0ms, 150ms, 8),
                   1050ms},
        WindowCase{"early_exit_rejects_at_the_first_poll_that_sees_it",
                   {.ends_after = 500ms},
                   {},
                   0ms,
                   Verdict::rejete,
                   evenly(0ms, 150ms, 5),
                   600ms},
        WindowCase{"alive_at_the_end_of_the_window_is_accepted",
                   {},
                   {},
                   0ms,
                   Verdict::accepte,
                   evenly(0ms, 150ms, 20),
                   3000ms},
        WindowCase{"exit_after_the_last_poll_is_seen_by_the_final_query",
                   {.ends_after = 2900ms},
                   {},
                   0ms,
                   Verdict::rejete,
                   evenly(0ms, 150ms, 20),
                   3000ms},
        WindowCase{"unreadable_during_the_window_counts_as_running",
                   {.unreadable_until = 2999ms},
                   {},
                   0ms,
                   Verdict::accepte,
                   evenly(0ms, 150ms, 20),
                   3000ms},
        WindowCase{"unreadable_after_the_window_rejects",
                   {.unreadable_until = never},
                   {},
                   0ms,
                   Verdict::rejete,
                   evenly(0ms, 150ms, 20),
                   3000ms},
        WindowCase{"each_poll_lasts_the_pause_plus_the_probe",
                   {},
                   {},
                   300ms,
                   Verdict::accepte,
                   evenly(0ms, 450ms, 7),
                   3150ms},
        WindowCase{"a_poll_still_begins_just_under_three_seconds",
                   {},
                   {2849ms},
                   0ms,
                   Verdict::accepte,
                   {0ms, 2999ms},
                   3149ms},
        WindowCase{
            "no_poll_begins_at_three_seconds", {}, {2850ms}, 0ms, Verdict::accepte, {0ms}, 3000ms}),
    [](const auto& test) { return std::string(test.param.name); });

class CandidateSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(CandidateSequence, tries_candidates_in_order_until_one_is_accepted) {
  const auto& given = GetParam();
  Rig rig;
  rig.system.children = given.children;

  // The returned process has to be kept until the checks are done, since destroying it would mark
  // its record as released.
  const auto outcome = lancer_service(rig.facilities, rig.slot, windows_candidates, spaced_script);

  EXPECT_EQ(rig.system.attempted_programs(), given.attempted);
  const auto& started = rig.system.started();
  // Stops the test on a mismatch, because the loop indexes both lists.
  ASSERT_EQ(started.size(), given.started_at.size());
  for (std::size_t index = 0; index < started.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(started[index]->started_at, given.started_at[index]);
    EXPECT_EQ(started[index]->terminations, 0) << "no candidate is terminated by the launch";
    // An empty optional equals no index, so when nothing is accepted every started child must have
    // been released.
    const bool is_outcome = given.accepted == index;
    EXPECT_EQ(started[index]->released, !is_outcome) << "rejected candidates are released";
  }
  if (given.accepted) {
    ASSERT_NE(outcome, nullptr);
    // Compares addresses, not contents: the process handed back must be the accepted child itself
    // and not another with an equal record.
    EXPECT_EQ(&SimulatedSystem::record_of(*outcome), started[*given.accepted].get());
  } else {
    EXPECT_EQ(outcome, nullptr);
  }
}

const ChildScript fails_to_start{.start_fails = true};
const ChildScript stays_alive{};

// A failed start takes no time and leaves no entry in started, so after three failures the fourth
// candidate is started child 0 at 0ms. A child ending after 500ms is rejected by the poll at
// 600ms, and the next one starts at that instant. In the last row the child ending after 100ms is
// rejected at 150ms, the unreadable one uses its full window from there to 3150ms, and the last
// has ended as soon as it starts.
INSTANTIATE_TEST_SUITE_P(
    Order, CandidateSequence,
    ::testing::Values(
        SequenceCase{"start_failures_move_on_at_once",
                     {fails_to_start, fails_to_start, fails_to_start, {.opens_port_after = 1000ms}},
                     {"py", "py", R"(C:\Program Files\Bramil\python\python.exe)", "python"},
                     {0ms},
                     0},
        SequenceCase{"early_exit_moves_on_without_a_pause",
                     {{.ends_after = 500ms}, {.opens_port_after = 1000ms}},
                     {"py", "py"},
                     {0ms, 600ms},
                     1},
        SequenceCase{
            "a_candidate_alive_after_its_window_ends_the_launch", {stays_alive}, {"py"}, {0ms}, 0},
        SequenceCase{"every_candidate_rejected_gives_nothing",
                     {fails_to_start,
                      {.ends_after = 100ms},
                      {.unreadable_until = never},
                      {.ends_after = 0ms}},
                     {"py", "py", R"(C:\Program Files\Bramil\python\python.exe)", "python"},
                     {0ms, 150ms, 3150ms},
                     std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace bramil::supervision::testing
