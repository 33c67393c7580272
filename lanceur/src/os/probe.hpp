// The readiness probe: one TCP connection attempt to an endpoint of this
// machine, answered only by a listener the user may trust.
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
  // probe's wait and the socket that accepted it belongs to the user's own
  // account or to the system's: on loopback any account may listen, and
  // another account's service would see everything the user does. Blocks
  // its caller for at most that wait plus the socket calls and the look-up
  // of the owner; nothing is sent.
  virtual bool connects(const Endpoint& endpoint) = 0;
};

}  // namespace bramil::os
