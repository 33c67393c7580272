// The supervisor sequence: use a running service, or find and start one,
// then watch for readiness and hand the window over.
#pragma once

#include "backend/facilities.hpp"
#include "backend/readiness.hpp"
#include "backend/slot.hpp"

namespace bramil::backend {

// Runs once on the supervisor thread and returns when the readiness watch
// ends. When a service already answers, the slot is left untouched.
void run_supervisor(Facilities& facilities, BackendSlot& slot, WindowRequests& window);

}  // namespace bramil::backend
