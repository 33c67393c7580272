/*
 * Checks how an argument list becomes a Windows command line and comes back whole. The first two
 * tests pin the exact text, for one argument and then for a whole line. The other two send the
 * same hard lists on a round trip, once through CommandLineToArgvW in this process and once
 * through a real child that reports what it was given.
 */
#include "os/win32/command_line.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// shellapi.h builds on the declarations of windows.h.
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "os/win32/process.hpp"
#include "support.hpp"

namespace bramil::test {
namespace {

using os::win32::build_command_line;
using os::win32::quote_argument;

struct QuotingCase {
  std::wstring argument;
  std::wstring quoted;
};

TEST(CommandLine, arguments_are_quoted_only_when_a_splitter_would_change_them) {
  const std::vector<QuotingCase> cases = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"line\nbreak", L"\"line\nbreak\""},
      {L"C:\\dir\\", L"C:\\dir\\"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},
      {L"C:\\my dir\\\\", L"\"C:\\my dir\\\\\\\\\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"\"", L"\"\\\"\""},
      {L"a\\b c", L"\"a\\b c\""},
  };
  for (const auto& [argument, quoted] : cases) {
    EXPECT_EQ(quote_argument(argument), quoted) << utf8(argument);
  }
}

TEST(CommandLine, the_program_is_quoted_and_each_argument_follows_one_space) {
  const std::vector<std::wstring> arguments = {L"-3", L"C:\\Program Files\\Bramil\\app\\server.py"};
  // The program is quoted even without a space in its path, unlike the argument -3 beside it.
  EXPECT_EQ(build_command_line(L"C:\\Windows\\py.exe", arguments),
            L"\"C:\\Windows\\py.exe\" -3 \"C:\\Program Files\\Bramil\\app\\server.py\"");
  EXPECT_EQ(build_command_line(L"C:\\python.exe", {}), L"\"C:\\python.exe\"");
}

// Argument lists that are hard to carry through a command line.
std::vector<std::vector<std::wstring>> hard_argument_lists() {
  return {
      {L"-3", L"C:\\Program Files\\Bramil compagnon\\app\\server.py"},
      {L"", L"after empty", L""},
      {L"trailing\\", L"trailing space\\", L"two\\\\", L"two spaced \\\\"},
      {L"\"", L"\"\"", L"say \"hi\"", L"a\\\"b", L"\\\"", L"a\\\\\"b c"},
      {L"tab\tinside", L"\ttab first", L"tab last\t"},
      {L"\\\\server\\share\\x y\\", L"C:\\d\\", L"naïve café ☕"},
  };
}

TEST(CommandLine, command_line_to_argv_gives_back_every_argument) {
  const std::wstring program = L"C:\\Program Files\\Python\\python.exe";
  for (const auto& arguments : hard_argument_lists()) {
    const std::wstring line = build_command_line(program, arguments);
    int count = 0;
    // One LocalFree releases the pointer array together with its strings, so `parsed` takes copies
    // while `split` still owns them.
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> split(
        CommandLineToArgvW(line.c_str(), &count), &LocalFree);
    ASSERT_NE(split, nullptr);
    const std::vector<std::wstring> parsed(split.get(), split.get() + count);
    std::vector<std::wstring> expected = {program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(parsed, expected) << utf8(line);
  }
}

TEST(CommandLine, a_child_sees_every_argument_intact_through_both_splitters) {
  const TemporaryDirectory directory;
  const std::wstring report = join(directory.path(), L"report.txt");
  for (const auto& arguments : hard_argument_lists()) {
    // All the lists share this path: a report left by the previous child could be taken for the
    // new one.
    DeleteFileW(report.c_str());
    const std::wstring program = install_interpreter(directory.path(), L"python.exe",
                                                     {"report " + utf8(report), "exit-after 0 0"});
    std::vector<std::string> utf8_arguments;
    utf8_arguments.reserve(arguments.size());
    for (const auto& argument : arguments) {
      utf8_arguments.push_back(utf8(argument));
    }
    os::win32::SystemProcessLauncher launcher;
    auto process = launcher.start({.program = utf8(program),
                                   .arguments = utf8_arguments,
                                   .working_directory = utf8(directory.path()),
                                   .environment_overrides = {}});
    ASSERT_TRUE(process) << process.error().description;
    const auto seen = wait_for_report(report);
    ASSERT_TRUE(seen);
    std::vector<std::wstring> expected = {program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    // The child splits its line twice, by the shell's rules and by its C runtime's, which differ
    // in how they treat some quotes; the quoting has to suit both.
    EXPECT_EQ(seen->shell_arguments, expected) << utf8(seen->command_line);
    EXPECT_EQ(seen->runtime_arguments, expected) << utf8(seen->command_line);
    // The next round installs to the same path, and Windows does not let the image of a running
    // process be overwritten.
    wait_for_exit(seen->pid, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace bramil::test
