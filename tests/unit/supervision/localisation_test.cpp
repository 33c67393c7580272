/*
 * Checks two searches, the walk upward from the program to app/server.py and the ordered list of
 * interpreters to start it with, against a FakePaths filled per case. One FakePaths object is
 * passed as both of the first two arguments, so the files, the program path and the trust answers
 * come from a single place. Its fields have to be set before the call, and tested() is read
 * afterwards because it records the paths looked at. Most cases are table rows, and two plain
 * tests cover the searches chained together and an untrusted interpreter.
 */
#include "supervision/localisation.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "supervision/interpretes.hpp"

namespace bramil::supervision::testing {

// Table rows, outside the anonymous namespace so that PrintTo finds them.
struct WalkCase {
  const char* name;
  // Has to agree with the way the row's paths are written: backslashes and drive letters for
  // windows, slashes for posix.
  PathStyle style;
  // Empty means the program's own path could not be read, which is a different case from a path
  // that has no parent, such as "bramil.exe".
  std::optional<std::string> executable;
  std::set<std::string, std::less<>> files;
  // Paths that exist but are not regular files; a row uses it to put a directory exactly where the
  // script would be.
  std::set<std::string, std::less<>> directories;
  // Holds the installation root, the script folder and the script in that order, such as D:\a,
  // D:\a\app and D:\a\app\server.py.
  std::optional<ScriptService> found;
  // The full sequence of looked-at paths. Order and length both count, so a search that carries on
  // after its hit fails the row even when it returns the right script.
  std::vector<std::string> tested;
};

// Compares only the script path that was chosen; the paths looked at on the way are left unchecked
// here.
struct TrustCase {
  const char* name;
  PathStyle style;
  std::string executable;
  std::set<std::string, std::less<>> files;
  // Exact paths to distrust. Each may name a root, a script folder or the script itself, and an
  // entry need not appear in files.
  std::set<std::string, std::less<>> untrusted;
  std::optional<std::string> found;
};

struct ListCase {
  const char* name;
  PathStyle style;
  // The rows take the address of what interpretes_windows() or interpretes_linux() returns, so
  // those functions must return a reference to an object that is still alive when the tests run.
  const SchemaInterpretes* scheme;
  ScriptService script;
  std::set<std::string, std::less<>> files;
  // Each entry is a command followed by its arguments, so {"py", {}} and {"py", {"-3"}} are two
  // distinct candidates.
  std::vector<CandidatInterprete> expected;
};

namespace {

class BackendScriptLocation : public ::testing::TestWithParam<WalkCase> {};

TEST_P(BackendScriptLocation, walks_up_from_the_program_and_takes_the_nearest_script) {
  const auto& given = GetParam();
  FakePaths paths(given.style);
  paths.executable = given.executable;
  paths.regular_files = given.files;
  paths.directories = given.directories;

  const auto found = localiser_script(paths, paths);

  EXPECT_EQ(found, given.found);
  EXPECT_EQ(paths.tested(), given.tested);
}

// The program's own folder f counts as the first level and is followed by five ancestors, e, d, c,
// b and a. D:\app\server.py would be the seventh look and is therefore absent.
const std::vector<std::string> six_levels_from_f = {
    R"(D:\a\b\c\d\e\f\app\server.py)", R"(D:\a\b\c\d\e\app\server.py)",
    R"(D:\a\b\c\d\app\server.py)",     R"(D:\a\b\c\app\server.py)",
    R"(D:\a\b\app\server.py)",         R"(D:\a\app\server.py)",
};

INSTANTIATE_TEST_SUITE_P(
    Walk, BackendScriptLocation,
    ::testing::Values(
        WalkCase{"script_in_the_fifth_ancestor_is_found_after_six_directories",
                 PathStyle::windows,
                 R"(D:\a\b\c\d\e\f\bramil.exe)",
                 {R"(D:\a\app\server.py)", R"(D:\app\server.py)"},
                 {},
                 ScriptService{R"(D:\a)", R"(D:\a\app)", R"(D:\a\app\server.py)"},
                 six_levels_from_f},
        WalkCase{"script_above_the_fifth_ancestor_is_never_looked_at",
                 PathStyle::windows,
                 R"(D:\a\b\c\d\e\f\bramil.exe)",
                 {R"(D:\app\server.py)"},
                 {},
                 std::nullopt,
                 six_levels_from_f},
        WalkCase{"walk_tests_the_drive_root_and_stops_there",
                 PathStyle::windows,
                 R"(C:\Apps\bramil.exe)",
                 {},
                 {},
                 std::nullopt,
                 {R"(C:\Apps\app\server.py)", R"(C:\app\server.py)"}},
        WalkCase{"script_at_the_drive_root_is_found",
                 PathStyle::windows,
                 R"(C:\Apps\bramil.exe)",
                 {R"(C:\app\server.py)"},
                 {},
                 ScriptService{R"(C:\)", R"(C:\app)", R"(C:\app\server.py)"},
                 {R"(C:\Apps\app\server.py)", R"(C:\app\server.py)"}},
        WalkCase{"script_beside_the_program_wins_over_one_higher_up",
                 PathStyle::windows,
                 R"(D:\Bramil\bramil.exe)",
                 {R"(D:\Bramil\app\server.py)", R"(D:\app\server.py)"},
                 {},
                 ScriptService{R"(D:\Bramil)", R"(D:\Bramil\app)", R"(D:\Bramil\app\server.py)"},
                 {R"(D:\Bramil\app\server.py)"}},
        WalkCase{"directory_named_like_the_script_does_not_count",
                 PathStyle::windows,
                 R"(D:\Bramil\bramil.exe)",
                 {R"(D:\app\server.py)"},
                 {R"(D:\Bramil\app\server.py)"},
                 ScriptService{R"(D:\)", R"(D:\app)", R"(D:\app\server.py)"},
                 {R"(D:\Bramil\app\server.py)", R"(D:\app\server.py)"}},
        WalkCase{"unreadable_program_path_means_no_script",
                 PathStyle::windows,
                 std::nullopt,
                 {R"(D:\app\server.py)"},
                 {},
                 std::nullopt,
                 {}},
        WalkCase{"program_path_without_parent_means_no_script",
                 PathStyle::windows,
                 "bramil.exe",
                 {R"(app\server.py)"},
                 {},
                 std::nullopt,
                 {}},
        WalkCase{"posix_installation_one_level_above_the_program",
                 PathStyle::posix,
                 "/opt/bramil/bin/bramil",
                 {"/opt/bramil/app/server.py"},
                 {},
                 ScriptService{"/opt/bramil", "/opt/bramil/app", "/opt/bramil/app/server.py"},
                 {"/opt/bramil/bin/app/server.py", "/opt/bramil/app/server.py"}},
        WalkCase{"posix_walk_stops_after_the_root",
                 PathStyle::posix,
                 "/bramil",
                 {},
                 {},
                 std::nullopt,
                 {"/app/server.py"}}),
    [](const auto& test) { return std::string(test.param.name); });

class InterpreterCandidates : public ::testing::TestWithParam<ListCase> {};

TEST_P(InterpreterCandidates, come_in_the_scheme_order_with_the_shipped_one_only_when_present) {
  const auto& given = GetParam();
  FakePaths paths(given.style);
  paths.regular_files = given.files;

  // The script comes straight from the row and no walk is run, so tested() holds only what this
  // call looks at.
  const auto candidates = lister_candidats(paths, paths, given.script, *given.scheme);

  EXPECT_EQ(candidates, given.expected);
  // Holds for rows with and without the shipped interpreter. The bare commands such as py and
  // python3 must be listed without a look at the disk.
  EXPECT_EQ(paths.tested().size(), 1U) << "the shipped interpreter is tested exactly once";
}

// The first path is the one that matters for the list: the shipped interpreter is expected at
// python\python.exe below D:\Bramil, and for Linux at python/bin/python3 below /opt/bramil.
const ScriptService windows_script{R"(D:\Bramil)", R"(D:\Bramil\app)",
                                   R"(D:\Bramil\app\server.py)"};
const ScriptService linux_script{"/opt/bramil", "/opt/bramil/app", "/opt/bramil/app/server.py"};

// The shipped interpreter goes just before the plain python entry, third on Windows and second on
// Linux. Without it the others keep their order and no gap is left.
INSTANTIATE_TEST_SUITE_P(
    Order, InterpreterCandidates,
    ::testing::Values(
        ListCase{
            "windows_with_shipped_interpreter",
            PathStyle::windows,
            &interpretes_windows(),
            windows_script,
            {R"(D:\Bramil\python\python.exe)"},
            {{"py", {}}, {"py", {"-3"}}, {R"(D:\Bramil\python\python.exe)", {}}, {"python", {}}}},
        ListCase{"windows_without_shipped_interpreter",
                 PathStyle::windows,
                 &interpretes_windows(),
                 windows_script,
                 {},
                 {{"py", {}}, {"py", {"-3"}}, {"python", {}}}},
        ListCase{"linux_with_shipped_interpreter",
                 PathStyle::posix,
                 &interpretes_linux(),
                 linux_script,
                 {"/opt/bramil/python/bin/python3"},
                 {{"python3", {}}, {"/opt/bramil/python/bin/python3", {}}, {"python", {}}}},
        ListCase{"linux_without_shipped_interpreter",
                 PathStyle::posix,
                 &interpretes_linux(),
                 linux_script,
                 {},
                 {{"python3", {}}, {"python", {}}}}),
    [](const auto& test) { return std::string(test.param.name); });

// Chains both searches. The walk misses in D:\Bramil\bin and hits in D:\Bramil, which becomes the
// root, so the python.exe lying beside the program under bin must not be listed.
TEST(InterpreterCandidates, shipped_interpreter_is_looked_for_under_the_installation_root_only) {
  FakePaths paths(PathStyle::windows);
  paths.executable = R"(D:\Bramil\bin\bramil.exe)";
  paths.regular_files = {R"(D:\Bramil\app\server.py)", R"(D:\Bramil\bin\python\python.exe)"};

  const auto script = localiser_script(paths, paths);
  // Has to be an ASSERT, because *script is read just below and an empty optional must not be
  // dereferenced.
  ASSERT_TRUE(script);
  const auto candidates = lister_candidats(paths, paths, *script, interpretes_windows());

  const std::vector<CandidatInterprete> expected = {{"py", {}}, {"py", {"-3"}}, {"python", {}}};
  EXPECT_EQ(candidates, expected);
  // The same object also recorded the walk, so only the last entry belongs to the interpreter
  // search.
  EXPECT_EQ(paths.tested().back(), R"(D:\Bramil\python\python.exe)");
}

class UntrustedFolders : public ::testing::TestWithParam<TrustCase> {};

TEST_P(UntrustedFolders, are_passed_over_as_if_they_held_no_script) {
  const auto& given = GetParam();
  FakePaths paths(given.style);
  paths.executable = given.executable;
  paths.regular_files = given.files;
  paths.untrusted = given.untrusted;

  const auto found = localiser_script(paths, paths);

  // Reads chemin only when something was found; otherwise both sides are compared as empty
  // optionals.
  EXPECT_EQ(found ? std::optional(found->chemin) : std::nullopt, given.found);
}

// Distrust of the root, of its app folder or of the script is enough to reject that level, and the
// walk then tries the parent. In the last row /opt is untrusted but lies above the chosen root
// /opt/bramil, so it does not count against the script. Where the rejected level held the only
// script, the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Trust, UntrustedFolders,
    ::testing::Values(
        TrustCase{"an_untrusted_root_lets_the_walk_go_on_upward",
                  PathStyle::windows,
                  R"(D:\Bramil\programme\bramil.exe)",
                  {R"(D:\Bramil\programme\app\server.py)", R"(D:\Bramil\app\server.py)"},
                  {R"(D:\Bramil\programme)"},
                  R"(D:\Bramil\app\server.py)"},
        TrustCase{"an_untrusted_script_folder_lets_the_walk_go_on_upward",
                  PathStyle::windows,
                  R"(D:\Bramil\programme\bramil.exe)",
                  {R"(D:\Bramil\programme\app\server.py)", R"(D:\Bramil\app\server.py)"},
                  {R"(D:\Bramil\programme\app)"},
                  R"(D:\Bramil\app\server.py)"},
        TrustCase{"an_untrusted_script_lets_the_walk_go_on_upward",
                  PathStyle::posix,
                  "/opt/bramil/programme/bramil",
                  {"/opt/bramil/programme/app/server.py", "/opt/bramil/app/server.py"},
                  {"/opt/bramil/programme/app/server.py"},
                  "/opt/bramil/app/server.py"},
        TrustCase{"a_script_planted_on_a_drive_root_others_may_create_folders_in_never_runs",
                  PathStyle::windows,
                  R"(C:\Program Files\Bramil\bramil.exe)",
                  {R"(C:\app\server.py)"},
                  {R"(C:\)"},
                  std::nullopt},
        TrustCase{"a_script_planted_in_the_shared_temporary_folder_never_runs",
                  PathStyle::posix,
                  "/tmp/bramil-0.2/bramil",
                  {"/tmp/app/server.py"},
                  {"/tmp"},
                  std::nullopt},
        TrustCase{"an_untrusted_folder_without_a_script_changes_nothing",
                  PathStyle::posix,
                  "/opt/bramil/bin/bramil",
                  {"/opt/bramil/app/server.py"},
                  {"/opt/bramil/bin", "/opt"},
                  "/opt/bramil/app/server.py"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(InterpreterCandidates,
     shipped_interpreter_untrusted_or_below_an_untrusted_folder_is_left_out) {
  struct Case {
    PathStyle style;
    const SchemaInterpretes* scheme;
    ScriptService script;
    std::string interpreter;
    std::string untrusted;
    std::vector<CandidatInterprete> expected;
  };
  // Distrust is placed on each step between the installation root and the interpreter: on Linux
  // python, then bin, then python3 itself. The root stays trusted, so the check has to cover the
  // whole chain and not just the file.
  const std::vector<Case> cases = {
      {PathStyle::windows,
       &interpretes_windows(),
       windows_script,
       R"(D:\Bramil\python\python.exe)",
       R"(D:\Bramil\python)",
       {{"py", {}}, {"py", {"-3"}}, {"python", {}}}},
      {PathStyle::posix,
       &interpretes_linux(),
       linux_script,
       "/opt/bramil/python/bin/python3",
       "/opt/bramil/python",
       {{"python3", {}}, {"python", {}}}},
      {PathStyle::posix,
       &interpretes_linux(),
       linux_script,
       "/opt/bramil/python/bin/python3",
       "/opt/bramil/python/bin",
       {{"python3", {}}, {"python", {}}}},
      {PathStyle::posix,
       &interpretes_linux(),
       linux_script,
       "/opt/bramil/python/bin/python3",
       "/opt/bramil/python/bin/python3",
       {{"python3", {}}, {"python", {}}}},
  };
  for (const auto& given : cases) {
    FakePaths paths(given.style);
    // The interpreter is present in every case, so its absence from the result can only come from
    // the distrust.
    paths.regular_files = {given.interpreter};
    paths.untrusted = {given.untrusted};

    // EXPECT lets the remaining cases run after a failure, and the printed path tells which one
    // failed, as these cases have no name.
    EXPECT_EQ(lister_candidats(paths, paths, given.script, *given.scheme), given.expected)
        << given.untrusted;
  }
}

}  // namespace
}  // namespace bramil::supervision::testing
