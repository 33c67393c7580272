/*
 * Builds the Win32 implementations once, on the first call, and hands out the same Platform from
 * then on.
 */
#include "os/platform.hpp"

#include "os/steady_clock.hpp"
#include "os/win32/folder_trust.hpp"
#include "os/win32/paths.hpp"
#include "os/win32/probe.hpp"
#include "os/win32/process.hpp"
#include "util/immortal.hpp"

namespace bramil::os {

namespace {

struct Win32Facilities {
  win32::SystemProbe probe;
  win32::SystemProcessLauncher processes;
  win32::SystemPaths paths;
  win32::SystemFolderTrust folder_trust;
  SteadyClock clock;
  // Initialised from the members above, so it must stay declared after them.
  Platform platform{Family::windows, probe, processes, paths, folder_trust, clock};
};

}  // namespace

Platform& platform() {
  static Immortal<Win32Facilities> instance;
  return instance.value.platform;
}

}  // namespace bramil::os
