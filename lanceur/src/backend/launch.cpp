#include "backend/launch.hpp"

#include <string>
#include <utility>

namespace bramil::backend {

os::StartRequest start_request(const InterpreterCandidate& candidate, const BackendScript& script) {
  os::StartRequest request{
      .program = candidate.program,
      .arguments = candidate.leading_arguments,
      .working_directory = script.folder,
      .environment_overrides = {{std::string(no_browser_variable), "1"}},
  };
  request.arguments.push_back(script.path);
  return request;
}

Verdict accept_candidate(os::Process& process, os::Clock::time_point started, os::Probe& probe,
                         os::Clock& clock) {
  while (clock.now() - started < acceptance_window) {
    if (probe.backend_ready()) {
      return Verdict::accepted;
    }
    // An unreadable state is no proof of an exit: keep waiting.
    if (process.query_exit() == os::ExitState::ended) {
      break;
    }
    clock.sleep_for(acceptance_pause);
  }
  return process.query_exit() == os::ExitState::running ? Verdict::accepted : Verdict::rejected;
}

std::shared_ptr<os::Process> launch_backend(Facilities& facilities, BackendSlot& slot,
                                            const std::vector<InterpreterCandidate>& candidates,
                                            const BackendScript& script) {
  for (const auto& candidate : candidates) {
    if (slot.is_closed()) {
      break;
    }
    auto start = facilities.processes.start(start_request(candidate, script));
    if (!start) {
      continue;
    }
    const auto started_at = facilities.clock.now();
    std::shared_ptr<os::Process> process = std::move(start).value();
    // The exit handler may have closed the slot while the process was being
    // created, so it is ended here. Should the launcher's own process end
    // before this point, the child outlives it: only a wait in the exit
    // handler could close that gap.
    if (!slot.begin_trial(process)) {
      process->terminate();
      break;
    }
    if (accept_candidate(*process, started_at, facilities.probe, facilities.clock) ==
        Verdict::accepted) {
      return process;
    }
    slot.end_trial();
  }
  return nullptr;
}

}  // namespace bramil::backend
