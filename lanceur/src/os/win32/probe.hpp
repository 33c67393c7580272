// The readiness probe on Windows Sockets.
#pragma once

#include <winsock2.h>

#include "os/probe.hpp"
#include "util/owner.hpp"

namespace bramil::os::win32 {

// An owned socket, closed exactly once.
struct WindowsSocket {
  using Value = SOCKET;
  static constexpr Value empty() noexcept { return INVALID_SOCKET; }
  static bool valid(Value socket) noexcept { return socket != INVALID_SOCKET; }
  static void release(Value socket) noexcept { closesocket(socket); }
};

using Socket = Owner<WindowsSocket>;

// Starts Windows Sockets 2.2 the first time it is called, from any thread;
// it is never shut down. True when it is started.
bool start_windows_sockets();

// The probe's socket: IPv4, TCP, overlapped, and never inherited by a child
// process. Invalid when it cannot be created.
Socket open_probe_socket();

class SystemProbe final : public Probe {
 public:
  bool connects(const Endpoint& endpoint) override;
};

}  // namespace bramil::os::win32
