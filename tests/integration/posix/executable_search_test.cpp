// How a bare program name is found: beside the launcher, then along PATH,
// never in the working directory, and only as a runnable regular file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "os/posix/process.hpp"
#include "support.hpp"

namespace bramil::test {
namespace {

namespace fs = std::filesystem;

// What stands at the name python3 in the launcher's directory. Only interpreter can be run; the
// three before it must be passed over for PATH.
enum class Beside { nothing, not_executable, directory, broken_link, interpreter };

struct SearchCase {
  // Also becomes the test's name, so it may hold only letters, digits and underscores.
  const char* situation;
  Beside beside_launcher;
  // Which directory's python3 runs: "launcher" or "first".
  const char* expected_directory;
};

class ExecutableSearchTest : public testing::TestWithParam<SearchCase> {
 protected:
  // Declared first because the paths below are built from it, and members are initialised in
  // declaration order.
  ScratchDirectory scratch;
  const fs::path launcher_directory = scratch.path() / "launcher";
  const fs::path working_directory = scratch.path() / "travail";
  const fs::path report = scratch.path() / "report";

  void SetUp() override {
    for (const auto& directory : {launcher_directory, working_directory, working_directory / "bin",
                                  scratch.path() / "first", scratch.path() / "second"}) {
      fs::create_directories(directory);
    }
    // Tempting interpreters where an empty or relative PATH entry would lead.
    fs::create_symlink(BRAMIL_TEST_PYTHON, working_directory / "python3");
    fs::create_symlink(BRAMIL_TEST_PYTHON, working_directory / "bin" / "python3");
    // Every link leads to the same interpreter, so the directory it was started from is what tells
    // the candidates apart.
    fs::create_symlink(BRAMIL_TEST_PYTHON, scratch.path() / "first" / "python3");
    fs::create_symlink(BRAMIL_TEST_PYTHON, scratch.path() / "second" / "python3");
  }

  // Empty (leading, inner, trailing), relative, very long and missing
  // entries, then two that hold an interpreter.
  [[nodiscard]] std::string search_path_with_bad_entries_first() const {
    // The 5000-character entry exceeds Linux's PATH_MAX of 4096. Since first comes before second,
    // a run from second would show that the order was not kept.
    return ":.:bin::/" + std::string(5000, 'x') + ":" + (scratch.path() / "absent").string() + ":" +
           (scratch.path() / "first").string() + ":" + (scratch.path() / "second").string() + ":";
  }

  // The directory of the python3 that ran, as its own sys.executable tells.
  std::optional<fs::path> run_python3(os::posix::SystemProcessLauncher& launcher) {
    auto started =
        launcher.start({.program = "python3",
                        .arguments = {(fs::path(BRAMIL_POSIX_FIXTURES) / "report.py").string()},
                        .working_directory = working_directory.string(),
                        .environment_overrides = {{"BRAMIL_TEST_REPORT", report.string()}}});
    // Not a test failure here: the search that must find nothing expects this result.
    if (!started) {
      return std::nullopt;
    }
    // The report is read only after the process has ended, so a half-written one is never seen.
    if (!await_end(*started.value(), generous_limit)) {
      ADD_FAILURE() << "python3 did not run to its end";
      return std::nullopt;
    }
    std::istringstream lines(read_file(report));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("executable\t")) {
        // A line such as executable, tab, /x/first/python3 gives /x/first.
        return fs::path(line.substr(line.find('\t') + 1)).parent_path();
      }
    }
    return std::nullopt;
  }
};

TEST_P(ExecutableSearchTest, bare_name_resolves_beside_the_launcher_then_along_path_only) {
  const auto beside = launcher_directory / "python3";
  switch (GetParam().beside_launcher) {
    case Beside::nothing:
      break;
    case Beside::not_executable:
      write_file(beside, "#!/bin/sh\nexit 0\n");
      // No execute bit is left for anyone, so even root cannot run the file.
      fs::permissions(beside, fs::perms::owner_read | fs::perms::owner_write);
      break;
    case Beside::directory:
      fs::create_directory(beside);
      break;
    case Beside::broken_link:
      fs::create_symlink(scratch.path() / "nowhere" / "python3", beside);
      break;
    case Beside::interpreter:
      fs::create_symlink(BRAMIL_TEST_PYTHON, beside);
      break;
  }
  // PATH and the working directory are changed before the launcher is built, so they hold whenever
  // it reads them.
  const ScopedVariable path("PATH", search_path_with_bad_entries_first());
  const ScopedWorkingDirectory in_working_directory(working_directory);
  os::posix::SystemProcessLauncher launcher{launcher_directory.string()};

  const auto ran_from = run_python3(launcher);

  ASSERT_TRUE(ran_from.has_value());
  const std::string expected = GetParam().expected_directory;
  // expected is a std::string, so this compares text; any value but launcher names a directory
  // under the scratch folder.
  EXPECT_EQ(*ran_from, expected == "launcher" ? launcher_directory : scratch.path() / expected);
}

INSTANTIATE_TEST_SUITE_P(
    BesideTheLauncher, ExecutableSearchTest,
    testing::Values(SearchCase{"nothing", Beside::nothing, "first"},
                    SearchCase{"a_file_without_execute_permission", Beside::not_executable,
                               "first"},
                    SearchCase{"a_directory", Beside::directory, "first"},
                    SearchCase{"a_broken_link", Beside::broken_link, "first"},
                    SearchCase{"an_interpreter", Beside::interpreter, "launcher"}),
    [](const auto& case_info) { return std::string(case_info.param.situation); });

// Shares the fixture but has no parameter, so it must not call GetParam().
TEST_F(ExecutableSearchTest, a_name_only_in_the_working_directory_is_not_found) {
  const ScopedVariable path("PATH", ":.:bin::" + (scratch.path() / "absent").string() + ":");
  const ScopedWorkingDirectory in_working_directory(working_directory);
  os::posix::SystemProcessLauncher launcher{launcher_directory.string()};

  EXPECT_FALSE(run_python3(launcher).has_value());
  // An empty result could also come from a run whose report lacks the line; the absence of a
  // report rules that out.
  EXPECT_FALSE(fs::exists(report));
}

}  // namespace
}  // namespace bramil::test
