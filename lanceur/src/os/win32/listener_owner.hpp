// Who owns the listeners a loopback connection may reach: on loopback any
// account may listen, and only the owner tells the user's own service from
// another account's.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "os/probe.hpp"

namespace bramil::os::win32 {

// The processes of the listening sockets a connection to `endpoint` may
// land on: those on its port bound to its address or to every address, in
// IPv4, and in IPv6 where a socket open to IPv4 may take it. Nothing when
// the system's tables cannot be read.
std::optional<std::vector<DWORD>> listener_processes(const Endpoint& endpoint);

// The user's own account, or one of the system's (SYSTEM, LocalService,
// NetworkService).
bool is_trusted_listener_owner(PSID owner, PSID user);

// True when every listener a connection to `endpoint` may land on runs as
// the user or the system, and there is one: with two, either may have
// accepted the probe. Read while the probe's connection is open.
bool only_trusted_listeners(const Endpoint& endpoint);

}  // namespace bramil::os::win32
