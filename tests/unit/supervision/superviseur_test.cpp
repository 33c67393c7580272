/*
 * Runs superviser against the fakes gathered in a Rig and checks its effects on the slot, the
 * child processes and the window. Each test scripts the rig before the call, since the whole run,
 * watch included, is over when superviser returns. Expected times are therefore exact simulated
 * milliseconds, and fermer is called afterwards to see what the slot held.
 */
#include "supervision/superviseur.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "supervision/disponibilite.hpp"

namespace bramil::supervision::testing {

// Table rows, outside the anonymous namespace so that PrintTo finds them.
struct NothingStartedCase {
  const char* name;
  // An empty optional stands for a program path that cannot be read.
  std::optional<std::string> executable;
  // Consumed in order, one per start attempt, and a start that fails uses up an entry too.
  std::vector<ChildScript> children;
  // Simulated time spent on rejected candidates; the failure mark is expected 60300ms later, so
  // 300ms gives 60600ms.
  milliseconds watch_starts_at;
};

namespace {

using Kind = WindowRequest::Kind;

const std::string url(url_service);
const std::string mark(marque_echec);

TEST(Supervisor, service_already_answering_is_used_and_the_slot_left_untouched) {
  Rig rig;
  install_beside_the_program(rig);
  rig.system.port_open_from = 0ms;

  superviser(rig.facilities, rig.slot, rig.window);

  EXPECT_EQ(rig.paths.executable_queries(), 0);
  EXPECT_TRUE(rig.paths.tested().empty());
  EXPECT_TRUE(rig.system.attempts().empty());
  EXPECT_EQ(rig.system.probes(), (std::vector<milliseconds>{0ms, 0ms})) << "the watch probes anew";
  EXPECT_EQ(rig.window.requests(), (std::vector<WindowRequest>{{Kind::navigate, url, 0ms}}));
  const auto left = rig.slot.fermer();
  EXPECT_EQ(left.stocke, nullptr);
  EXPECT_EQ(left.a_l_essai, nullptr);
}

class SupervisorWithoutBackend : public ::testing::TestWithParam<NothingStartedCase> {};

TEST_P(SupervisorWithoutBackend, leaves_the_slot_empty_and_still_watches) {
  const auto& given = GetParam();
  Rig rig;
  install_beside_the_program(rig);
  rig.paths.executable = given.executable;
  rig.system.children = given.children;

  superviser(rig.facilities, rig.slot, rig.window);

  EXPECT_EQ(rig.window.requests(),
            (std::vector<WindowRequest>{{Kind::evaluate, mark, given.watch_starts_at + 60300ms}}));
  const auto left = rig.slot.fermer();
  EXPECT_EQ(left.stocke, nullptr);
  EXPECT_EQ(left.a_l_essai, nullptr);
  // Only the last row starts children, so for the other two this loop checks nothing.
  for (const auto& child : rig.system.started()) {
    EXPECT_TRUE(child->released);
    EXPECT_EQ(child->terminations, 0);
  }
}

// The row name becomes the test name suffix, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SupervisorWithoutBackend,
    ::testing::Values(
        NothingStartedCase{"unreadable_program_path", std::nullopt, {}, 0ms},
        NothingStartedCase{"no_script_anywhere", R"(D:\Elsewhere\bramil.exe)", {}, 0ms},
        NothingStartedCase{"every_candidate_rejected",
                           R"(D:\Bramil\bramil.exe)",
                           {{.start_fails = true}, {.ends_after = 200ms}, {.ends_after = 0ms}},
                           300ms}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Supervisor, accepted_candidate_is_stored_once_and_the_window_handed_over) {
  Rig rig;
  install_beside_the_program(rig);
  rig.system.children = {
      {.start_fails = true}, {.ends_after = 500ms}, {.opens_port_after = 1000ms}};

  superviser(rig.facilities, rig.slot, rig.window);

  // Three scripts give two records because the failed start leaves none, which puts the accepted
  // child at index 1. The assertion must stop the test before that index is read.
  ASSERT_EQ(rig.system.started().size(), 2U);
  const auto& accepted = *rig.system.started()[1];
  EXPECT_EQ(accepted.request.program, "python");
  EXPECT_FALSE(accepted.released);
  // Later than 500ms + 1000ms = 1500ms, as an exit or an open port is noticed only after some
  // delay.
  EXPECT_EQ(rig.window.requests(), (std::vector<WindowRequest>{{Kind::navigate, url, 1650ms}}));
  const auto left = rig.slot.fermer();
  EXPECT_EQ(left.a_l_essai, nullptr);
  ASSERT_NE(left.stocke, nullptr);
  // Comparing addresses proves the slot holds this very child and not another with equal contents.
  EXPECT_EQ(&SimulatedSystem::record_of(*left.stocke), &accepted);
  EXPECT_EQ(accepted.terminations, 0) << "only the exit handler terminates";
}

TEST(Supervisor, sixty_seconds_count_from_the_start_of_the_watch) {
  Rig rig;
  install_beside_the_program(rig);
  // One child that neither exits nor opens the port, so its trial lasts the full 3000ms and the
  // mark is due at 63300ms, not 60300ms.
  rig.system.children = {{}};

  superviser(rig.facilities, rig.slot, rig.window);

  EXPECT_EQ(rig.window.requests(),
            (std::vector<WindowRequest>{{Kind::evaluate, mark, 3000ms + 60300ms}}));
  EXPECT_NE(rig.slot.fermer().stocke, nullptr) << "the silent candidate stays stored";
}

}  // namespace
}  // namespace bramil::supervision::testing
