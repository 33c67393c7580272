/*
 * Chains the search, the launch and the readiness watch; the watch runs even when no process was
 * started.
 */
#include "backend/supervisor.hpp"

#include <memory>
#include <utility>

#include "backend/launch.hpp"
#include "backend/location.hpp"

namespace bramil::backend {

void run_supervisor(Facilities& facilities, BackendSlot& slot, WindowRequests& window) {
  if (!facilities.probe.backend_ready()) {
    std::shared_ptr<os::Process> outcome;
    if (auto script = locate_backend_script(facilities.paths)) {
      const auto candidates =
          list_interpreter_candidates(facilities.paths, *script, facilities.interpreters);
      outcome = launch_backend(facilities, slot, candidates, *script);
    }
    // Also needed after a success: launch_backend leaves the accepted candidate under trial, and
    // store moves it to the slot's content.
    slot.store(std::move(outcome));
  }
  watch_readiness(facilities.probe, facilities.clock, window);
}

}  // namespace bramil::backend
