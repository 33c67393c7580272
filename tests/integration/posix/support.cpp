/*
 * Serves both sides of the spawn tests. In a child, main calls run_child_mode first, which acts on
 * the mode variable and leaves its findings in the file named by argv[1]. In the test process, the
 * waiting helpers poll that file or the process against a steady-clock deadline, and two wait
 * queries look at children without reaping them. The scoped classes change the environment, the
 * working directory or the disk and put things back when destroyed. Environment and working
 * directory belong to the whole process, so those changes reach its other threads too.
 */
#include "support.hpp"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "os/posix/paths.hpp"

namespace bramil::test {

namespace {

// Written whole under a temporary name, so a reader never sees half a report.
void write_report(const char* path, std::string_view content) {
  const std::string partial = std::string(path) + ".partial";
  write_file(partial, content);
  std::filesystem::rename(partial, path);
}

// Lists the open descriptors one number per line, leaving out the one the listing itself opens. An
// unreadable folder gives an empty string.
std::string descriptors_held() {
  std::string listing;
  DIR* directory = ::opendir("/proc/self/fd");
  if (directory == nullptr) {
    return listing;
  }
  const int own = ::dirfd(directory);
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name(entry->d_name);
    // The dot entries are tested first, since stoi would throw on them.
    if (name == "." || name == ".." || std::stoi(std::string(name)) == own) {
      continue;
    }
    listing += std::string(name) + "\n";
  }
  ::closedir(directory);
  return listing;
}

}  // namespace

// Without the mode variable it returns nothing, and main goes on to run the tests. Otherwise the
// value is the child's exit status, with 2 for a missing report path or an unknown mode.
std::optional<int> run_child_mode(int argc, char** argv) {
  const char* mode = std::getenv(child_mode_variable);
  if (mode == nullptr) {
    return std::nullopt;
  }
  if (argc < 2) {
    return 2;
  }
  const char* report = argv[1];
  const std::string_view requested(mode);
  if (requested == child_mode::sleep) {
    // Ignored before the pid is reported, so a test that has read the pid knows the signals no
    // longer work.
    for (const int polite : {SIGTERM, SIGINT, SIGHUP}) {
      ::signal(polite, SIG_IGN);
    }
    write_report(report, std::to_string(::getpid()));
    // Bounded, so a child that no test kills still goes away by itself.
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
  }
  if (requested == child_mode::exit) {
    write_report(report, std::to_string(::getpid()));
    return 3;
  }
  if (requested == child_mode::list_descriptors) {
    write_report(report, descriptors_held());
    return 0;
  }
  if (requested == child_mode::blocked_signals) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigBlk:")) {
        write_report(report, line);
      }
    }
    return 0;
  }
  if (requested == child_mode::executable_path) {
    write_report(report, os::posix::read_executable_path().value_or("<none>"));
    return 0;
  }
  return 2;
}

// mkdtemp replaces the six X in place, hence the writable string. The canonical form matters where
// the temporary directory is reached through a link: a child reports the resolved path, and the
// tests compare text.
ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bramil-posix-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = std::filesystem::canonical(pattern);
}

// Owner rights are added back to the top folder first, as a test may have taken them away. Errors
// go to a code because a destructor must not throw.
ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path test_binary() { return std::filesystem::canonical("/proc/self/exe"); }

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << content;
  // Flushed before the check, because a full disk may show up only when the buffer is written out.
  // A failed open ends here as well.
  if (!stream.flush()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// A file that cannot be opened gives an empty string, just like an empty one.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

std::optional<std::string> await_file(const std::filesystem::path& path,
                                      std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(path)) {
      // Empty counts as not there yet, so a file seen between its creation and its first write is
      // not taken for the result.
      if (auto content = read_file(path); !content.empty()) {
        return content;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// False means the end was not seen within the limit; the process is left as it is.
bool await_end(os::Process& process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (process.query_exit() == os::ExitState::ended) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// With WNOHANG, waitid succeeds and leaves the pid at 0 when the child exists but has not ended.
// WNOWAIT keeps an ended child waitable, so asking does not disturb a later reap. A pid that is
// not our child gives false.
bool child_is_running(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// A running child or a zombie makes waitid succeed, so ECHILD alone means none is left, those of
// earlier tests included.
bool has_no_children() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

namespace {

// No value means unset, which is not the same as set to an empty string.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // Copied before the change below, which may invalidate the pointer getenv returned.
  if (const char* previous = std::getenv(name_.c_str())) {
    previous_ = previous;
  }
  set_variable(name_, value);
}

ScopedVariable::~ScopedVariable() { set_variable(name_, previous_); }

// The old folder is recorded before the move. If the new one cannot be entered the constructor
// throws, and the working directory stays as it was.
ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace bramil::test
