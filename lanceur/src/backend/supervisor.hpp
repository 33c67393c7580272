// The supervisor sequence: use a running service, or find and start one,
// then watch for readiness and hand the window over.
#pragma once

#include "backend/facilities.hpp"
#include "backend/slot.hpp"

namespace bramil::backend {

inline constexpr std::string_view backend_url = "http://127.0.0.1:8765/";
inline constexpr std::string_view failure_mark = "document.body.classList.add('echec')";

// Runs once on the supervisor thread and returns when the readiness watch ends.
void run_supervisor(Facilities& facilities, BackendSlot& slot, WindowRequests& window);

}  // namespace bramil::backend
