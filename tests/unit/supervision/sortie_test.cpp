/*
 * Checks that a process started by the supervisor does not outlive the program, whenever the exit
 * handler runs. The slot is the meeting point: the supervisor places processes in it, and
 * terminer_processus_lances closes it, after which no further candidate may start. The first tests
 * call the handler at chosen instants, before, during or after a launch, by hooking into the
 * fakes. The last ones use real threads, with atomic tallies that outlive the processes they
 * count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "fakes.hpp"
#include "supervision/emplacement.hpp"
#include "supervision/lancement.hpp"
#include "supervision/superviseur.hpp"

namespace bramil::supervision::testing {
namespace {

// The exit handler is called from inside the fakes, on the supervisor's own
// thread: had the supervisor kept the slot's lock while starting or polling,
// these tests would deadlock and time out.

TEST(ExitHandler, terminates_the_stored_process_once) {
  Rig rig;
  install_beside_the_program(rig);
  rig.system.children = {{.opens_port_after = 500ms}};
  superviser(rig.facilities, rig.slot, rig.window);
  // The record belongs to the simulated system, not to the process, so it can still be read after
  // the process has been released.
  const auto& backend = *rig.system.started().at(0);
  ASSERT_EQ(backend.terminations, 0);

  terminer_processus_lances(rig.slot);

  EXPECT_EQ(backend.terminations, 1);
  EXPECT_TRUE(backend.released) << "handles close once the process is terminated";
}

TEST(ExitHandler, during_a_trial_terminates_the_candidate_and_no_other_starts) {
  Rig rig;
  install_beside_the_program(rig);
  // More scripts than the test should use: a launch that wrongly went on would find children to
  // start and show up in the attempts.
  rig.system.children = {{}, {}, {}};
  rig.system.during_probe = [&rig](std::size_t call) {
    if (call == 3) {
      terminer_processus_lances(rig.slot);
    }
  };

  superviser(rig.facilities, rig.slot, rig.window);

  ASSERT_EQ(rig.system.attempts().size(), 1U);
  const auto& candidate = *rig.system.started().at(0);
  EXPECT_EQ(candidate.terminations, 1);
  EXPECT_TRUE(candidate.released);
  // Closing again shows what the slot still holds: nothing may have been stored after the handler
  // closed it.
  EXPECT_EQ(rig.slot.fermer().stocke, nullptr);
}

TEST(ExitHandler, candidate_created_while_it_runs_is_terminated_at_once_by_the_supervisor) {
  Rig rig;
  install_beside_the_program(rig);
  rig.system.children = {{.start_fails = true}, {}, {}};
  // The hook runs before the start returns, so the handler cannot outwait this creation: it has to
  // return before the process can reach the supervisor. That leaves the termination to the
  // supervisor.
  rig.system.during_start = [&rig](std::size_t attempt) {
    if (attempt == 1) {
      terminer_processus_lances(rig.slot);
    }
  };

  superviser(rig.facilities, rig.slot, rig.window);

  ASSERT_EQ(rig.system.attempts().size(), 2U);
  // The first start failed and left no record, so index 0 is the process of the second attempt.
  const auto& candidate = *rig.system.started().at(0);
  EXPECT_EQ(candidate.terminations, 1);
  EXPECT_TRUE(candidate.exit_queries.empty()) << "it is not polled";
  EXPECT_TRUE(candidate.released);
}

TEST(ExitHandler, in_the_poll_that_finds_the_port_open_leaves_nothing_stored) {
  Rig rig;
  install_beside_the_program(rig);
  rig.system.children = {{.opens_port_after = 300ms}};
  // The hook runs once the probe's answer is settled, so closing the slot cannot change what this
  // poll reports. The supervisor must notice the close by itself before it keeps the process.
  rig.system.during_probe = [&rig](std::size_t call) {
    if (call == 3) {
      terminer_processus_lances(rig.slot);
    }
  };

  superviser(rig.facilities, rig.slot, rig.window);

  const auto& candidate = *rig.system.started().at(0);
  EXPECT_EQ(candidate.terminations, 1);
  EXPECT_TRUE(candidate.released);
  EXPECT_EQ(rig.slot.fermer().stocke, nullptr);
}

TEST(ExitHandler, waits_for_no_creation_once_every_start_has_failed) {
  Rig rig;
  install_beside_the_program(rig);
  rig.system.children = {{.start_fails = true}, {.start_fails = true}, {.start_fails = true}};
  superviser(rig.facilities, rig.slot, rig.window);
  ASSERT_EQ(rig.system.attempts().size(), 3U);

  // Measured on the real clock, as the handler's wait is not driven by the fake one. The gap
  // between the 30 s allowed and the 10 s checked separates a needless wait from a slow machine.
  const auto before = std::chrono::steady_clock::now();
  terminer_processus_lances(rig.slot, std::chrono::seconds(30));

  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10))
      << "the exit handler waited for a creation that was over";
}

TEST(ExitHandler, before_the_launch_means_nothing_is_started) {
  Rig rig;
  install_beside_the_program(rig);
  terminer_processus_lances(rig.slot);

  superviser(rig.facilities, rig.slot, rig.window);

  EXPECT_TRUE(rig.system.attempts().empty());
  EXPECT_EQ(rig.window.requests().size(), 1U) << "the watch still runs";
}

TEST(EmplacementService, storing_over_a_process_releases_it_without_terminating_it) {
  Rig rig;
  rig.system.children = {{}, {}};
  std::shared_ptr<os::Process> first = std::move(rig.system.start({})).value();
  std::shared_ptr<os::Process> second = std::move(rig.system.start({})).value();
  // Moved in, so that the test keeps no reference of its own; otherwise the replaced process would
  // stay alive and never count as released.
  rig.slot.stocker(std::move(first));

  rig.slot.stocker(std::move(second));

  const auto& replaced = *rig.system.started().at(0);
  EXPECT_TRUE(replaced.released);
  EXPECT_EQ(replaced.terminations, 0);
}

// The exit handler on the main thread against a launch on a real second
// thread, at many different moments: whatever the interleaving, every
// process that was started is terminated exactly once.
struct Tally {
  // Atomic because the handler and the supervisor may touch the same process from different
  // threads.
  std::atomic<int> terminations{0};
  std::atomic<bool> released{false};
};

class RacingProcess final : public os::Process {
 public:
  explicit RacingProcess(Tally& tally) : tally_(tally) {}
  // Neither copied nor moved, since the destructor reports the release and a second object would
  // report it too early.
  RacingProcess(const RacingProcess&) = delete;
  RacingProcess& operator=(const RacingProcess&) = delete;
  RacingProcess(RacingProcess&&) = delete;
  RacingProcess& operator=(RacingProcess&&) = delete;
  ~RacingProcess() override { tally_.released = true; }

  os::ExitState query_exit() override {
    return tally_.terminations > 0 ? os::ExitState::ended : os::ExitState::running;
  }
  void terminate() override { ++tally_.terminations; }

 private:
  Tally& tally_;
};

class RacingSystem final : public os::Probe, public os::ProcessLauncher {
 public:
  bool connects(const os::Endpoint&) override {
    std::this_thread::yield();
    // The port never opens, so a candidate is accepted only by staying alive through its window.
    // The fake clock makes that window pass without real waiting.
    return false;
  }
  Expected<std::unique_ptr<os::Process>, os::StartError> start(const os::StartRequest&) override {
    std::this_thread::yield();
    return std::unique_ptr<os::Process>(std::make_unique<RacingProcess>(tallies.emplace_back()));
  }

  // A deque, because growing it at the end leaves earlier elements in place: each process keeps a
  // reference to its tally, and atomics could not be moved anyway.
  std::deque<Tally> tallies;
};

TEST(ExitHandler, racing_a_launch_on_another_thread_terminates_every_started_process_once) {
  const std::vector<CandidatInterprete> candidates = {{"py", {}}, {"py", {"-3"}}, {"python", {}}};
  const ScriptService script{R"(D:\Bramil)", R"(D:\Bramil\app)", R"(D:\Bramil\app\server.py)"};
  constexpr int rounds = 300;

  for (int round = 0; round < rounds; ++round) {
    FakeClock clock;
    FakePaths paths(PathStyle::windows);
    RacingSystem system;
    // Declared after the system, so it is destroyed first, and a process it still held could write
    // to its tally.
    EmplacementService slot;
    Moyens facilities{system, system, paths, paths, clock, Rig::default_scheme()};

    std::thread supervisor(
        [&] { slot.stocker(lancer_service(facilities, slot, candidates, script)); });
    // Each round yields once more than the one before, from 0 to 299 times, which shifts the
    // handler from before the launch towards its end.
    for (int spin = 0; spin < round; ++spin) {
      std::this_thread::yield();
    }
    terminer_processus_lances(slot);
    // Joined before the tallies are read, as the deque itself has no lock. In a round where the
    // handler came before any start it is empty and there is nothing to check.
    supervisor.join();

    for (const auto& tally : system.tallies) {
      ASSERT_EQ(tally.terminations, 1) << "round " << round;
      ASSERT_TRUE(tally.released) << "round " << round;
    }
  }
}

// A creation that is still under way when the exit handler runs: its
// process comes into being only after the handler has closed the slot.
class SlowToCreate final : public os::ProcessLauncher {
 public:
  Expected<std::unique_ptr<os::Process>, os::StartError> start(const os::StartRequest&) override {
    ++starts;
    while (!exit_begun) {
      std::this_thread::yield();
    }
    // Well after the handler has closed the slot, which it does at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::unique_ptr<os::Process>(std::make_unique<RacingProcess>(tally));
  }

  std::atomic<int> starts{0};
  std::atomic<bool> exit_begun{false};
  Tally tally;
};

TEST(ExitHandler, a_process_being_created_at_exit_is_terminated_before_the_handler_returns) {
  const std::vector<CandidatInterprete> candidates = {{"py", {}}, {"python", {}}};
  const ScriptService script{R"(D:\Bramil)", R"(D:\Bramil\app)", R"(D:\Bramil\app\server.py)"};
  FakeClock clock;
  FakePaths paths(PathStyle::windows);
  SimulatedSystem probe(clock);
  EmplacementService slot;
  SlowToCreate launcher;
  Moyens facilities{probe, launcher, paths, paths, clock, Rig::default_scheme()};

  std::thread supervisor(
      [&] { slot.stocker(lancer_service(facilities, slot, candidates, script)); });
  // Makes sure the creation has begun; a handler that ran earlier would simply prevent the start.
  while (launcher.starts == 0) {
    std::this_thread::yield();
  }
  launcher.exit_begun = true;
  // Generous, so that a loaded machine cannot make the wait run out.
  terminer_processus_lances(slot, std::chrono::seconds(10));

  // The launcher's process may end as soon as the handler returns.
  EXPECT_EQ(launcher.tally.terminations, 1);
  // The count is checked before this join to show that the handler itself waited, and again after
  // it to rule out a second termination. The earlier check must not be fatal: returning with the
  // thread unjoined would end the whole test program.
  supervisor.join();
  EXPECT_EQ(launcher.starts, 1) << "a candidate was started after the close";
  EXPECT_EQ(launcher.tally.terminations, 1);
  EXPECT_TRUE(launcher.tally.released);
}

}  // namespace
}  // namespace bramil::supervision::testing
