// Starting and controlling a child process. Portable declarations: each OS
// directory implements ProcessLauncher and Process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/expected.hpp"

namespace bramil::os {

struct EnvironmentSetting {
  std::string name;
  std::string value;
};

struct StartRequest {
  // A bare name (searched for by the OS layer) or a full path.
  std::string program;
  // Passed as separate arguments after the program itself.
  std::vector<std::string> arguments;
  std::string working_directory;
  // Applied on top of a copy of the launcher's own environment.
  std::vector<EnvironmentSetting> environment_overrides;
};

struct StartError {
  std::string description;
};

enum class ExitState { running, ended, unknown };

// An owned child process. Destroying it releases the handles and never
// terminates the process. The exit handler may terminate it on the main
// thread while the supervisor queries it, so those two calls must be safe to
// make at the same time.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  virtual ~Process() = default;

  // Does not wait. `unknown` when the state cannot be read.
  virtual ExitState query_exit() = 0;
  // Ends the process at once (exit code 1 on Windows, SIGKILL on POSIX). The
  // outcome is deliberately not reported: an ended process is not an error.
  virtual void terminate() = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  virtual Expected<std::unique_ptr<Process>, StartError> start(const StartRequest& request) = 0;
};

}  // namespace bramil::os
