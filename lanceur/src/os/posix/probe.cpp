#include "os/posix/probe.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "os/posix/listener_owner.hpp"
#include "os/posix/unique_fd.hpp"

namespace bramil::os::posix {

namespace {

constexpr int pending_connection_wait_ms = 300;

// Once connected: whether the socket that accepted the connection is the
// user's own or the system's. Read while the connection is still open.
bool accepted_by_trusted_owner(const UniqueFd& socket_fd, const Endpoint& peer) {
  sockaddr_in own{};
  socklen_t length = sizeof own;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API takes the generic
  // form
  if (::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&own), &length) != 0 ||
      own.sin_family != AF_INET) {
    return false;
  }
  const auto owner =
      accepting_socket_owner({{ntohl(own.sin_addr.s_addr), ntohs(own.sin_port)}, peer});
  return owner && is_trusted_listener_owner(*owner, ::geteuid());
}

}  // namespace

bool SystemProbe::connects(const Endpoint& endpoint) {
  // Close-on-exec from its creation: a process spawned by another thread in
  // the meantime must never hold a copy of it.
  UniqueFd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket_fd) {
    return false;
  }
  const int blocking_flags = ::fcntl(socket_fd.get(), F_GETFL);
  if (blocking_flags < 0 || ::fcntl(socket_fd.get(), F_SETFL, blocking_flags | O_NONBLOCK) < 0) {
    return false;
  }

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  address.sin_addr.s_addr = htonl(endpoint.address);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API takes the generic
  // form
  const int connected =
      ::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int connect_error = connected == 0 ? 0 : errno;

  if (::fcntl(socket_fd.get(), F_SETFL, blocking_flags) < 0) {
    return false;
  }
  if (connected == 0) {
    return accepted_by_trusted_owner(socket_fd, endpoint);
  }
  if (connect_error != EINPROGRESS) {
    return false;
  }

  pollfd pending{.fd = socket_fd.get(), .events = POLLOUT, .revents = 0};
  if (::poll(&pending, 1, pending_connection_wait_ms) != 1) {
    return false;
  }
  // Writable also means "failed": only the pending error tells them apart.
  int pending_error = 0;
  socklen_t length = sizeof pending_error;
  if (::getsockopt(socket_fd.get(), SOL_SOCKET, SO_ERROR, &pending_error, &length) != 0) {
    return false;
  }
  return pending_error == 0 && accepted_by_trusted_owner(socket_fd, endpoint);
}

}  // namespace bramil::os::posix
