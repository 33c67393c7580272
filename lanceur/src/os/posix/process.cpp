#include "os/posix/process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "os/posix/own_environment.hpp"
#include "os/posix/paths.hpp"
#include "os/posix/reaper.hpp"
#include "os/posix/spawn.hpp"

namespace bramil::os::posix {

namespace {

StartError error_from(std::string_view what, int error) {
  return StartError{std::string(what) + ": " + std::strerror(error)};
}

bool is_executable_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The launcher's own directory, then each PATH entry in order. Only absolute
// entries count: an empty or relative entry would mean the working directory,
// where anything may lie.
std::optional<std::string> find_executable(std::string_view name,
                                           const std::optional<std::string>& own_directory) {
  if (own_directory) {
    if (auto candidate = join_path(*own_directory, name); is_executable_file(candidate)) {
      return candidate;
    }
  }
  const char* search_path = std::getenv("PATH");
  if (search_path == nullptr) {
    return std::nullopt;
  }
  std::string_view entries(search_path);
  while (true) {
    const auto separator = entries.find(':');
    const auto entry = entries.substr(0, separator);
    if (entry.starts_with('/')) {
      if (auto candidate = join_path(entry, name); is_executable_file(candidate)) {
        return candidate;
      }
    }
    if (separator == std::string_view::npos) {
      return std::nullopt;
    }
    entries.remove_prefix(separator + 1);
  }
}

std::vector<std::string> child_environment(const std::vector<EnvironmentSetting>& overrides) {
  const auto overridden = [&overrides](std::string_view name) {
    return std::any_of(overrides.begin(), overrides.end(),
                       [name](const auto& setting) { return setting.name == name; });
  };
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!overridden(name_of(text)) && !is_set_for_own_process(name_of(text))) {
      entries.emplace_back(text);
    }
  }
  for (auto& users : users_own_entries()) {
    if (!overridden(name_of(users))) {
      entries.push_back(std::move(users));
    }
  }
  for (const auto& setting : overrides) {
    entries.push_back(setting.name + "=" + setting.value);
  }
  return entries;
}

// execve wants null-terminated arrays of C strings.
std::vector<char*> c_string_array(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ExitState SystemProcess::query_exit() {
  siginfo_t info{};
  if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG) != 0) {
    // Our own child is gone from the wait list only once it has been reaped:
    // by an earlier query, or by the kernel when SIGCHLD is ignored.
    return errno == ECHILD ? ExitState::ended : ExitState::unknown;
  }
  return info.si_pid == 0 ? ExitState::running : ExitState::ended;
}

void SystemProcess::terminate() {
  if (reaping_) {
    stop_reaping(*reaping_);
  }
  // An ended process answers ESRCH; there is nothing more to do then.
  (void)::pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0);
}

Expected<std::unique_ptr<Process>, StartError> SystemProcessLauncher::start(
    const StartRequest& request) {
  std::string program = request.program;
  if (program.find('/') == std::string::npos) {
    auto found = find_executable(program, own_directory_);
    if (!found) {
      return Unexpected{StartError{"no executable named " + program}};
    }
    program = std::move(*found);
  }

  // argv[0] is the resolved path: an interpreter that finds its own files
  // from argv[0] then finds the ones beside the program actually run.
  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  auto argument_pointers = c_string_array(arguments);
  auto environment = child_environment(request.environment_overrides);
  auto environment_pointers = c_string_array(environment);

  const ChildImage image{
      .program = program.c_str(),
      .arguments = argument_pointers.data(),
      .environment = environment_pointers.data(),
      .working_directory =
          request.working_directory.empty() ? nullptr : request.working_directory.c_str(),
  };
  auto pidfd = spawn_tied_child(image);
  if (!pidfd) {
    return Unexpected{
        error_from(std::string(pidfd.error().step) + " " + program, pidfd.error().error)};
  }
  // A copy of the handle for the reaper: a child that ends by itself, long
  // after anyone asks about it, leaves no <defunct> entry behind.
  std::optional<ReapToken> reaping;
  if (UniqueFd copy(::fcntl(pidfd->get(), F_DUPFD_CLOEXEC, 0)); copy) {
    reaping = reap_when_it_ends(std::move(copy));
  }
  return std::unique_ptr<Process>(
      std::make_unique<SystemProcess>(std::move(pidfd).value(), reaping));
}

}  // namespace bramil::os::posix
