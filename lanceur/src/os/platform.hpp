// The running OS's facilities, one implementation of each, gathered once.
#pragma once

#include "os/clock.hpp"
#include "os/folder_trust.hpp"
#include "os/paths.hpp"
#include "os/probe.hpp"
#include "os/process.hpp"

namespace bramil::os {

// Which family of OS the facilities belong to, for the callers whose data
// differs between them (the names of programs, say).
enum class Family { posix, windows };

struct Platform {
  Family family;
  Probe& probe;
  ProcessLauncher& processes;
  Paths& paths;
  FolderTrust& folder_trust;
  Clock& clock;
};

// Lives for the process, and is never destroyed: a detached thread may still
// be using it while the process exits.
Platform& platform();

}  // namespace bramil::os
