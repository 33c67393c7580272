// Who owns the listeners a probe may reach: the verdict on a table of
// accounts, and the look-up on real listeners of this process.
#include "os/win32/listener_owner.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
// Builds on the declarations of the two above.
#include <gtest/gtest.h>
#include <sddl.h>

#include <vector>

#include "os/win32/account.hpp"
#include "os/win32/probe.hpp"
#include "support.hpp"
#include "util/owner.hpp"

namespace bramil::test {
namespace {

using LocalMemory = Unique<void*, LocalFree>;
using os::win32::Socket;

// ConvertStringSidToSidW allocates the SID with LocalAlloc, so the returned wrapper frees it with
// LocalFree. When the text cannot be parsed, the expectation fails and the wrapper holds null.
LocalMemory sid_of(const wchar_t* text) {
  PSID made = nullptr;
  EXPECT_TRUE(ConvertStringSidToSidW(text, &made));
  return LocalMemory(made);
}

TEST(ListenerOwnerVerdict, only_the_user_and_the_system_s_own_accounts_may_serve_the_user) {
  // The rejected user accounts below differ from this SID in one respect each: 1002 instead of
  // 1001 at the end, or the same 1001 after other domain numbers. A comparison of the last number
  // alone, or of the domain alone, would therefore fail a case.
  const wchar_t* user = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  struct Case {
    const char* name;
    const wchar_t* owner;
    bool trusted;
  };
  const Case cases[] = {
      {"the user", user, true},
      {"SYSTEM", L"S-1-5-18", true},
      {"LocalService", L"S-1-5-19", true},
      {"NetworkService", L"S-1-5-20", true},
      {"another user of the machine", L"S-1-5-21-1004336348-1177238915-682003330-1002", false},
      {"the same number in another domain", L"S-1-5-21-1-2-3-1001", false},
      {"the administrators, a group no process runs as", L"S-1-5-32-544", false},
      {"everyone", L"S-1-1-0", false},
  };
  const auto user_sid = sid_of(user);
  for (const auto& [name, owner, trusted] : cases) {
    const auto owner_sid = sid_of(owner);
    EXPECT_EQ(os::win32::is_trusted_listener_owner(owner_sid.get(), user_sid.get()), trusted)
        << name;
  }
}

// A listener of this process on a port of the system's choosing.
struct Listener {
  // Owns the listening socket: the port is listened on only as long as the Listener lives, so a
  // test has to keep it in a variable while it looks the port up.
  Socket socket;
  u_short port = 0;
};

Listener listen_on(int family, bool open_to_ipv4 = false) {
  EXPECT_TRUE(os::win32::start_windows_sockets());
  Listener listener{Socket(socket(family, SOCK_STREAM, IPPROTO_TCP))};
  sockaddr_storage address{};
  int length = 0;
  if (family == AF_INET6) {
    // Windows makes IPv6 sockets IPv6-only by default, so the option is written in both cases, and
    // before bind, after which it can no longer be changed. With 0 the socket also takes
    // connections made to 127.0.0.1.
    DWORD only_ipv6 = open_to_ipv4 ? 0 : 1;
    setsockopt(listener.socket.get(), IPPROTO_IPV6, IPV6_V6ONLY,
               reinterpret_cast<const char*>(&only_ipv6), sizeof only_ipv6);
    auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
    ipv6.sin6_family = AF_INET6;
    // The unspecified address is needed for the IPv4 case: a socket bound to ::1 would never
    // receive a connection to 127.0.0.1.
    ipv6.sin6_addr = in6addr_any;
    length = sizeof ipv6;
  } else {
    auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
    ipv4.sin_family = AF_INET;
    ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof ipv4;
  }
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  // The port is still zero from the initialisation of `address`, which asks the system for a free
  // one.
  EXPECT_EQ(bind(listener.socket.get(), generic, length), 0) << WSAGetLastError();
  EXPECT_EQ(listen(listener.socket.get(), 8), 0) << WSAGetLastError();
  name_listener_owner_as_windows_does(listener.socket.get());
  // Reads the chosen port back into the same storage. `length` goes in as the room available and
  // comes out as the size written; the port arrives in network byte order, hence ntohs.
  EXPECT_EQ(getsockname(listener.socket.get(), generic, &length), 0) << WSAGetLastError();
  listener.port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(address).sin_port);
  return listener;
}

TEST(ListenerOwnerLookUp, a_listener_of_this_process_is_found_as_this_user_s_and_trusted) {
  const auto listener = listen_on(AF_INET);
  const os::Endpoint endpoint{INADDR_LOOPBACK, listener.port};

  const auto processes = os::win32::listener_processes(endpoint);

  ASSERT_TRUE(processes.has_value());
  // Equality of the whole vector also rules out duplicates and the owners of unrelated ports.
  EXPECT_EQ(*processes, std::vector<DWORD>{GetCurrentProcessId()});
  EXPECT_EQ(os::win32::user_of_process_id(GetCurrentProcessId()), os::win32::current_user_sid());
  EXPECT_TRUE(os::win32::only_trusted_listeners(endpoint));
}

TEST(ListenerOwnerLookUp, an_ipv6_listener_open_to_ipv4_is_one_a_probe_may_reach) {
  const auto listener = listen_on(AF_INET6, true);

  const auto processes = os::win32::listener_processes({INADDR_LOOPBACK, listener.port});

  // Wine 8 names no process for an IPv6 listener (Windows does): its owner
  // is then unknown, and the probe not ready.
  ASSERT_TRUE(processes.has_value());
  EXPECT_EQ(processes->size(), 1U);
}

TEST(ListenerOwnerLookUp, a_port_nobody_listens_on_has_no_listener_to_trust) {
  u_short port = 0;
  {
    // The inner scope closes the listener, which leaves a port number that was free a moment ago
    // and that nobody listens on now.
    const auto listener = listen_on(AF_INET);
    port = listener.port;
  }
  const os::Endpoint endpoint{INADDR_LOOPBACK, port};
  const auto processes = os::win32::listener_processes(endpoint);
  // An empty list is a successful look-up, distinct from a failed one, which has no value. It must
  // still not count as trusted: a plain "all owners are trusted" check would hold for no owners at
  // all.
  ASSERT_TRUE(processes.has_value());
  EXPECT_TRUE(processes->empty());
  EXPECT_FALSE(os::win32::only_trusted_listeners(endpoint));
}

}  // namespace
}  // namespace bramil::test
