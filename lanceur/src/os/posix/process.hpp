// Child processes on Linux, held by a pidfd: the handle names the process
// itself, never a number the kernel may give to another one later.
#pragma once

#include <optional>
#include <string>

#include "os/posix/reaper.hpp"
#include "os/posix/unique_fd.hpp"
#include "os/process.hpp"

namespace bramil::os::posix {

class SystemProcess final : public Process {
 public:
  // `reaping` names the process to the reaper, which reaps it when it ends
  // by itself.
  SystemProcess(UniqueFd pidfd, std::optional<ReapToken> reaping)
      : pidfd_(std::move(pidfd)), reaping_(reaping) {}

  // Reaps the child when it has ended, if the reaper has not already done
  // so. Keeps no state of its own, so it may run while another thread
  // terminates the same process.
  ExitState query_exit() override;
  // Ended by the launcher, which is on its way out, the process is left to
  // whoever inherits it.
  void terminate() override;

 private:
  UniqueFd pidfd_;
  std::optional<ReapToken> reaping_;
};

class SystemProcessLauncher final : public ProcessLauncher {
 public:
  // `own_directory` is the launcher's own directory, searched first for a
  // bare program name; nothing when it is unknown. A program with a '/' is
  // used as given; a relative one is found from the request's working
  // directory, where the child already is when it is run.
  explicit SystemProcessLauncher(std::optional<std::string> own_directory)
      : own_directory_(std::move(own_directory)) {}

  Expected<std::unique_ptr<Process>, StartError> start(const StartRequest& request) override;

 private:
  std::optional<std::string> own_directory_;
};

}  // namespace bramil::os::posix
