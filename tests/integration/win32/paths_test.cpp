/*
 * Checks how paths are taken apart, classified and looked up on Windows, partly on plain strings
 * and partly on real files. The string cases pass literals to the classifying functions and need
 * nothing on disk. The file cases build a temporary directory, add symbolic links that must
 * already lie beside the test program, and ask SystemPaths about each entry. Paths cross between
 * UTF-8, which SystemPaths takes and returns, and UTF-16, which the Win32 calls take, so the tests
 * convert at each such border.
 */
#include "os/win32/paths.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "os/win32/module_path.hpp"
#include "os/win32/windows_path.hpp"
#include "path_grammar.hpp"
#include "support.hpp"

namespace bramil::test {
namespace {

using os::win32::has_extension;
using os::win32::is_absolute_path;
using os::win32::is_bare_name;

TEST(SystemPaths, parent_join_and_the_walk_up_follow_the_shared_grammar) {
  os::win32::SystemPaths paths;
  test::path_grammar::expect_follows_the_grammar(paths, test::path_grammar::Syntax::windows);
}

TEST(SystemPaths, the_users_cache_folder_is_its_local_application_data_folder) {
  const auto folder = os::win32::SystemPaths().user_cache_directory();
  ASSERT_TRUE(folder.has_value());
  const auto attributes = GetFileAttributesW(utf16(*folder).c_str());
  // Must come before the directory check: INVALID_FILE_ATTRIBUTES has all bits set, so a missing
  // folder would otherwise pass as a directory.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << *folder;
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0U) << *folder;
  EXPECT_TRUE(folder->ends_with("AppData\\Local")) << *folder;
}

TEST(WindowsPath, program_names_are_told_apart_from_paths) {
  EXPECT_TRUE(is_bare_name(L"py"));
  EXPECT_TRUE(is_bare_name(L"python.exe"));
  EXPECT_FALSE(is_bare_name(L"python\\python.exe"));
  // There is no separator here, but the drive prefix makes it a path relative to the current
  // directory of drive C, so it is not a bare name.
  EXPECT_FALSE(is_bare_name(L"C:python.exe"));
  EXPECT_FALSE(is_bare_name(L"./py"));
  EXPECT_FALSE(is_bare_name(L""));

  EXPECT_FALSE(has_extension(L"py"));
  EXPECT_TRUE(has_extension(L"py.exe"));
  // Whatever follows the last dot counts, even if it is no known program type: here ".11".
  EXPECT_TRUE(has_extension(L"python3.11"));
  // Only the last component matters, so the dot in "dir.d" is ignored; in the next case a leading
  // dot starts a name, not an extension.
  EXPECT_FALSE(has_extension(L"C:\\dir.d\\py"));
  EXPECT_FALSE(has_extension(L".profile"));

  EXPECT_TRUE(is_absolute_path(L"C:\\bin"));
  EXPECT_TRUE(is_absolute_path(L"c:/bin"));
  EXPECT_TRUE(is_absolute_path(L"\\\\server\\share"));
  // A drive without a following separator, or a separator without a drive, still depends on the
  // current directory or drive. Both have to be rejected, although each looks half absolute.
  EXPECT_FALSE(is_absolute_path(L"C:bin"));
  EXPECT_FALSE(is_absolute_path(L"\\bin"));
  EXPECT_FALSE(is_absolute_path(L"bin"));
  EXPECT_FALSE(is_absolute_path(L"."));
  EXPECT_FALSE(is_absolute_path(L""));
}

TEST(SystemPaths, the_regular_file_test_is_true_only_for_files_after_links_are_followed) {
  const TemporaryDirectory directory;
  write_file(join(directory.path(), L"server.py"), "print()\n");
  // Creates a directory with a script's name, so that a test of mere existence would give the
  // wrong answer for it.
  directory.make(L"app\\server.py");
  // Made by the build as real symbolic links, which Windows programs see
  // through Wine's drive mapping.
  const std::wstring links = beside_self(L"links");
  struct Case {
    std::wstring path;
    bool regular;
  };
  // Each way of not being a regular file has its case: a directory, a missing name, a missing
  // parent, a name with characters Windows forbids. Links are judged by their target, so a broken
  // one is false.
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
  // These two bytes are not valid UTF-8 and have no UTF-16 form; the answer has to be false, not a
  // failure.
  EXPECT_FALSE(paths.is_regular_file("\xff\xfe"));
}

TEST(SystemPaths, the_executable_path_is_read_whole_when_it_outgrows_the_first_buffer) {
  // Wine starts no program from a path longer than MAX_PATH, so the growth
  // is shown from a buffer smaller than this program's path instead.
  const auto whole = os::win32::module_path();
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->ends_with(L"\\win32_os_test.exe")) << utf8(*whole);
  // The last two sizes sit on either side of the limit. For a path of 40 characters, a buffer of
  // 40 has no room for the terminating null and 41 just has; 1 and 8 are far too small.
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
