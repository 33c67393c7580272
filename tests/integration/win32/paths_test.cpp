#include "os/win32/paths.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "os/win32/module_path.hpp"
#include "os/win32/windows_path.hpp"
#include "support.hpp"

namespace bramil::test {
namespace {

using os::win32::has_extension;
using os::win32::is_absolute_path;
using os::win32::is_bare_name;
using os::win32::join_path;
using os::win32::parent_path;

struct ParentCase {
  std::wstring path;
  std::optional<std::wstring> parent;
};

TEST(WindowsPath, the_parent_is_the_path_without_its_last_component_and_roots_have_none) {
  const std::vector<ParentCase> cases = {
      {L"D:\\a\\b\\c", L"D:\\a\\b"},
      {L"C:\\Apps", L"C:\\"},
      {L"C:\\Apps\\", L"C:\\"},
      {L"C:\\", std::nullopt},
      {L"C:/Apps/bramil.exe", L"C:/Apps"},
      {L"C:\\a\\\\b", L"C:\\a"},
      {L"\\\\server\\share\\dir\\bramil.exe", L"\\\\server\\share\\dir"},
      {L"\\\\server\\share\\dir", L"\\\\server\\share\\"},
      {L"\\\\server\\share\\", std::nullopt},
      {L"\\\\server\\share", std::nullopt},
      {L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a"},
      {L"\\\\?\\C:\\a", L"\\\\?\\C:\\"},
      {L"\\\\?\\C:\\", std::nullopt},
      {L"\\\\?\\C:\\a/b", L"\\\\?\\C:\\"},
      {L"\\\\?\\UNC\\server\\share\\dir", L"\\\\?\\UNC\\server\\share\\"},
      {L"\\\\?\\UNC\\server\\share\\", std::nullopt},
      {L"relative\\name", L"relative"},
      {L"name", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& [path, parent] : cases) {
    EXPECT_EQ(parent_path(path), parent) << utf8(path);
  }
}

TEST(WindowsPath, walking_up_from_a_deep_directory_reaches_the_drive_root_and_stops) {
  std::vector<std::wstring> walked;
  for (std::optional<std::wstring> directory = L"D:\\a\\b\\c\\d\\e\\f"; directory;
       directory = parent_path(*directory)) {
    walked.push_back(*directory);
  }
  const std::vector<std::wstring> expected = {L"D:\\a\\b\\c\\d\\e\\f",
                                              L"D:\\a\\b\\c\\d\\e",
                                              L"D:\\a\\b\\c\\d",
                                              L"D:\\a\\b\\c",
                                              L"D:\\a\\b",
                                              L"D:\\a",
                                              L"D:\\"};
  EXPECT_EQ(walked, expected);
}

TEST(WindowsPath, joining_puts_exactly_one_separator_between_directory_and_name) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"C:\\Apps", L"app", L"C:\\Apps\\app"},
      {L"C:\\", L"app", L"C:\\app"},
      {L"\\\\server\\share\\", L"app", L"\\\\server\\share\\app"},
      {L"C:/Apps/", L"app", L"C:/Apps/app"},
      {L"", L"app", L"app"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(join_path(row[0], row[1]), row[2]) << utf8(row[0]);
  }
  EXPECT_EQ(join_path(std::string_view("C:\\Bramil é"), std::string_view("app")),
            "C:\\Bramil é\\app");
}

TEST(WindowsPath, program_names_are_told_apart_from_paths) {
  EXPECT_TRUE(is_bare_name(L"py"));
  EXPECT_TRUE(is_bare_name(L"python.exe"));
  EXPECT_FALSE(is_bare_name(L"python\\python.exe"));
  EXPECT_FALSE(is_bare_name(L"C:python.exe"));
  EXPECT_FALSE(is_bare_name(L"./py"));
  EXPECT_FALSE(is_bare_name(L""));

  EXPECT_FALSE(has_extension(L"py"));
  EXPECT_TRUE(has_extension(L"py.exe"));
  EXPECT_TRUE(has_extension(L"python3.11"));
  EXPECT_FALSE(has_extension(L"C:\\dir.d\\py"));
  EXPECT_FALSE(has_extension(L".profile"));

  EXPECT_TRUE(is_absolute_path(L"C:\\bin"));
  EXPECT_TRUE(is_absolute_path(L"c:/bin"));
  EXPECT_TRUE(is_absolute_path(L"\\\\server\\share"));
  EXPECT_FALSE(is_absolute_path(L"C:bin"));
  EXPECT_FALSE(is_absolute_path(L"\\bin"));
  EXPECT_FALSE(is_absolute_path(L"bin"));
  EXPECT_FALSE(is_absolute_path(L"."));
  EXPECT_FALSE(is_absolute_path(L""));
}

TEST(SystemPaths, the_regular_file_test_is_true_only_for_files_after_links_are_followed) {
  const TemporaryDirectory directory;
  write_file(join(directory.path(), L"server.py"), "print()\n");
  directory.make(L"app\\server.py");
  // Made by the build as real symbolic links, which Windows programs see
  // through Wine's drive mapping.
  const std::wstring links = beside_self(L"links");
  struct Case {
    std::wstring path;
    bool regular;
  };
  const std::vector<Case> cases = {
      {join(directory.path(), L"server.py"), true},
      {join(directory.path(), L"app\\server.py"), false},
      {join(directory.path(), L"app"), false},
      {join(directory.path(), L"missing.py"), false},
      {join(directory.path(), L"missing\\server.py"), false},
      {join(directory.path(), L"bad<name>.py"), false},
      {join(links, L"to-file"), true},
      {join(links, L"to-directory"), false},
      {join(links, L"broken"), false},
  };
  os::win32::SystemPaths paths;
  for (const auto& [path, regular] : cases) {
    EXPECT_EQ(paths.is_regular_file(utf8(path)), regular) << utf8(path);
  }
  EXPECT_FALSE(paths.is_regular_file("\xff\xfe"));
}

TEST(SystemPaths, the_executable_path_is_read_whole_when_it_outgrows_the_first_buffer) {
  // Wine starts no program from a path longer than MAX_PATH, so the growth
  // is shown from a buffer smaller than this program's path instead.
  const auto whole = os::win32::module_path();
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->ends_with(L"\\win32_os_test.exe")) << utf8(*whole);
  for (const std::size_t capacity :
       {std::size_t{1}, std::size_t{8}, whole->size(), whole->size() + 1}) {
    EXPECT_EQ(os::win32::module_path(capacity), whole) << capacity;
  }
  os::win32::SystemPaths paths;
  EXPECT_EQ(paths.executable_path(), utf8(*whole));
  EXPECT_TRUE(paths.is_regular_file(utf8(*whole)));
}

}  // namespace
}  // namespace bramil::test
