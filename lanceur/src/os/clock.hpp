// Monotonic time and sleeping, behind an interface so that every timing rule
// can be exercised with a clock the test drives.
#pragma once

#include <chrono>

namespace bramil::os {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

}  // namespace bramil::os
