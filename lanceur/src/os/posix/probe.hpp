// The readiness probe over BSD sockets.
#pragma once

#include "os/probe.hpp"

namespace bramil::os::posix {

class SystemProbe final : public Probe {
 public:
  bool connects(const Endpoint& endpoint) override;
};

}  // namespace bramil::os::posix
