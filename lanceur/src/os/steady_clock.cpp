/*
 * Reads the standard monotonic clock, which never goes backwards, and sleeps the calling thread.
 */
#include "os/steady_clock.hpp"

#include <thread>

namespace bramil::os {

os::Clock::time_point SteadyClock::now() { return std::chrono::steady_clock::now(); }

void SteadyClock::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace bramil::os
