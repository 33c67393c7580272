// Creating a child process on Linux that the kernel ends with the launcher.
#pragma once

#include <string_view>

#include "os/posix/unique_fd.hpp"
#include "util/expected.hpp"

namespace bramil::os::posix {

// What the child becomes. Every pointer stays valid until the call returns.
struct ChildImage {
  const char* program;  // a path, used as it is
  char* const* arguments;
  char* const* environment;
  const char* working_directory;  // nothing: the launcher's own
};

struct SpawnFailure {
  std::string_view step;
  int error;
};

// Starts the child and gives its pidfd once it runs `program`; a failed chdir
// or exec is a failure here, and leaves no child behind. The child has every
// signal at its default and none blocked, holds only descriptors 0 to 2, and
// receives SIGKILL when the launcher ends, however it ends.
Expected<UniqueFd, SpawnFailure> spawn_tied_child(const ChildImage& image);

}  // namespace bramil::os::posix
