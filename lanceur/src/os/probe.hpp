// The readiness probe: one TCP connection attempt to an endpoint.
#pragma once

#include <cstdint>

namespace bramil::os {

// An IPv4 TCP endpoint, both numbers in host byte order.
struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

class Probe {
 public:
  virtual ~Probe() = default;
  // True exactly when a connection to `endpoint` was established within the
  // probe's wait. Blocks its caller for at most that wait plus the socket
  // calls; nothing is sent.
  virtual bool connects(const Endpoint& endpoint) = 0;
};

}  // namespace bramil::os
