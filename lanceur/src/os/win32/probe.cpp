#include "os/win32/probe.hpp"

#include "os/win32/listener_owner.hpp"

namespace bramil::os::win32 {

namespace {

// Goes into tv_usec with zero seconds, so it stays below 1000000.
constexpr long pending_wait_microseconds = 300000;

bool set_blocking(const Socket& socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(socket.get(), static_cast<long>(FIONBIO), &non_blocking) == 0;
}

// The outcome of a connection left pending by a non-blocking connect.
bool pending_connection_established(const Socket& socket) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket.get(), &writable);
  FD_SET(socket.get(), &failed);
  timeval limit{0, pending_wait_microseconds};
  // The first parameter is ignored by Windows Sockets.
  const int outcome = select(0, nullptr, &writable, &failed, &limit);
  if (outcome == 0 || outcome == SOCKET_ERROR) {
    return false;
  }
  // Windows reports an established connection as writable and a refused one through the failed
  // set, so both sets are watched.
  if (FD_ISSET(socket.get(), &writable)) {
    return true;
  }
  int pending_error = 0;
  int size = sizeof pending_error;
  if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending_error),
                 &size) != 0) {
    return false;
  }
  return pending_error == 0;
}

}  // namespace

bool start_windows_sockets() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

Socket open_probe_socket() {
  if (!start_windows_sockets()) {
    return {};
  }
  return Socket(WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0,
                           WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

bool SystemProbe::connects(const Endpoint& endpoint) {
  const Socket socket = open_probe_socket();
  if (!socket.valid() || !set_blocking(socket, false)) {
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  address.sin_addr.s_addr = htonl(endpoint.address);
  const int connected =
      connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int connect_error = connected == 0 ? 0 : WSAGetLastError();
  if (!set_blocking(socket, true)) {
    return false;
  }
  if (connected != 0 &&
      (connect_error != WSAEWOULDBLOCK || !pending_connection_established(socket))) {
    return false;
  }
  // Read while the connection is still open, so the listener that took it
  // is still there.
  return only_trusted_listeners(endpoint);
}

}  // namespace bramil::os::win32
