/*
 * Finds which account owns the socket that accepted a local TCP connection. accepting_socket_owner
 * asks the kernel over netlink first and, on any failure or unusable answer, searches the text
 * tables under /proc. Both ways look from the accepting side, so the connection's peer is matched
 * as the local end and its own end as the remote one. Endpoint values are in host byte order and
 * are converted where they meet the kernel's. Each look-up opens its own descriptor and keeps
 * nothing between calls.
 */
#include "os/posix/listener_owner.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/posix/unique_fd.hpp"

namespace bramil::os::posix {

namespace {

// The states whose entry shows the socket's owner: connected, and a
// handshake still under way, shown with its listener's owner.
constexpr std::array<std::string_view, 2> owned_states = {"01", "03"};

// How long the kernel has to answer a look-up; it answers at once.
constexpr timeval diagnostics_wait{0, 300000};

// The whole text must be one number that fits the type: as a 16-bit port in base 16, "1F90" gives
// 8080, while "1F9G" stops early and "1F900" overflows, so both fail.
template <class Number>
bool parse_number(std::string_view text, Number& number, int base) {
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number, base);
  return error == std::errc() && stop == end && !text.empty();
}

// An IPv4 address written as the kernel's tables write one, each 32-bit
// word of the address as it lies in memory, in hexadecimal.
std::optional<std::uint32_t> parse_address(std::string_view hex) {
  constexpr std::size_t word = 8;
  std::array<unsigned char, 16> bytes{};
  const std::size_t words = hex.size() / word;
  // 8 digits make an IPv4 address and 32 an IPv6 one; any other length, an empty text included, is
  // refused.
  if (hex.size() % word != 0 || (words != 1 && words != 4)) {
    return std::nullopt;
  }
  for (std::size_t index = 0; index < words; ++index) {
    std::uint32_t in_memory = 0;
    if (!parse_number(hex.substr(index * word, word), in_memory, 16)) {
      return std::nullopt;
    }
    std::memcpy(&bytes.at(index * 4), &in_memory, sizeof in_memory);
  }
  std::uint32_t network_order = 0;
  if (words == 4) {
    // Only an IPv4 address mapped into IPv6 (::ffff:a.b.c.d) is one.
    constexpr std::array<unsigned char, 12> mapped_prefix = {0, 0, 0, 0, 0,    0,
                                                             0, 0, 0, 0, 0xFF, 0xFF};
    if (!std::equal(mapped_prefix.begin(), mapped_prefix.end(), bytes.begin())) {
      return std::nullopt;
    }
    std::memcpy(&network_order, &bytes.at(12), sizeof network_order);
  } else {
    std::memcpy(&network_order, bytes.data(), sizeof network_order);
  }
  return ntohl(network_order);
}

// "ADDRESS:PORT", the port in hexadecimal.
std::optional<Endpoint> parse_end(std::string_view field) {
  const auto colon = field.find(':');
  std::uint16_t port = 0;
  if (colon == std::string_view::npos || !parse_number(field.substr(colon + 1), port, 16)) {
    return std::nullopt;
  }
  const auto address = parse_address(field.substr(0, colon));
  if (!address) {
    return std::nullopt;
  }
  return Endpoint{*address, port};
}

// An end that failed to parse equals nothing, so its row is passed over.
bool same(const std::optional<Endpoint>& end, const Endpoint& wanted) {
  return end && end->address == wanted.address && end->port == wanted.port;
}

// Runs of spaces count as one separator. The fields are views into the line, so the table's text
// must outlive them.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      break;
    }
    line.remove_prefix(start);
    const auto end = std::min(line.find(' '), line.size());
    fields.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return fields;
}

// The kernel may hand the table over in pieces, so reading goes on until 0 bytes come. An error
// discards what was read, since a cut table could lack the wanted row.
std::optional<std::string> read_table(const char* path) {
  const UniqueFd table(::open(path, O_RDONLY | O_CLOEXEC));
  if (!table) {
    return std::nullopt;
  }
  std::string text;
  std::array<char, 16384> buffer{};
  for (;;) {
    const ssize_t read = ::read(table.get(), buffer.data(), buffer.size());
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read < 0) {
      return std::nullopt;
    }
    if (read == 0) {
      return text;
    }
    text.append(buffer.data(), static_cast<std::size_t>(read));
  }
}

}  // namespace

std::optional<uid_t> accepting_owner_in_table(std::string_view table,
                                              const ConnectionEnds& connection) {
  // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
  constexpr std::size_t local = 1;
  constexpr std::size_t remote = 2;
  constexpr std::size_t state = 3;
  constexpr std::size_t owner = 7;
  while (!table.empty()) {
    const auto end = std::min(table.find('\n'), table.size());
    const auto fields = fields_of(table.substr(0, end));
    table.remove_prefix(std::min(end + 1, table.size()));
    // The count is tested before any field is indexed. The heading line drops out here too, as its
    // column names do not parse as ends.
    if (fields.size() <= owner || !same(parse_end(fields[local]), connection.peer) ||
        !same(parse_end(fields[remote]), connection.own)) {
      continue;
    }
    // The four ends name one socket alone in the namespace.
    uid_t found = 0;
    // A matching row settles the search even when it cannot name an owner: going on would find no
    // better one, and a closing socket's 0 would pass for root.
    if (std::ranges::find(owned_states, fields[state]) == owned_states.end() ||
        !parse_number(fields[owner], found, 10)) {
      return std::nullopt;
    }
    return found;
  }
  return std::nullopt;
}

std::optional<uid_t> accepting_owner_by_diagnostics(const ConnectionEnds& connection) {
  const UniqueFd diagnostics(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  // Without the time limit the recv below could block for good, so failing to set it ends the
  // look-up.
  if (!diagnostics || ::setsockopt(diagnostics.get(), SOL_SOCKET, SO_RCVTIMEO, &diagnostics_wait,
                                   sizeof diagnostics_wait) != 0) {
    return std::nullopt;
  }
  // Header and request go out as one message, and the braces zero the fields not set below, such
  // as the interface.
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } asked{};
  asked.header.nlmsg_len = sizeof asked;
  asked.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without the dump flag this asks for the one socket with the given ends, not for a listing.
  asked.header.nlmsg_flags = NLM_F_REQUEST;
  asked.request.sdiag_family = AF_INET;
  asked.request.sdiag_protocol = IPPROTO_TCP;
  // No state is filtered out here; the reply's state is checked instead.
  asked.request.idiag_states = ~0U;
  // The accepting socket's own end is the peer of the connection's.
  asked.request.id.idiag_sport = htons(connection.peer.port);
  asked.request.id.idiag_dport = htons(connection.own.port);
  asked.request.id.idiag_src[0] = htonl(connection.peer.address);
  asked.request.id.idiag_dst[0] = htonl(connection.own.address);
  // No cookie is known beforehand, so the socket is sought by its ends alone.
  asked.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  asked.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (::send(diagnostics.get(), &asked, sizeof asked, 0) != static_cast<ssize_t>(sizeof asked)) {
    return std::nullopt;
  }
  // Aligned for the header, because the bytes are read in place through an nlmsghdr pointer.
  alignas(nlmsghdr) std::array<char, 8192> reply{};
  const ssize_t received = ::recv(diagnostics.get(), reply.data(), reply.size(), 0);
  // The received size is tested before the header is read, and the header's own length after it. A
  // timeout gives -1 and ends here as well.
  if (received < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg)))) {
    return std::nullopt;
  }
  const auto* header = reinterpret_cast<const nlmsghdr*>(reply.data());
  // An error reply, as for a socket that does not exist, has another message type.
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return std::nullopt;
  }
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  // A listening socket or one in its handshake fails on the state, so its uid is not taken for the
  // accepting socket's. The ports confirm that the reply is about the connection asked for.
  if (found->idiag_state != TCP_ESTABLISHED ||
      found->id.idiag_sport != htons(connection.peer.port) ||
      found->id.idiag_dport != htons(connection.own.port)) {
    return std::nullopt;
  }
  return static_cast<uid_t>(found->idiag_uid);
}

std::optional<uid_t> accepting_owner_from_tables(const ConnectionEnds& connection) {
  // An IPv6 listener open to IPv4 accepts into an IPv6 socket.
  for (const char* path : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    // A table that cannot be read is skipped like one without an owner to give, so a machine
    // without IPv6 still gets its answer from the first.
    if (auto table = read_table(path)) {
      if (auto owner = accepting_owner_in_table(*table, connection)) {
        return owner;
      }
    }
  }
  return std::nullopt;
}

std::optional<uid_t> accepting_socket_owner(const ConnectionEnds& connection) {
  // Owner 0 is an answer too: the test is whether a value is present, not whether it is nonzero.
  if (auto owner = accepting_owner_by_diagnostics(connection)) {
    return owner;
  }
  return accepting_owner_from_tables(connection);
}

// Takes a plain number, so a caller must first settle what a look-up that found nothing means.
bool is_trusted_listener_owner(uid_t owner, uid_t user) { return owner == 0 || owner == user; }

}  // namespace bramil::os::posix
