// Paths as the backend location walks them.
#include "os/posix/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "os/posix/process.hpp"
#include "path_grammar.hpp"
#include "support.hpp"

namespace bramil::test {
namespace {

namespace fs = std::filesystem;

TEST(PosixPaths, parent_join_and_the_walk_up_follow_the_shared_grammar) {
  os::posix::SystemPaths paths;
  test::path_grammar::expect_follows_the_grammar(paths, test::path_grammar::Syntax::posix);
}

// Each case sets both variables anew, so the answer depends on nothing in the tester's own
// environment.
TEST(PosixPaths, the_users_cache_folder_is_the_absolute_xdg_one_or_the_one_in_the_home) {
  struct Case {
    std::optional<std::string> cache;
    std::optional<std::string> home;
    std::optional<std::string> folder;
  };
  // A relative or empty XDG_CACHE_HOME counts as unset and falls back to .cache in the home. The
  // home's trailing slash must not be doubled, and a relative or missing home leaves no folder at
  // all.
  const Case cases[] = {
      {"/home/camille/cache", "/home/camille", "/home/camille/cache"},
      {std::nullopt, "/home/camille", "/home/camille/.cache"},
      {"relatif/cache", "/home/camille", "/home/camille/.cache"},
      {"", "/home/camille/", "/home/camille/.cache"},
      {std::nullopt, "relatif", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& [cache, home, folder] : cases) {
    const ScopedVariable cache_variable("XDG_CACHE_HOME", cache);
    const ScopedVariable home_variable("HOME", home);
    EXPECT_EQ(os::posix::SystemPaths().user_cache_directory(), folder)
        << cache.value_or("(unset)") << ", " << home.value_or("(unset)");
  }
}

TEST(PosixPaths, regular_file_test_follows_links_and_refuses_everything_else) {
  ScratchDirectory scratch;
  const auto file = scratch.path() / "server.py";
  write_file(file, "print('bonjour')\n");
  fs::create_directory(scratch.path() / "dossier");
  fs::create_symlink(file, scratch.path() / "link-to-file");
  fs::create_symlink(scratch.path() / "dossier", scratch.path() / "link-to-directory");
  // Its target is never created, so following the link finds nothing.
  fs::create_symlink(scratch.path() / "absent", scratch.path() / "broken-link");
  ::mkfifo((scratch.path() / "fifo").c_str(), 0600);

  struct Case {
    fs::path path;
    bool regular;
  };
  // The last two fail for other reasons than absence: a regular file used as a folder, and a name
  // of 5000 bytes, beyond what a file system takes. Both must answer no and not throw.
  const Case cases[] = {
      {file, true},
      {scratch.path() / "link-to-file", true},
      {scratch.path() / "dossier", false},
      {scratch.path() / "link-to-directory", false},
      {scratch.path() / "broken-link", false},
      {scratch.path() / "absent", false},
      {scratch.path() / "fifo", false},
      // Whose attributes cannot be read at all.
      {file / "below-a-file", false},
      {scratch.path() / std::string(5000, 'x'), false},
  };
  os::posix::SystemPaths paths;
  for (const auto& [path, regular] : cases) {
    EXPECT_EQ(paths.is_regular_file(path.string()), regular) << path;
  }
}

TEST(PosixPaths, executable_path_is_read_whole_however_long_it_is) {
  ScratchDirectory scratch;
  // Longer than any first guess at a buffer, with spaces and accents.
  auto directory = scratch.path();
  // Each name is 38 or 39 bytes in UTF-8, well within the limit for one component. Sixteen of them
  // with their slashes add some 630 bytes to the path.
  for (int level = 0; level < 16; ++level) {
    directory /= "un dossier au nom très long, niveau " + std::to_string(level);
  }
  fs::create_directories(directory);
  const auto copy = directory / "bramil à l'essai";
  // A real copy is needed: through a symbolic link the kernel would report the original binary's
  // path.
  fs::copy_file(test_binary(), copy);
  const auto report = scratch.path() / "report";
  os::posix::SystemProcessLauncher launcher{std::nullopt};

  // The copy runs the same main, where the variable selects a child mode instead of the tests. Its
  // one argument tells it where to write the path it found.
  auto started = launcher.start(
      {.program = copy.string(),
       .arguments = {report.string()},
       .working_directory = scratch.path().string(),
       .environment_overrides = {{child_mode_variable, std::string(child_mode::executable_path)}}});
  ASSERT_TRUE(started.has_value());
  // The report is read only after the child has ended, so it cannot be half written.
  ASSERT_TRUE(await_end(*started.value(), generous_limit));

  // Checks the test's own premise, so that a shorter path cannot make the comparison below pass
  // without proving anything.
  EXPECT_GT(copy.string().size(), 512U);
  EXPECT_EQ(read_file(report), copy.string());
}

}  // namespace
}  // namespace bramil::test
