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

// The same, in this process's own network namespace while the connection is
// still open, by the kernel's own look-up of the one socket with those four
// ends through its socket diagnostics: constant time, where reading the
// tables walks the whole connection hash, milliseconds on a large machine.
// Only a socket still connected tells its owner there: one finishing its
// handshake is shown as root's, whoever listens.
std::optional<uid_t> accepting_owner_by_diagnostics(const ConnectionEnds& connection);

// The same, read from the tables /proc/net/tcp and tcp6.
std::optional<uid_t> accepting_owner_from_tables(const ConnectionEnds& connection);

// The diagnostics' answer, or else the tables', which also tell the owner
// of a socket finishing its handshake, and serve where the diagnostics are
// not to be had.
std::optional<uid_t> accepting_socket_owner(const ConnectionEnds& connection);

// A listener of the user's own account or of the system may serve the user.
bool is_trusted_listener_owner(uid_t owner, uid_t user);

}  // namespace bramil::os::posix
