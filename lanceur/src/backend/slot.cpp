#include "backend/slot.hpp"

#include <utility>

namespace bramil::backend {

void BackendSlot::store(std::unique_ptr<os::Process> outcome) {
  std::unique_ptr<os::Process> previous;
  {
    std::scoped_lock guard(lock_);
    previous = std::exchange(content_, std::move(outcome));
  }
  // `previous` is released here, outside the lock: its handles close and the
  // process keeps running.
}

std::unique_ptr<os::Process> BackendSlot::take() {
  std::scoped_lock guard(lock_);
  return std::exchange(content_, nullptr);
}

}  // namespace bramil::backend
