// The readiness probe against real listeners on loopback, each on a port
// the system picks, so that no case meets another or anything else
// listening on the machine.
#include "os/posix/probe.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "os/posix/unique_fd.hpp"

namespace bramil::test {
namespace {

using os::posix::UniqueFd;
using namespace std::chrono_literals;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

const sockaddr* generic(const sockaddr_in& address) {
  return reinterpret_cast<const sockaddr*>(&address);
}

// A loopback port of the system's choosing, bound by `socket`.
struct Port {
  UniqueFd socket;
  std::uint16_t number = 0;

  [[nodiscard]] os::Endpoint endpoint() const { return {INADDR_LOOPBACK, number}; }
};

Port bind_loopback_port() {
  Port port{UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))};
  auto address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(port.socket.get(), generic(address), sizeof address) != 0 ||
      ::getsockname(port.socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot bind a loopback port: " << std::strerror(errno);
  }
  port.number = ntohs(address.sin_port);
  return port;
}

// Bound but not listening: connections to it are refused.
Port refusing_port() { return bind_loopback_port(); }

Port listening_port(int backlog) {
  auto port = bind_loopback_port();
  if (::listen(port.socket.get(), backlog) != 0) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1:" << port.number << ": " << std::strerror(errno);
  }
  return port;
}

// Connects clients until the listener's accept queue is full: the last one
// is left pending, and so is every connection attempt after it.
std::vector<UniqueFd> fill_accept_queue(const Port& port) {
  std::vector<UniqueFd> clients;
  for (int attempt = 0; attempt < 16; ++attempt) {
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const auto address = loopback(port.number);
    // Pending or done, the poll below tells.
    (void)::connect(client.get(), generic(address), sizeof address);
    pollfd pending{.fd = client.get(), .events = POLLOUT, .revents = 0};
    const int completed = ::poll(&pending, 1, 200);
    clients.push_back(std::move(client));
    if (completed == 0) {
      return clients;
    }
  }
  ADD_FAILURE() << "the accept queue never filled";
  return clients;
}

std::set<int> open_descriptors() {
  std::set<int> descriptors;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    descriptors.insert(std::stoi(entry.path().filename().string()));
  }
  return descriptors;
}

bool is_socket(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Only sockets: the listing itself holds a descriptor of the folder, whose
// number is free again once it is done and may be the probe's next.
std::set<int> open_sockets() {
  std::set<int> sockets;
  for (const int fd : open_descriptors()) {
    if (is_socket(fd)) {
      sockets.insert(fd);
    }
  }
  return sockets;
}

TEST(SystemProbe, a_listener_that_accepts_is_ready_and_sees_the_connection_closed_without_data) {
  const auto listener = listening_port(16);

  EXPECT_TRUE(os::posix::SystemProbe().connects(listener.endpoint()));

  pollfd incoming{.fd = listener.socket.get(), .events = POLLIN, .revents = 0};
  ASSERT_EQ(::poll(&incoming, 1, 5000), 1);
  const UniqueFd accepted(::accept4(listener.socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(accepted);
  pollfd readable{.fd = accepted.get(), .events = POLLIN, .revents = 0};
  ASSERT_EQ(::poll(&readable, 1, 5000), 1);
  char byte = 0;
  EXPECT_EQ(::recv(accepted.get(), &byte, 1, 0), 0)
      << "the probe sent data or reset the connection";
}

// A launcher started with its standard input closed gives descriptor 0 to
// the first socket it opens.
TEST(SystemProbe, a_socket_on_descriptor_0_is_probed_and_closed_like_any_other) {
  const auto listener = listening_port(16);
  const UniqueFd saved_input(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3));
  ::close(STDIN_FILENO);

  const bool ready = os::posix::SystemProbe().connects(listener.endpoint());
  const bool left_open = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
  if (saved_input) {
    ::dup2(saved_input.get(), STDIN_FILENO);
  }

  EXPECT_TRUE(ready);
  EXPECT_FALSE(left_open);
}

enum class Backend { accepting, absent, never_accepting };

struct ProbeCase {
  const char* situation;
  Backend backend;
  bool ready;
};

class ProbeAnswerTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeAnswerTest, answers_and_closes_its_socket_on_every_path) {
  Port port;
  std::vector<UniqueFd> queued;
  if (GetParam().backend == Backend::accepting) {
    port = listening_port(16);
  } else if (GetParam().backend == Backend::never_accepting) {
    port = listening_port(0);
    queued = fill_accept_queue(port);
  } else {
    port = refusing_port();
  }
  const auto before = open_descriptors();

  const auto started = std::chrono::steady_clock::now();
  const bool ready = os::posix::SystemProbe().connects(port.endpoint());
  const auto elapsed = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(ready, GetParam().ready);
  EXPECT_EQ(open_descriptors(), before);
  if (GetParam().backend == Backend::never_accepting) {
    // The pending connection is given its 300 ms, and not much more.
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 5s);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Backends, ProbeAnswerTest,
    testing::Values(ProbeCase{"accepting_listener_is_ready", Backend::accepting, true},
                    ProbeCase{"refused_port_is_not_ready", Backend::absent, false},
                    ProbeCase{"connection_left_pending_is_not_ready", Backend::never_accepting,
                              false}),
    [](const auto& case_info) { return std::string(case_info.param.situation); });

TEST(SystemProbe, the_probe_socket_is_never_inheritable) {
  // A pending connection keeps the probe's socket open long enough to look at.
  const auto listener = listening_port(0);
  const auto queued = fill_accept_queue(listener);
  const auto before = open_sockets();

  std::atomic<bool> finished = false;
  std::thread prober([&finished, endpoint = listener.endpoint()] {
    os::posix::SystemProbe().connects(endpoint);
    finished = true;
  });
  std::optional<int> descriptor_flags;
  while (!finished && !descriptor_flags) {
    for (const int fd : open_descriptors()) {
      if (!before.contains(fd) && is_socket(fd)) {
        descriptor_flags = ::fcntl(fd, F_GETFD);
      }
    }
  }
  prober.join();

  ASSERT_TRUE(descriptor_flags.has_value()) << "the probe's socket was never seen";
  EXPECT_NE(*descriptor_flags & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace bramil::test
