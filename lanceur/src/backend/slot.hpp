// The backend slot: the only state the main thread and the supervisor share.
#pragma once

#include <memory>
#include <mutex>

#include "os/process.hpp"

namespace bramil::backend {

// What the exit handler must end: the stored backend process and the
// candidate still inside its acceptance window. Either may be missing.
struct ProcessesToEnd {
  std::shared_ptr<os::Process> stored;
  std::shared_ptr<os::Process> under_trial;
};

// The lock is held only while a pointer is swapped: no process is started,
// polled or terminated under it. Processes are shared so that the exit
// handler can terminate a candidate the supervisor is still polling.
class BackendSlot {
 public:
  // Supervisor: true once the exit handler has run; nothing more may start.
  [[nodiscard]] bool is_closed();

  // Supervisor: makes a freshly started candidate reachable by the exit
  // handler. False when the slot is already closed: the candidate is not
  // registered and the caller must terminate it.
  [[nodiscard]] bool begin_trial(std::shared_ptr<os::Process> candidate);

  // Supervisor: forgets a rejected candidate. The process is not terminated.
  void end_trial();

  // Supervisor: the single store of the launch outcome (the candidate under
  // trial once accepted, or nothing); the trial ends with it. A previous
  // content is released, never terminated. A closed slot keeps nothing: its
  // candidate was handed to the exit handler when the slot closed.
  void store(std::shared_ptr<os::Process> outcome);

  // Exit handler: closes the slot for good and moves out everything it holds.
  [[nodiscard]] ProcessesToEnd close();

 private:
  std::mutex lock_;
  bool closed_ = false;
  std::shared_ptr<os::Process> content_;
  std::shared_ptr<os::Process> under_trial_;
};

// The exit handler's work: closes the slot, then terminates what it held,
// outside the lock and without waiting. Handles close as the last owner
// lets go.
void end_started_processes(BackendSlot& slot);

}  // namespace bramil::backend
