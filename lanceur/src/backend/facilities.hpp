// Everything the supervisor needs from the OS and from the window, as
// interfaces. Portable: this directory must stay free of OS headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/clock.hpp"
#include "os/paths.hpp"
#include "os/probe.hpp"
#include "os/process.hpp"

namespace bramil::backend {

// The two requests the supervisor makes of the main window. Each reports only
// whether it could be handed to the event loop.
class WindowRequests {
 public:
  virtual ~WindowRequests() = default;
  virtual bool navigate(std::string_view url) = 0;
  virtual bool evaluate(std::string_view script) = 0;
};

struct InterpreterCandidate {
  std::string program;
  std::vector<std::string> leading_arguments;
  friend bool operator==(const InterpreterCandidate&, const InterpreterCandidate&) = default;
};

// How an OS names its interpreters: the candidates tried before the shipped
// interpreter, the shipped interpreter's path below the installation root,
// and the candidates tried after it.
struct InterpreterScheme {
  std::vector<InterpreterCandidate> before_shipped;
  std::vector<std::string> shipped_relative_path;
  std::vector<InterpreterCandidate> after_shipped;
};

struct Facilities {
  os::Probe& probe;
  os::ProcessLauncher& processes;
  os::Paths& paths;
  os::Clock& clock;
  const InterpreterScheme& interpreters;
};

}  // namespace bramil::backend
