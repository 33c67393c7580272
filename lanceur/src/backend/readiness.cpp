#include "backend/readiness.hpp"

namespace bramil::backend {

void watch_readiness(os::Probe& probe, os::Clock& clock, WindowRequests& window) {
  const auto started = clock.now();
  while (!probe.backend_ready()) {
    if (clock.now() - started > readiness_limit) {
      // A request the event loop refuses is dropped: the application is
      // closing and nobody is left to tell.
      static_cast<void>(window.evaluate(failure_mark));
      return;
    }
    clock.sleep_for(watch_interval);
  }
  static_cast<void>(window.navigate(backend_url));
}

}  // namespace bramil::backend
