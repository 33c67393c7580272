// The readiness probe over BSD sockets.
#pragma once

#include "os/probe.hpp"

namespace bramil::os::posix {

class BackendProbe final : public Probe {
 public:
  bool backend_ready() override;
};

}  // namespace bramil::os::posix
