/*
 * Checks that a started program gets this process's environment with one variable forced to 1,
 * first on the block alone and then through a real launch. Lists of entries go through
 * build_environment_block and come back through split_environment_block, so results are compared
 * as entries and not as one buffer full of nulls. The same round trip on this process's own
 * variables gives the reference for the ordering test and for the child's report. That reference
 * is read from the live environment, so a test must set its variables before asking for it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "os/win32/environment_block.hpp"
#include "os/win32/process.hpp"
#include "support.hpp"

namespace bramil::test {
namespace {

using os::win32::build_environment_block;
using os::win32::split_environment_block;
using os::win32::WideSetting;

// The launch test passes the same name and value as narrow strings. The two must stay equal, or
// the reference no longer describes what the child is given.
const std::vector<WideSetting> no_browser = {{L"BRAMIL_SANS_NAVIGATEUR", L"1"}};

// `expected` is the whole result in order, so a lost, added or moved entry fails its row.
struct BlockCase {
  const char* name;
  std::vector<std::wstring> variables;
  std::vector<std::wstring> expected;
};

// Two rows turn on single character codes. '_' (0x5F) lies above 'Z' (0x5A) but below 'a' (0x61),
// so folding names to lower case would put _private first. '1' (0x31) lies below '=' (0x3D), so
// comparing whole entries would put A1=3 before A=2.
TEST(EnvironmentBlock, the_setting_takes_its_value_in_every_spelling_and_the_rest_is_sorted) {
  const std::vector<BlockCase> cases = {
      {"absent: added in its sorted place",
       {L"PATH=C:\\bin", L"APPDATA=C:\\data"},
       {L"APPDATA=C:\\data", L"BRAMIL_SANS_NAVIGATEUR=1", L"PATH=C:\\bin"}},
      {"present with another value: replaced",
       {L"BRAMIL_SANS_NAVIGATEUR=0", L"TEMP=C:\\t"},
       {L"BRAMIL_SANS_NAVIGATEUR=1", L"TEMP=C:\\t"}},
      {"spelt in lower case: the same variable, keeping its spelling",
       {L"bramil_sans_navigateur=0", L"TEMP=C:\\t"},
       {L"bramil_sans_navigateur=1", L"TEMP=C:\\t"}},
      {"spelt in mixed case twice: both copies set",
       {L"Bramil_Sans_Navigateur=0", L"BRAMIL_sans_NAVIGATEUR=2"},
       {L"Bramil_Sans_Navigateur=1", L"BRAMIL_sans_NAVIGATEUR=1"}},
      {"two names that differ only in case: both kept, in their order",
       {L"Path=C:\\a", L"TEMP=C:\\t", L"PATH=C:\\b"},
       {L"BRAMIL_SANS_NAVIGATEUR=1", L"Path=C:\\a", L"PATH=C:\\b", L"TEMP=C:\\t"}},
      {"names compare in upper case, so '_' sorts after every letter",
       {L"_private=1", L"zeta=2", L"Alpha=3"},
       {L"Alpha=3", L"BRAMIL_SANS_NAVIGATEUR=1", L"zeta=2", L"_private=1"}},
      {"a name is compared alone, not with its value",
       {L"AB=1", L"A=2", L"A1=3"},
       {L"A=2", L"A1=3", L"AB=1", L"BRAMIL_SANS_NAVIGATEUR=1"}},
      {"drive directories keep their leading '=' and values keep theirs",
       {L"X=a=b", L"=C:=C:\\work", L"=D:=D:\\"},
       {L"=C:=C:\\work", L"=D:=D:\\", L"BRAMIL_SANS_NAVIGATEUR=1", L"X=a=b"}},
      {"drive directories are named by their drive, so sort by it",
       {L"=D:=D:\\", L"=C:=C:\\work"},
       {L"=C:=C:\\work", L"=D:=D:\\", L"BRAMIL_SANS_NAVIGATEUR=1"}},
      {"an empty environment", {}, {L"BRAMIL_SANS_NAVIGATEUR=1"}},
  };
  for (const auto& [name, variables, expected] : cases) {
    const std::wstring block = build_environment_block(variables, no_browser);
    // Must stop the test here: with fewer than two characters, the subtraction on the next line
    // would wrap around and substr would throw.
    ASSERT_GE(block.size(), 2U) << name;
    // One null ends the last entry and a second ends the list.
    EXPECT_EQ(block.substr(block.size() - 2), std::wstring(2, L'\0')) << name;
    EXPECT_EQ(split_environment_block(block.c_str()), expected) << name;
  }
}

// The launcher's own entries, in the order the child must see them.
std::vector<std::wstring> expected_child_environment() {
  std::vector<std::wstring> variables;
  // A null result leaves the list empty, so the reference then holds nothing but the forced
  // setting.
  if (wchar_t* block = GetEnvironmentStringsW()) {
    variables = split_environment_block(block);
    // The entries are strings of their own by now, so the system's block can go.
    FreeEnvironmentStringsW(block);
  }
  return split_environment_block(build_environment_block(variables, no_browser).c_str());
}

// The entries of `seen` that `expected` lacks, and the reverse, for a
// readable failure; empty when both hold the same entries.
std::string difference(const std::vector<std::wstring>& seen,
                       const std::vector<std::wstring>& expected) {
  std::string text;
  for (const auto& entry : seen) {
    if (std::find(expected.begin(), expected.end(), entry) == expected.end()) {
      text += "\n  unexpected: " + utf8(entry);
    }
  }
  for (const auto& entry : expected) {
    if (std::find(seen.begin(), seen.end(), entry) == seen.end()) {
      text += "\n  missing: " + utf8(entry);
    }
  }
  // Both searches ignore how often an entry occurs: A=1 twice against A=1 once passes them, and
  // the sizes 2 and 1 tell them apart.
  if (text.empty() && seen.size() != expected.size()) {
    text = "a repeated entry";
  }
  return text;
}

// Folds a to z and leaves other characters, accented letters included, as they are.
std::wstring upper_case_ascii(std::wstring_view text) {
  std::wstring upper(text);
  for (auto& character : upper) {
    if (character >= L'a' && character <= L'z') {
      character = static_cast<wchar_t>(character - L'a' + L'A');
    }
  }
  return upper;
}

TEST(EnvironmentBlock, the_block_of_the_real_environment_ascends_by_upper_case_name) {
  const auto entries = expected_child_environment();
  // With no entry or just one, the loop would compare nothing and the test would pass without
  // having checked the order.
  ASSERT_GT(entries.size(), 3U);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    // Comparing neighbours is enough to prove the whole order. The comparison is strict, so two
    // names that differ only in case fail here.
    EXPECT_LT(upper_case_ascii(os::win32::variable_name(entries[i - 1])),
              upper_case_ascii(os::win32::variable_name(entries[i])))
        << utf8(entries[i - 1]) << " / " << utf8(entries[i]);
  }
}

struct ChildCase {
  const char* name;
  std::optional<std::wstring> upper_case_value;
  std::optional<std::wstring> lower_case_value;
};

TEST(EnvironmentBlock, a_child_sees_the_launcher_environment_with_bramil_sans_navigateur_set_to_1) {
  const std::vector<ChildCase> cases = {
      {"absent", std::nullopt, std::nullopt},
      {"present as 1", L"1", std::nullopt},
      {"present as 0", L"0", std::nullopt},
      {"present in lower case as 0", std::nullopt, L"0"},
  };
  const TemporaryDirectory directory;
  const std::wstring report = join(directory.path(), L"report.txt");
  const std::wstring program = install_interpreter(directory.path(), L"python.exe",
                                                   {"report " + utf8(report), "exit-after 0 0"});
  // Read when the child starts, not when the launcher started.
  const ScopedVariable late(L"BRAMIL_TEST_SET_LATE", L"late value");
  for (const auto& [name, upper, lower] : cases) {
    // Otherwise the wait below could take the previous row's report for this child's.
    DeleteFileW(report.c_str());
    const ScopedVariable upper_case(L"BRAMIL_SANS_NAVIGATEUR", upper);
    std::optional<ScopedVariable> lower_case;
    // Windows ignores case in variable names, so both spellings reach one variable. The lower-case
    // one is touched only in the row that gives it a value, and after the upper-case one, so that
    // its spelling is the one left. It is declared later and therefore undone first.
    if (lower) {
      lower_case.emplace(L"bramil_sans_navigateur", lower);
    }
    // Taken after the row's variables are set and before the start, so that it describes the
    // environment the launcher finds.
    const auto expected = expected_child_environment();

    os::win32::SystemProcessLauncher launcher;
    auto process = launcher.start({.program = utf8(program),
                                   .arguments = {},
                                   .working_directory = utf8(directory.path()),
                                   .environment_overrides = {{"BRAMIL_SANS_NAVIGATEUR", "1"}}});
    ASSERT_TRUE(process) << process.error().description;
    const auto seen = wait_for_report(report);
    ASSERT_TRUE(seen) << name;
    // Compared as sets: Wine sets its own variables (WINE*, SystemRoot,
    // SystemDrive) anew in every process it starts, which moves them, so
    // the order the child sees is partly Wine's.
    EXPECT_EQ(difference(seen->environment, expected), "") << name;
    const auto copies = std::count_if(
        seen->environment.begin(), seen->environment.end(), [](const std::wstring& entry) {
          return CompareStringOrdinal(entry.c_str(), 23, L"BRAMIL_SANS_NAVIGATEUR=", 23, TRUE) ==
                 CSTR_EQUAL;
        });
    // The name is matched without regard to case, so a child given both spellings would count 2.
    EXPECT_EQ(copies, 1) << name;
    // The reference comes from this process too, so the late variable is also looked for by its
    // literal text.
    EXPECT_NE(std::find(seen->environment.begin(), seen->environment.end(),
                        L"BRAMIL_TEST_SET_LATE=late value"),
              seen->environment.end())
        << name;
    // The next row reuses the same program and report path, and Windows does not delete the file
    // of a running program.
    wait_for_exit(seen->pid, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace bramil::test
