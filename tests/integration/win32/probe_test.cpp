// The readiness probe against real sockets on 127.0.0.1:8765. Runs in a
// network namespace of its own, under a wineserver of its own.
#include "os/win32/probe.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support.hpp"

namespace bramil::test {
namespace {

using namespace std::chrono_literals;
using os::win32::Socket;

constexpr os::Endpoint service{INADDR_LOOPBACK, 8765};

Socket listen_on_backend_port(int backlog) {
  Socket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(8765);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
      << WSAGetLastError();
  EXPECT_EQ(listen(listener.get(), backlog), 0) << WSAGetLastError();
  name_listener_owner_as_windows_does(listener.get());
  return listener;
}

class Probe : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(os::win32::start_windows_sockets()); }
  os::win32::SystemProbe probe;
};

TEST_F(Probe, a_listener_that_accepts_is_ready_and_sees_the_connection_closed_without_data) {
  const Socket listener = listen_on_backend_port(8);
  EXPECT_TRUE(probe.connects(service));
  const Socket accepted(accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(accepted.valid());
  char byte = 0;
  EXPECT_EQ(recv(accepted.get(), &byte, 1, 0), 0);
}

TEST_F(Probe, a_refused_port_is_not_ready) { EXPECT_FALSE(probe.connects(service)); }

TEST_F(Probe, a_connection_still_pending_after_the_wait_is_not_ready) {
  // A listener that never accepts and whose queue is full leaves a new
  // connection unanswered.
  const Socket listener = listen_on_backend_port(0);
  std::vector<Socket> queued;
  for (int i = 0; i < 8; ++i) {
    Socket client(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    u_long non_blocking = 1;
    ioctlsocket(client.get(), static_cast<long>(FIONBIO), &non_blocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(8765);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Left pending or queued: the outcome is not the point here.
    (void)connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    queued.push_back(std::move(client));
  }
  std::this_thread::sleep_for(200ms);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(probe.connects(service));
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 5s);
}

TEST_F(Probe, every_probe_closes_its_socket) {
  DWORD before = 0;
  DWORD after = 0;
  probe.connects(service);  // the first one loads what Windows Sockets needs
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  for (int i = 0; i < 20; ++i) {
    probe.connects(service);
  }
  {
    const Socket listener = listen_on_backend_port(64);
    for (int i = 0; i < 20; ++i) {
      EXPECT_TRUE(probe.connects(service));
    }
  }
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace bramil::test
