/*
 * Remembers the last address with the scripts evaluated since, and limits restorations by a
 * sliding window of past times.
 */
#include "host/restoration.hpp"

#include <utility>

namespace bramil::host {

void Restoration::navigated(std::string address) {
  address_ = std::move(address);
  scripts_.clear();
}

void Restoration::evaluated(std::string script) { scripts_.push_back(std::move(script)); }

bool Restoration::begin() {
  auto now = clock_->now();
  while (!restored_at_.empty() && now - restored_at_.front() >= budget_period) {
    restored_at_.pop_front();
  }
  // Restored at 0, 20 and 40 s, a fourth is refused at 59 s and granted at 60 s.
  if (restored_at_.size() >= static_cast<std::size_t>(budget)) {
    return false;
  }
  restored_at_.push_back(now);
  return true;
}

}  // namespace bramil::host
