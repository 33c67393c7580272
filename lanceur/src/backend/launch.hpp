// Starting the backend service: each interpreter candidate in turn, kept when
// it opens the backend address or is still alive after its acceptance window.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "backend/facilities.hpp"
#include "backend/location.hpp"
#include "backend/slot.hpp"

namespace bramil::backend {

inline constexpr std::chrono::seconds acceptance_window{3};
inline constexpr std::chrono::milliseconds acceptance_pause{150};
inline constexpr std::string_view no_browser_variable = "BRAMIL_SANS_NAVIGATEUR";

enum class Verdict { accepted, rejected };

os::StartRequest start_request(const InterpreterCandidate& candidate, const BackendScript& script);

// Watches a process through its acceptance window, which opens at `started`,
// the instant the process was created.
Verdict accept_candidate(os::Process& process, os::Clock::time_point started, os::Probe& probe,
                         os::Clock& clock);

// Tries the candidates in order and returns the accepted process, or nothing.
// Each started candidate is registered in the slot while on trial, so that
// the exit handler can end it; once the slot is closed nothing more starts.
// The caller stores the outcome.
std::shared_ptr<os::Process> launch_backend(Facilities& facilities, BackendSlot& slot,
                                            const std::vector<InterpreterCandidate>& candidates,
                                            const BackendScript& script);

}  // namespace bramil::backend
