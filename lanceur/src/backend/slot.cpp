#include "backend/slot.hpp"

#include <utility>

namespace bramil::backend {

// Every member swaps under the lock and lets the displaced pointers go after
// it: the last owner of a process closes its handles, which must not happen
// while the other thread waits for the lock.

bool BackendSlot::is_closed() {
  std::scoped_lock guard(lock_);
  return closed_;
}

bool BackendSlot::begin_trial(std::shared_ptr<os::Process> candidate) {
  std::scoped_lock guard(lock_);
  if (closed_) {
    return false;
  }
  under_trial_.swap(candidate);
  return true;
}

void BackendSlot::end_trial() {
  std::shared_ptr<os::Process> rejected;
  std::scoped_lock guard(lock_);
  under_trial_.swap(rejected);
}

void BackendSlot::store(std::shared_ptr<os::Process> outcome) {
  std::shared_ptr<os::Process> trial;
  std::scoped_lock guard(lock_);
  under_trial_.swap(trial);
  if (!closed_) {
    content_.swap(outcome);
  }
}

ProcessesToEnd BackendSlot::close() {
  std::scoped_lock guard(lock_);
  closed_ = true;
  return {std::exchange(content_, nullptr), std::exchange(under_trial_, nullptr)};
}

void end_started_processes(BackendSlot& slot) {
  auto processes = slot.close();
  // An already ended process makes the termination fail; that changes
  // nothing, so no outcome is read.
  if (processes.stored) {
    processes.stored->terminate();
  }
  if (processes.under_trial) {
    processes.under_trial->terminate();
  }
}

}  // namespace bramil::backend
