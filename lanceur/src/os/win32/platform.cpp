#include "os/platform.hpp"

#include "backend/interpreters.hpp"
#include "backend/steady_clock.hpp"
#include "os/win32/paths.hpp"
#include "os/win32/probe.hpp"
#include "os/win32/process.hpp"

namespace bramil::os {

namespace {

struct Win32Facilities {
  win32::Win32Probe probe;
  win32::Win32ProcessLauncher processes;
  win32::Win32Paths paths;
  backend::SteadyClock clock;
  backend::Facilities facilities{probe, processes, paths, clock, backend::windows_interpreters()};
};

// The C runtime destroys statics at exit while the detached supervisor
// thread may still be using them, so the facilities are never destroyed.
union Immortal {
  Immortal() : value() {}
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;
  // Empty on purpose; a defaulted one would be deleted, the member having a
  // destructor of its own.
  ~Immortal() {}  // NOLINT(modernize-use-equals-default)
  Win32Facilities value;
};

}  // namespace

backend::Facilities& platform_facilities() {
  static Immortal instance;
  return instance.value.facilities;
}

}  // namespace bramil::os
