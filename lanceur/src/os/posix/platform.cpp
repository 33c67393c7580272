/*
 * Builds the POSIX services together on the first platform() call; later calls return the same
 * Platform.
 */
#include "os/platform.hpp"

#include "os/posix/accounts.hpp"
#include "os/posix/folder_trust.hpp"
#include "os/posix/paths.hpp"
#include "os/posix/probe.hpp"
#include "os/posix/process.hpp"
#include "os/steady_clock.hpp"
#include "util/immortal.hpp"

namespace bramil::os {

namespace {

// Members initialise in declaration order: accounts must precede folder_trust, and platform, built
// from the others, stays last.
struct PosixFacilities {
  posix::SystemProbe probe;
  posix::SystemPaths paths;
  posix::SystemAccountDatabase accounts;
  posix::SystemFolderTrust folder_trust{accounts};
  posix::SystemProcessLauncher processes{own_directory()};
  SteadyClock clock;
  Platform platform{Family::posix, probe, processes, paths, folder_trust, clock};

  static std::optional<std::string> own_directory() {
    auto executable = posix::read_executable_path();
    // With no executable path, the launcher searches only PATH for bare program names.
    return executable ? posix::lexical_parent(*executable) : std::nullopt;
  }
};

}  // namespace

Platform& platform() {
  static Immortal<PosixFacilities> instance;
  return instance.value.platform;
}

}  // namespace bramil::os
