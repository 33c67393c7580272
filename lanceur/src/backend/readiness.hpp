// The readiness watch: the supervisor's last stage, which hands the window
// over to the backend service or gives up.
#pragma once

#include <chrono>
#include <string_view>

#include "backend/facilities.hpp"

namespace bramil::backend {

inline constexpr std::string_view backend_url = "http://127.0.0.1:8765/";
inline constexpr std::string_view failure_mark = "document.body.classList.add('echec')";
inline constexpr std::chrono::milliseconds watch_interval{300};
inline constexpr std::chrono::seconds readiness_limit{60};

// Probes until the backend answers, then navigates the window to it; gives
// up with the failure mark at the first failed probe after strictly more than
// the readiness limit. Neither request's outcome changes anything.
void watch_readiness(os::Probe& probe, os::Clock& clock, WindowRequests& window);

}  // namespace bramil::backend
