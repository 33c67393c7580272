// The backend script's location found by the backend with the real Win32
// paths, from a copy of this test program placed where each case needs it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace bramil::test {
namespace {

std::string locate_from(const std::wstring& launcher_directory) {
  const auto run = run_copy_of_self(launcher_directory, {L"--locate"});
  EXPECT_EQ(run.exit_code, 0U) << run.standard_error;
  return without_line_break(run.standard_output);
}

void place_script(const TemporaryDirectory& root, std::wstring_view directory) {
  root.make(std::wstring(directory) + L"\\app");
  write_file(join(root.path(), std::wstring(directory) + L"\\app\\server.py"), "print()\n");
}

TEST(Location, six_directories_are_searched_and_the_seventh_is_not) {
  const TemporaryDirectory root;
  const std::wstring deep = root.make(L"a\\b\\c\\d\\e\\f");
  root.make(L"app");
  write_file(join(root.path(), L"app\\server.py"), "print()\n");
  EXPECT_EQ(locate_from(deep), "none");

  place_script(root, L"a");
  EXPECT_EQ(locate_from(deep), utf8(join(root.path(), L"a\\app\\server.py")));
}

TEST(Location, the_nearest_script_wins) {
  const TemporaryDirectory root;
  place_script(root, L"Bramil");
  place_script(root, L"Bramil\\programme");
  EXPECT_EQ(locate_from(join(root.path(), L"Bramil\\programme")),
            utf8(join(root.path(), L"Bramil\\programme\\app\\server.py")));
}

TEST(Location, a_directory_named_server_py_does_not_count) {
  const TemporaryDirectory root;
  place_script(root, L"Bramil");
  root.make(L"Bramil\\programme\\app\\server.py");
  EXPECT_EQ(locate_from(join(root.path(), L"Bramil\\programme")),
            utf8(join(root.path(), L"Bramil\\app\\server.py")));
}

// A script folder everyone may add to (Wine keeps such a grant: it is a
// Unix mode's) is passed over, and the walk goes on to the trusted one.
TEST(Location, a_script_folder_others_may_write_to_is_passed_over) {
  const TemporaryDirectory root;
  place_script(root, L"Bramil");
  place_script(root, L"Bramil\\programme");
  const std::wstring me = own_sid_text();
  ASSERT_FALSE(me.empty());
  set_access_list(
      join(root.path(), L"Bramil\\programme\\app"),
      L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + me + L")(A;OICI;0x1301bf;;;WD)");
  EXPECT_EQ(locate_from(join(root.path(), L"Bramil\\programme")),
            utf8(join(root.path(), L"Bramil\\app\\server.py")));
}

}  // namespace
}  // namespace bramil::test
