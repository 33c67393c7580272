#include "os/win32/listener_owner.hpp"

#include <winsock2.h>
#include <ws2ipdef.h>
// Both build on the declarations of the two above.
#include <iphlpapi.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "os/win32/account.hpp"

namespace bramil::os::win32 {

namespace {

// A table of GetExtendedTcpTable's, read whole: the table may grow between
// the call that sizes it and the one that fills it.
std::optional<std::vector<std::byte>> listener_table(ULONG family) {
  std::vector<std::byte> table;
  DWORD size = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD outcome = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE,
                                              family, TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (outcome == NO_ERROR) {
      return table;
    }
    if (outcome != ERROR_INSUFFICIENT_BUFFER) {
      return std::nullopt;
    }
    table.resize(size);
  }
  return std::nullopt;
}

// The port of a row, which keeps it in network byte order in its low half.
u_short port_of(DWORD row_port) { return ntohs(static_cast<u_short>(row_port & 0xFFFF)); }

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != 0; }

}  // namespace

std::optional<std::vector<DWORD>> listener_processes(const Endpoint& endpoint) {
  const auto ipv4 = listener_table(AF_INET);
  const auto ipv6 = listener_table(AF_INET6);
  if (!ipv4 || !ipv6) {
    return std::nullopt;
  }
  std::vector<DWORD> processes;
  if (!ipv4->empty()) {
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(ipv4->data());
    for (DWORD index = 0; index < table->dwNumEntries; ++index) {
      const auto& row = table->table[index];
      const u_long address = ntohl(row.dwLocalAddr);
      if (port_of(row.dwLocalPort) == endpoint.port &&
          (address == endpoint.address || address == INADDR_ANY)) {
        processes.push_back(row.dwOwningPid);
      }
    }
  }
  if (!ipv6->empty()) {
    // The endpoint as an IPv6 socket open to IPv4 sees it: ::ffff:a.b.c.d.
    std::array<UCHAR, 16> mapped{};
    mapped[10] = 0xFF;
    mapped[11] = 0xFF;
    const u_long network_order = htonl(endpoint.address);
    std::memcpy(&mapped[12], &network_order, sizeof network_order);
    constexpr std::array<UCHAR, 16> any{};
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(ipv6->data());
    for (DWORD index = 0; index < table->dwNumEntries; ++index) {
      const auto& row = table->table[index];
      const auto* local = std::begin(row.ucLocalAddr);
      if (port_of(row.dwLocalPort) == endpoint.port &&
          (std::equal(mapped.begin(), mapped.end(), local) ||
           std::equal(any.begin(), any.end(), local))) {
        processes.push_back(row.dwOwningPid);
      }
    }
  }
  return processes;
}

bool is_trusted_listener_owner(PSID owner, PSID user) {
  if (!IsValidSid(owner)) {
    return false;
  }
  return (user != nullptr && EqualSid(owner, user)) || is_well_known(owner, WinLocalSystemSid) ||
         is_well_known(owner, WinLocalServiceSid) || is_well_known(owner, WinNetworkServiceSid);
}

bool only_trusted_listeners(const Endpoint& endpoint) {
  const auto processes = listener_processes(endpoint);
  auto user = current_user_sid();
  if (!processes || processes->empty() || user.empty()) {
    return false;
  }
  return std::ranges::all_of(*processes, [&user](DWORD process) {
    auto owner = user_of_process_id(process);
    return !owner.empty() && is_trusted_listener_owner(owner.data(), user.data());
  });
}

}  // namespace bramil::os::win32
