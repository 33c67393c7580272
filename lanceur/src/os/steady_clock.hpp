// The real monotonic clock; standard C++ only, so every OS layer can use it.
#pragma once

#include "os/clock.hpp"

namespace bramil::os {

class SteadyClock final : public Clock {
 public:
  time_point now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
};

}  // namespace bramil::os
