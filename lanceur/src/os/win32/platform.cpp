#include "os/platform.hpp"

#include "backend/interpreters.hpp"
#include "backend/steady_clock.hpp"
#include "os/win32/paths.hpp"
#include "os/win32/probe.hpp"
#include "os/win32/process.hpp"
#include "util/immortal.hpp"

namespace bramil::os {

namespace {

struct Win32Facilities {
  win32::Win32Probe probe;
  win32::Win32ProcessLauncher processes;
  win32::Win32Paths paths;
  backend::SteadyClock clock;
  backend::Facilities facilities{probe, processes, paths, clock, backend::windows_interpreters()};
};

}  // namespace

backend::Facilities& platform_facilities() {
  // The detached supervisor thread may still be using the facilities while
  // the process exits, so they are never destroyed.
  static Immortal<Win32Facilities> instance;
  return instance.value.facilities;
}

}  // namespace bramil::os
