// The readiness probe on Windows Sockets.
#pragma once

#include <winsock2.h>

#include "os/probe.hpp"

namespace bramil::os::win32 {

// An owned socket, closed exactly once.
class Socket {
 public:
  Socket() = default;
  explicit Socket(SOCKET socket) noexcept : socket_(socket) {}
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  [[nodiscard]] bool valid() const noexcept { return socket_ != INVALID_SOCKET; }
  [[nodiscard]] SOCKET get() const noexcept { return socket_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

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
