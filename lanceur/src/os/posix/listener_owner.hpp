// Who owns the socket that accepted a TCP connection on this machine, as the
// kernel's tables of the network namespace tell it: on loopback any account
// may listen, and only the owner tells the user's own service from another
// account's.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "os/probe.hpp"

namespace bramil::os::posix {

// A connection as the connecting side sees it: its own end, and the end it
// connected to.
struct ConnectionEnds {
  Endpoint own;
  Endpoint peer;
};

// The owner of the socket that accepted `connection`: the entry whose local
// end is the connection's peer and whose remote end is its own end, in a
// table written as /proc/net/tcp or /proc/net/tcp6 writes it (IPv4 ends of
// an IPv6 socket are mapped). Only an entry still connected or finishing
// its handshake shows its owner: the kernel writes 0, root's number, for a
// socket that is already closing. Nothing when no such entry is found.
std::optional<uid_t> accepting_owner_in_table(std::string_view table,
                                              const ConnectionEnds& connection);

// The same, from this process's own network namespace, while the connection
// is still open. Nothing when the tables cannot be read.
std::optional<uid_t> accepting_socket_owner(const ConnectionEnds& connection);

// A listener of the user's own account or of the system may serve the user.
bool is_trusted_listener_owner(uid_t owner, uid_t user);

}  // namespace bramil::os::posix
