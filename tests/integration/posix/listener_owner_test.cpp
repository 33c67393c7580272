// Who owns the socket that accepted the probe: read from the kernel's own
// table text, and from real listeners of real accounts on loopback.
#include "os/posix/listener_owner.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "os/posix/probe.hpp"
#include "os/posix/unique_fd.hpp"

namespace bramil::test {
namespace {

using os::posix::accepting_owner_in_table;
using os::posix::ConnectionEnds;
using os::posix::UniqueFd;

// As /proc/net/tcp and tcp6 write them: a listener on 127.0.0.1:8765, the
// probe's own end (127.0.0.1:53620 to 8765), the socket that accepted it,
// and ends of other connections.
constexpr const char* header =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";
constexpr const char* listening_entry =
    "   0: 0100007F:223D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 "
    "4147 1 00000000770e932c 100 0 0 10 0\n";
// The mirror image of the accepted socket: its local port is D174, or 53620, and its remote port
// is 223D. It carries the prober's uid 1000, so a look-up that confused the two directions would
// answer 1000.
constexpr const char* probe_end =
    "   1: 0100007F:D174 0100007F:223D 01 00000000:00000000 00:00000000 00000000  1000        0 "
    "5123 1 00000000aa0e932c 20 4 30 10 -1\n";

// Builds the accepted socket's line, with the listener's address as local and the probe's as
// remote. State and uid stay text because they are pasted into the table as the kernel would print
// them.
std::string accepted(const char* state, const char* owner) {
  return std::string("   2: 0100007F:223D 0100007F:D174 ") + state +
         " 00000000:00000000 00:00000000 00000000  " + owner + "        0 0 1 0000000011 20 4 " +
         "30 10 -1\n";
}

// The probe's end comes first and the listener's second, both in host byte order. The matching
// table line has them the other way round, since it is written from the accepting side.
constexpr ConnectionEnds probe{{0x7F000001, 0xD174}, {0x7F000001, 8765}};

TEST(ListenerOwnerTable, the_owner_is_that_of_the_socket_that_accepted_the_probe_alone) {
  struct Case {
    const char* name;
    std::string table;
    std::optional<uid_t> owner;
  };
  // An IPv6 listener on the unspecified address, port 223D. Its owner is the same 1002 as the
  // accepted line's.
  const std::string mapped_listener =
      "   0: 00000000000000000000000000000000:223D 00000000000000000000000000000000:0000 0A "
      "00000000:00000001 00:00000000 00000000  1002        0 304218 2 000000008ae7daf5 100 0 0 "
      "10 0\n";
  const std::string mapped_accepted =
      "   1: 0000000000000000FFFF00000100007F:223D 0000000000000000FFFF00000100007F:D174 01 "
      "00000000:00000000 00:00000000 00000000  1002        0 0 1 000000001ec50b61 20 0 0 10 "
      "-1\n";
  // Differs from the probe's connection only in the remote port, D175 (53621) instead of D174. Its
  // owner 1003 appears in no expected answer, so a match on the listener's port alone would show.
  const std::string other_port = std::string("   3: 0100007F:223D 0100007F:D175 01 ") +
                                 "00000000:00000000 00:00000000 00000000  1003        0 0 1 " +
                                 "0000000011 20 4 30 10 -1\n";
  // Uid 0 is a real answer in state 01 but means nothing in states 05 and 06, so the state has to
  // be read before the uid is believed. The line cut short matches both ends yet has no uid field,
  // and must give no owner instead of a wrong one.
  const Case cases[] = {
      {"connected, another account's", header + other_port + accepted("01", "1001"), 1001},
      {"connected, root's", header + accepted("01", "0"), 0},
      {"its handshake finishing, shown with the listener's owner", header + accepted("03", "1001"),
       1001},
      // A socket its owner has already closed shows 0 whoever it was.
      {"closing, with no owner shown", header + accepted("05", "0"), std::nullopt},
      {"in its last wait", header + accepted("06", "0"), std::nullopt},
      {"only the listener and the probe's own end",
       header + std::string(listening_entry) + probe_end, std::nullopt},
      {"another connection to the same port", header + other_port, std::nullopt},
      {"accepted by an IPv6 socket open to IPv4", header + mapped_listener + mapped_accepted, 1002},
      {"a line cut short", header + std::string("   2: 0100007F:223D 0100007F:D174 01\n"),
       std::nullopt},
      {"an empty table", "", std::nullopt},
  };
  for (const auto& [name, table, owner] : cases) {
    EXPECT_EQ(accepting_owner_in_table(table, probe), owner) << name;
  }
}

constexpr uid_t nobody = 65534;
// A second ordinary account, distinct from `nobody`, for the case where neither side is root and
// the two differ.
constexpr uid_t another = 65533;

// A listener on a loopback port of the system's choosing, owned by `owner`:
// a child process that takes that account before it makes its socket, and
// waits to be killed.
struct ForeignListener {
  // Stays -1 when the pipe or the fork fails, which the destructor takes as nothing to end.
  pid_t pid = -1;
  std::uint16_t port = 0;

  // The child sends its port through the pipe, so once the constructor has read it the socket is
  // already listening and a caller can connect at once.
  explicit ForeignListener(uid_t owner) {
    std::array<int, 2> pipe_ends{};
    if (::pipe(pipe_ends.data()) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    pid = ::fork();
    if (pid == 0) {
      ::close(pipe_ends[0]);
      // Remains 0 if any step below fails. It is written all the same, so the parent gets an
      // answer to reject instead of waiting on a silent child.
      std::uint16_t chosen = 0;
      // The group goes first, because after giving up uid 0 the process could no longer change it.
      // The socket comes last, because the kernel records its owner when it is created.
      const int socket_fd =
          (::setresgid(owner, owner, owner) == 0 && ::setresuid(owner, owner, owner) == 0)
              ? ::socket(AF_INET, SOCK_STREAM, 0)
              : -1;
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      if (socket_fd >= 0 &&
          ::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(socket_fd, 16) == 0 &&
          ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        chosen = ntohs(address.sin_port);
      }
      // The parent fails the case when the port does not come.
      if (::write(pipe_ends[1], &chosen, sizeof chosen) != sizeof chosen) {
        ::_exit(1);
      }
      // The child must not return from here, or it would go on running the parent's tests.
      for (;;) {
        ::pause();
      }
    }
    ::close(pipe_ends[1]);
    // The parent has closed its own write end, so a child that dies early gives end of file here
    // and not an endless read.
    if (pid < 0 || ::read(pipe_ends[0], &port, sizeof port) != sizeof port || port == 0) {
      ADD_FAILURE() << "the listener of uid " << owner << " did not start";
    }
    ::close(pipe_ends[0]);
  }
  // A copy would kill and wait for the same pid a second time.
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;
  ~ForeignListener() {
    // The guard matters: kill with -1 would signal every process the caller may signal.
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The probe's answer as the account `prober` gets it, in a child process
// that takes that account first.
bool probe_as(uid_t prober, const os::Endpoint& endpoint) {
  if (prober == ::geteuid()) {
    return os::posix::SystemProbe().connects(endpoint);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // Status 2 keeps a failed change of account apart from the probe's own answers, 0 for ready
    // and 1 for not ready.
    if (::setresgid(prober, prober, prober) != 0 || ::setresuid(prober, prober, prober) != 0) {
      ::_exit(2);
    }
    ::_exit(os::posix::SystemProbe().connects(endpoint) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the probe as " << prober;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ListenerOwner, only_a_listener_of_the_user_or_of_root_makes_the_probe_ready) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to listen and probe as other accounts";
  }
  struct Case {
    const char* name;
    uid_t owner;
    uid_t prober;
    bool ready;
  };
  const Case cases[] = {
      {"root's own, probed by root", 0, 0, true},
      {"another account's, probed by root", nobody, 0, false},
      {"the user's own", nobody, nobody, true},
      {"root's, probed by an ordinary user", 0, nobody, true},
      {"another ordinary account's", another, nobody, false},
  };
  for (const auto& [name, owner, prober, ready] : cases) {
    const ForeignListener listening(owner);
    EXPECT_EQ(probe_as(prober, {INADDR_LOOPBACK, listening.port}), ready) << name;
  }
}

TEST(ListenerOwner, both_look_ups_name_the_owner_of_the_socket_that_accepted_a_connection) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to listen as other accounts";
  }
  for (const uid_t owner : {uid_t{0}, nobody}) {
    SCOPED_TRACE(owner);
    const ForeignListener listening(owner);
    const UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listening.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The child never calls accept, so the kernel completes this connection by itself and leaves
    // it in the listener's queue.
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockaddr_in own{};
    socklen_t length = sizeof own;
    ASSERT_EQ(::getsockname(client.get(), reinterpret_cast<sockaddr*>(&own), &length), 0);
    const ConnectionEnds ends{{INADDR_LOOPBACK, ntohs(own.sin_port)},
                              {INADDR_LOOPBACK, listening.port}};
    // Flipping the lowest bit always gives a different port, for example 53621 for 53620. The
    // listener's end is unchanged, so an answer here would mean that the client's port was
    // ignored.
    const ConnectionEnds unknown{
        {INADDR_LOOPBACK, static_cast<std::uint16_t>(ntohs(own.sin_port) ^ 1)},
        {INADDR_LOOPBACK, listening.port}};

    EXPECT_EQ(os::posix::accepting_owner_by_diagnostics(ends), owner);
    EXPECT_EQ(os::posix::accepting_owner_from_tables(ends), owner);
    EXPECT_EQ(os::posix::accepting_owner_by_diagnostics(unknown), std::nullopt);
    EXPECT_EQ(os::posix::accepting_owner_from_tables(unknown), std::nullopt);
  }
}

TEST(ListenerOwner, an_ipv6_listener_open_to_ipv4_is_judged_by_its_owner_too) {
  const UniqueFd listener(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Set before the bind, and explicitly, because the system's default may make IPv6 sockets refuse
  // IPv4.
  const int open_to_ipv4 = 0;
  ASSERT_EQ(
      ::setsockopt(listener.get(), IPPROTO_IPV6, IPV6_V6ONLY, &open_to_ipv4, sizeof open_to_ipv4),
      0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_any;
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 16), 0);
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);

  // The probe connects over IPv4 from the account that owns the listener, so it needs no root and
  // expects yes.
  EXPECT_TRUE(os::posix::SystemProbe().connects({INADDR_LOOPBACK, ntohs(address.sin6_port)}));
}

}  // namespace
}  // namespace bramil::test
