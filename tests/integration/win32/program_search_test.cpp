/*
 * Checks how a program's name becomes the path that is started, first by calling the search
 * functions with chosen lists and then from end to end. For the second part a copy of the test
 * program plays the launcher: where it is placed sets the launcher's directory, while PATH and the
 * working directory are set for each run. Where a start should succeed, the started program
 * reports its own path, which tells apart several copies with the same name.
 */
#include "os/win32/program_search.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace bramil::test {
namespace {

using namespace std::chrono_literals;
using os::win32::resolve_program;
using os::win32::search_directories;

TEST(
    ProgramSearch,
    the_launcher_directory_comes_first_and_path_entries_that_reach_the_working_directory_are_skipped) {
  // Of the entries to be dropped, C:drive-relative depends on drive C's current directory and
  // \rooted on the current drive; the others are empty or plainly relative. Quotes do not save a
  // relative entry.
  const auto directories =
      search_directories(L"C:\\Bramil", L"C:\\Windows\\system32", L"C:\\Windows",
                         L"C:\\one;;relative;.;..\\up;C:drive-relative;\\rooted;"
                         L"\\\\server\\share\\tools;D:/two;C:\\one;"
                         L"\"C:\\Program Files\\Python\";\"relative quoted\"");
  // The three fixed directories come first, then five entries of PATH in their own order. C:\one
  // stays in twice, D:/two keeps its slash, and the quoted entry loses its quotes.
  const std::vector<std::wstring> expected = {
      L"C:\\Bramil", L"C:\\Windows\\system32",    L"C:\\Windows",
      L"C:\\one",    L"\\\\server\\share\\tools", L"D:/two",
      L"C:\\one",    L"C:\\Program Files\\Python"};
  EXPECT_EQ(directories, expected);
}

TEST(ProgramSearch, a_bare_name_gets_exe_and_the_first_directory_holding_it_wins) {
  const TemporaryDirectory directory;
  const std::wstring first = directory.make(L"first");
  const std::wstring second = directory.make(L"second");
  const std::wstring empty = directory.make(L"empty");
  // The copy in the second directory is written first, so the order in which the files were made
  // cannot explain the result.
  write_file(join(second, L"py.exe"), "");
  write_file(join(first, L"py.exe"), "");
  write_file(join(second, L"tool.run"), "");
  // A file with exactly the bare name lies beside python.exe, yet "python" must resolve to the one
  // with the extension.
  write_file(join(second, L"python"), "");
  write_file(join(second, L"python.exe"), "");
  // The empty directory leads the list to show that a miss moves the search on to the next one.
  const std::vector<std::wstring> directories = {empty, first, second};

  EXPECT_EQ(resolve_program(L"py", directories), join(first, L"py.exe"));
  EXPECT_EQ(resolve_program(L"py.exe", directories), join(first, L"py.exe"));
  EXPECT_EQ(resolve_program(L"tool.run", directories), join(second, L"tool.run"));
  EXPECT_EQ(resolve_program(L"python", directories), join(second, L"python.exe"));
  EXPECT_EQ(resolve_program(L"absent", directories), std::nullopt);
  // A full path is the caller's choice and is not searched for.
  const std::wstring full = join(empty, L"python.exe");
  // No such file exists, as this directory holds nothing, and the path still comes back unchanged.
  EXPECT_EQ(resolve_program(full, directories), full);
}

// Runs a copy of this test program from `launcher_directory` that starts
// `program` the way the launcher does, with `path` as its PATH, in
// `working_directory`. True when the start succeeded.
bool start_from_launcher_in(const std::wstring& launcher_directory, const std::wstring& program,
                            const std::wstring& path, const std::wstring& working_directory) {
  // The copy inherits PATH from this process. It is restored only when this function returns,
  // after the copy has ended.
  const ScopedVariable search_path(L"PATH", path);
  // The copy returns 3 when its launcher reports a failed start and 0 otherwise, whatever the
  // started program's own exit code is.
  return run_copy_of_self(launcher_directory, {L"--start", program}, working_directory).exit_code ==
         0;
}

// Both copies write to one report, so that its module names the one started.
TEST(ProgramSearch, a_program_beside_the_launcher_is_found_before_one_on_path) {
  const TemporaryDirectory root;
  const std::wstring launcher = root.make(L"Bramil");
  const std::wstring on_path = root.make(L"bin");
  const std::wstring report = join(root.path(), L"report.txt");
  install_interpreter(launcher, L"py.exe", {"report " + utf8(report), "exit-after 0 0"});
  install_interpreter(on_path, L"py.exe", {"report " + utf8(report), "exit-after 0 0"});

  // The working directory is the root, which holds no py.exe of its own, so only the two installed
  // copies compete.
  ASSERT_TRUE(start_from_launcher_in(launcher, L"py", on_path, root.path()));
  const auto seen = wait_for_report(report, 10s);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->module, join(launcher, L"py.exe"));
}

TEST(ProgramSearch, a_program_on_path_is_found_in_path_order) {
  const TemporaryDirectory root;
  const std::wstring launcher = root.make(L"Bramil");
  const std::wstring first = root.make(L"first");
  const std::wstring second = root.make(L"second");
  const std::wstring report = join(root.path(), L"report.txt");
  install_interpreter(first, L"python.exe", {"report " + utf8(report), "exit-after 0 0"});
  install_interpreter(second, L"python.exe", {"report " + utf8(report), "exit-after 0 0"});

  // The launcher's directory holds only the copy of the test program, so the search has to go on
  // to PATH, where both entries have a python.exe.
  ASSERT_TRUE(start_from_launcher_in(launcher, L"python", first + L";" + second, root.path()));
  const auto seen = wait_for_report(report, 10s);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->module, join(first, L"python.exe"));
}

TEST(ProgramSearch, a_program_only_in_the_working_directory_is_not_found) {
  const TemporaryDirectory root;
  const std::wstring launcher = root.make(L"Bramil");
  const std::wstring working = root.make(L"travail");
  // No report is asked for, since nothing should start. If it does start, it exits by itself and
  // the exit code gives it away.
  install_interpreter(working, L"py.exe", {"exit-after 0 0"});

  // Even a PATH that names the working directory relatively does not reach it.
  EXPECT_FALSE(start_from_launcher_in(launcher, L"py", L".;;travail", working));
}

TEST(ProgramSearch, an_extension_already_present_is_kept) {
  const TemporaryDirectory root;
  const std::wstring launcher = root.make(L"Bramil");
  const std::wstring on_path = root.make(L"bin");
  const std::wstring report = join(root.path(), L"report.txt");
  // install_interpreter replaces the last four characters of the name, and ".run" is as long as
  // ".exe", so the behaviour file is tool.behaviour.
  install_interpreter(on_path, L"tool.run", {"report " + utf8(report), "exit-after 0 0"});

  ASSERT_TRUE(start_from_launcher_in(launcher, L"tool.run", on_path, root.path()));
  const auto seen = wait_for_report(report, 10s);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->module, join(on_path, L"tool.run"));
}

}  // namespace
}  // namespace bramil::test
