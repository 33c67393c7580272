// The readiness probe: one TCP connection attempt to the backend address.
#pragma once

namespace bramil::os {

class Probe {
 public:
  virtual ~Probe() = default;
  // True exactly when a connection to 127.0.0.1:8765 was established within
  // the probe's wait. Blocks its caller for at most that wait plus the
  // socket calls; nothing is sent.
  virtual bool backend_ready() = 0;
};

}  // namespace bramil::os
