#include "os/platform.hpp"

#include "backend/interpreters.hpp"
#include "backend/steady_clock.hpp"
#include "os/posix/paths.hpp"
#include "os/posix/probe.hpp"
#include "os/posix/process.hpp"
#include "util/immortal.hpp"

namespace bramil::os {

namespace {

struct PosixFacilities {
  posix::BackendProbe probe;
  posix::FileSystemPaths paths;
  posix::SpawnLauncher processes{own_directory()};
  backend::SteadyClock clock;
  backend::Facilities facilities{probe, processes, paths, clock, backend::linux_interpreters()};

  static std::optional<std::string> own_directory() {
    auto executable = posix::read_executable_path();
    return executable ? posix::lexical_parent(*executable) : std::nullopt;
  }
};

}  // namespace

backend::Facilities& platform_facilities() {
  // The detached supervisor thread may still be using the facilities while
  // the process exits, so they are never destroyed.
  static Immortal<PosixFacilities> instance;
  return instance.value.facilities;
}

}  // namespace bramil::os
