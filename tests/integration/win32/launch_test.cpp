// The backend's launch with the real Win32 facilities: real interpreter
// stand-ins on a real PATH, the real probe on 127.0.0.1:8765. Runs in a
// network namespace of its own, under a wineserver of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "os/platform.hpp"
#include "supervision/emplacement.hpp"
#include "supervision/interpretes.hpp"
#include "supervision/lancement.hpp"
#include "supervision/localisation.hpp"
#include "support.hpp"

namespace bramil::test {
namespace {

using namespace std::chrono_literals;

// An installed layout: <root>\app\server.py, a PATH directory, and a log
// that every interpreter stand-in appends its start to.
class Launch : public testing::Test {
 protected:
  // The root's name has a space in it, so every launch here depends on the script path being
  // quoted. `script` holds UTF-8 paths for the supervision code, while the wide ones stay for the
  // Win32 helpers.
  void SetUp() override {
    root = directory.make(L"Bramil compagnon");
    bin = directory.make(L"bin");
    log = join(directory.path(), L"starts.log");
    directory.make(L"Bramil compagnon\\app");
    write_file(join(root, L"app\\server.py"), "print('bonjour')\n");
    script = supervision::ScriptService{utf8(root), utf8(join(root, L"app")),
                                        utf8(join(root, L"app\\server.py"))};
  }
  void TearDown() override {
    // Nothing started here may outlive its test.
    for (const auto& report : reports) {
      if (auto seen = wait_for_report(report, 0ms)) {
        kill_process(seen->pid);
      }
    }
  }

  std::wstring interpreter(const std::wstring& in, std::wstring_view name,
                           std::vector<std::string> behaviour) {
    const std::wstring report = join(
        directory.path(), std::wstring(name) + L"-" + std::to_wstring(reports.size()) + L".report");
    behaviour.push_back("log " + utf8(log));
    behaviour.push_back("report " + utf8(report));
    reports.push_back(report);
    return install_interpreter(in, name, behaviour);
  }

  std::shared_ptr<os::Process> launch() {
    auto& system = os::platform();
    supervision::Moyens means{system.probe, system.processes,
                              system.paths, system.folder_trust,
                              system.clock, supervision::interpretes_windows()};
    const auto candidates =
        supervision::lister_candidats(means.chemins, means.confiance, script, means.interpretes);
    // Taken after the listing, so the measured times cover the starts and their windows alone.
    launched_at = counter_now();
    return supervision::lancer_service(means, slot, candidates, script);
  }

  std::vector<std::wstring> started_modules() {
    std::vector<std::wstring> modules;
    for (const auto& entry : read_log(log)) {
      modules.push_back(entry.module);
    }
    return modules;
  }

  TemporaryDirectory directory;
  std::wstring root;
  std::wstring bin;
  std::wstring log;
  supervision::ScriptService script;
  supervision::EmplacementService slot;
  std::vector<std::wstring> reports;
  // Read from the same counter as the start times in the log, so the two can be subtracted across
  // processes.
  CounterTime launched_at{};
};

TEST_F(Launch, with_py_missing_python_is_started_at_once_and_accepted_when_the_port_opens) {
  const std::wstring python = interpreter(bin, L"python.exe", {"listen-after 300"});
  const ScopedVariable path(L"PATH", bin);

  const auto accepted = launch();
  ASSERT_TRUE(accepted);
  const auto starts = read_log(log);
  ASSERT_EQ(starts.size(), 1U);
  EXPECT_EQ(starts[0].module, python);
  // The two missing "py" candidates cost no acceptance window.
  EXPECT_LT(starts[0].started - launched_at, 2s);
  accepted->terminate();
}

TEST_F(Launch, a_candidate_that_exits_early_is_followed_straight_away_by_the_next) {
  const std::wstring py = interpreter(bin, L"py.exe", {"exit-after 500 1"});
  const std::wstring python = interpreter(bin, L"python.exe", {"listen-after 200"});
  const ScopedVariable path(L"PATH", bin);

  const auto accepted = launch();
  ASSERT_TRUE(accepted);
  const auto starts = read_log(log);
  ASSERT_EQ(starts.size(), 3U);
  EXPECT_EQ(started_modules(), (std::vector<std::wstring>{py, py, python}));
  // Each early exit is seen at the next poll, long before a 3 s window ends.
  EXPECT_LT(starts[1].started - starts[0].started, 2500ms);
  EXPECT_LT(starts[2].started - starts[1].started, 2500ms);
  accepted->terminate();
}

TEST_F(Launch, the_script_path_with_spaces_arrives_whole_after_minus_3) {
  const std::wstring py = interpreter(bin, L"py.exe", {"exit-after 0 1"});
  const ScopedVariable path(L"PATH", bin);

  EXPECT_FALSE(launch());
  const std::wstring server = utf16(script.chemin);
  const auto starts = read_log(log);
  ASSERT_EQ(starts.size(), 2U);
  EXPECT_EQ(starts[0].arguments, (std::vector<std::wstring>{py, server}));
  EXPECT_EQ(starts[1].arguments, (std::vector<std::wstring>{py, L"-3", server}));
  // The report is the second start's: what its C runtime saw, and where.
  const auto seen = wait_for_report(reports[0], 5s);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->runtime_arguments, starts[1].arguments);
  EXPECT_EQ(seen->working_directory, join(root, L"app"));
}

TEST_F(Launch, the_shipped_interpreter_is_tried_third_when_present) {
  const std::wstring py = interpreter(bin, L"py.exe", {"exit-after 0 1"});
  const std::wstring shipped =
      interpreter(join(root, L"python"), L"python.exe", {"listen-after 200"});
  // A decoy: it is set to listen without delay, so if it were tried before the shipped one it
  // would be accepted and show up in the log.
  interpreter(bin, L"python.exe", {"listen-after 0"});
  const ScopedVariable path(L"PATH", bin);

  const auto accepted = launch();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(started_modules(), (std::vector<std::wstring>{py, py, shipped}));
  accepted->terminate();
}

TEST_F(Launch, a_candidate_alive_at_the_end_of_its_window_is_accepted_and_later_ones_never_start) {
  // Told neither to listen nor to exit, so only the end of the window can decide.
  const std::wstring py = interpreter(bin, L"py.exe", {});
  interpreter(bin, L"python.exe", {"listen-after 0"});
  const ScopedVariable path(L"PATH", bin);

  const auto accepted = launch();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(started_modules(), (std::vector<std::wstring>{py}));
  // An acceptance before 3 s would mean that something other than the full window had settled it.
  EXPECT_GE(counter_now() - launched_at, 3s);
  EXPECT_EQ(accepted->query_exit(), os::ExitState::running);

  // The pid comes from the report, because the process object is not asked for one; it lets the
  // end be checked from outside that object.
  const auto seen = wait_for_report(reports[0], 5s);
  ASSERT_TRUE(seen);
  accepted->terminate();
  EXPECT_EQ(wait_for_exit(seen->pid, 10s), 1U);
}

TEST_F(Launch, when_every_candidate_fails_nothing_is_accepted) {
  // The name is right but Windows cannot run the content, so both py candidates fail at creation,
  // before any code could write to the log.
  write_file(join(bin, L"py.exe"), "not a program\n");
  interpreter(bin, L"python.exe", {"exit-after 100 2"});
  const ScopedVariable path(L"PATH", bin);

  EXPECT_FALSE(launch());
  // The single entry is python.exe, which did start and then exited within its window.
  EXPECT_EQ(read_log(log).size(), 1U);
}

}  // namespace
}  // namespace bramil::test
