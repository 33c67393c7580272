// Cases that need the drive root of their own Wine prefix: the walk up
// from the program's directory tests the root like any other directory, and
// ends there.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support.hpp"

namespace bramil::test {
namespace {

std::string locate_from(const std::wstring& launcher_directory) {
  return without_line_break(run_copy_of_self(launcher_directory, {L"--locate"}).standard_output);
}

TEST(DriveRoot, from_a_directory_just_below_the_root_the_root_is_searched_last) {
  const std::wstring apps = L"C:\\Apps";
  EXPECT_EQ(locate_from(apps), "none");

  make_directories(L"C:\\app");
  write_file(L"C:\\app\\server.py", "print()\n");
  EXPECT_EQ(locate_from(apps), "C:\\app\\server.py");
  DeleteFileW(L"C:\\app\\server.py");
  RemoveDirectoryW(L"C:\\app");
}

// Windows lets every signed-in user create folders in a drive root: a
// server.py another account planted there would run with the rights of
// whoever opens Bramil. Wine shows the grant when it is everyone's.
TEST(DriveRoot, a_script_in_a_root_others_may_create_folders_in_is_never_used) {
  const std::wstring me = own_sid_text();
  ASSERT_FALSE(me.empty());
  set_access_list(L"C:\\", L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + me +
                               L")(A;OICI;0x1200a9;;;BU)(A;CI;LC;;;WD)");
  make_directories(L"C:\\app");
  write_file(L"C:\\app\\server.py", "print()\n");
  EXPECT_EQ(locate_from(L"C:\\Apps"), "none");
  DeleteFileW(L"C:\\app\\server.py");
  RemoveDirectoryW(L"C:\\app");
  set_access_list(L"C:\\", L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + me +
                               L")(A;OICI;0x1200a9;;;WD)");
}

}  // namespace
}  // namespace bramil::test
