// Helpers shared by the POSIX integration tests: scratch directories, files,
// and the test binary's own child modes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/process.hpp"

namespace bramil::test {

// Set in a child's environment, it makes the test binary act as that child
// instead of running tests.
inline constexpr const char* child_mode_variable = "BRAMIL_TEST_CHILD";

// What a child started with the test binary does. Each writes its report to
// the file named by its first argument.
namespace child_mode {
// Reports its pid, ignores SIGTERM, SIGINT and SIGHUP, sleeps up to 2 min.
inline constexpr std::string_view sleep = "sleep";
// Reports its pid and exits with status 3.
inline constexpr std::string_view exit = "exit";
// Reports the descriptors it holds, one number a line.
inline constexpr std::string_view list_descriptors = "list-descriptors";
// Reports the executable path the POSIX layer reads for it.
inline constexpr std::string_view executable_path = "executable-path";
// Reports the signals it was started with blocked, as the kernel shows them.
inline constexpr std::string_view blocked_signals = "blocked-signals";
}  // namespace child_mode

// Runs the child mode named in the environment; nothing when none is set.
std::optional<int> run_child_mode(int argc, char** argv);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. Its path has no symbolic link.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path test_binary();
void write_file(const std::filesystem::path& path, std::string_view content);
std::string read_file(const std::filesystem::path& path);
// Waits until the file exists and is not empty, or gives nothing after `limit`.
std::optional<std::string> await_file(const std::filesystem::path& path,
                                      std::chrono::milliseconds limit);

// Queries until the process is seen to end; false when `limit` passes first.
bool await_end(os::Process& process, std::chrono::milliseconds limit);

// True while the child with this pid exists and has not ended; never reaps.
bool child_is_running(pid_t pid);

// True when this process has no child at all, running or ended-but-unreaped.
bool has_no_children();

inline constexpr std::chrono::milliseconds generous_limit{15000};

// Sets an environment variable, or removes it when given nothing, and puts
// back what was there before when the object goes.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value);
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Makes `directory` the working directory until the object goes.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& directory);
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
  ~ScopedWorkingDirectory();

 private:
  std::filesystem::path previous_;
};

}  // namespace bramil::test
