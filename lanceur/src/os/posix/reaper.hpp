// Children the launcher started are reaped as soon as they end, whoever
// holds them and whether anyone asks: an ended child left unreaped stays a
// <defunct> entry of the launcher's until the launcher ends.
#pragma once

#include <cstdint>

#include "os/posix/unique_fd.hpp"

namespace bramil::os::posix {

// Names one watched process, to leave it again.
using ReapToken = std::uint64_t;

// Watches the process `pidfd` names (a descriptor of the reaper's own) and
// reaps it once it ends. Reaping early is safe for whoever still holds the
// process: a pidfd names that process and never one that takes its number
// later, so a signal sent through it then fails (ESRCH), and a wait through
// it says the child is gone (ECHILD).
ReapToken reap_when_it_ends(UniqueFd pidfd);

// Leaves the process to whoever inherits it once the launcher ends: a
// process the launcher ends itself, it ends on its own way out, and its
// end is then for the launcher's parent or the init system to learn. Takes
// effect before the process can be reaped here if called before it ends.
void stop_reaping(ReapToken token);

}  // namespace bramil::os::posix
