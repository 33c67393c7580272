// What a window needs to come back after its engine's page process died:
// what the application last asked of it, and how many times it may still
// be brought back. Portable; each engine restores its own view from it.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "os/clock.hpp"

namespace bramil::host {

class Restoration {
 public:
  // A page process that dies again and again would otherwise be restarted
  // for ever, each time loading the page that kills it.
  static constexpr int budget = 3;
  static constexpr std::chrono::seconds budget_period{60};

  explicit Restoration(os::Clock& clock) : clock_(&clock) {}

  // The application sent the window to `address`, or opened it there: what
  // it evaluated on the page before no longer applies.
  void navigated(std::string address);
  void evaluated(std::string script);

  [[nodiscard]] const std::string& address() const { return address_; }
  // In the order they were evaluated.
  [[nodiscard]] const std::vector<std::string>& scripts() const { return scripts_; }

  // True, and counted, when the window may be restored now: at most
  // `budget` times in any `budget_period`.
  [[nodiscard]] bool begin();

 private:
  os::Clock* clock_;
  std::string address_;
  std::vector<std::string> scripts_;
  std::deque<os::Clock::time_point> restored_at_;
};

}  // namespace bramil::host
