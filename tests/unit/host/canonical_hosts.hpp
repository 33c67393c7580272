// Hosts written in the many ways browsers read as one IP address, and what
// each is read as, for the launcher's parser and the engines' own to be
// held to the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace bramil::host::canonical_hosts {

struct Row {
  std::string_view url;
  // The host as browsers write it, IPv6 addresses in brackets; empty when
  // no browser reads the URL at all.
  std::string_view host{};
  // The port, a default one included.
  std::uint16_t port = 80;
  // Windows' own URL parser (urlmon's, not the engine's) reads the host
  // otherwise.
  bool not_read_so_by_urlmon = false;
};

inline constexpr Row rows[] = {
    {"http://127.0.0.1:8765/", "127.0.0.1", 8765},
    {"HTTP://127.0.0.1:8765", "127.0.0.1", 8765},
    {"http://2130706433/", "127.0.0.1"},
    {"http://127.1:8765/", "127.0.0.1", 8765, true},
    {"http://127.0.1/", "127.0.0.1", 80, true},
    {"http://0x7f.0.0.1/", "127.0.0.1", 80, true},
    {"http://0X7F.0.0.1/", "127.0.0.1", 80, true},
    {"http://0177.0.0.1/", "127.0.0.1", 80, true},
    {"http://0x7F000001/", "127.0.0.1", 80, true},
    {"http://127.0.0.1./", "127.0.0.1", 80, true},
    {"http://00000000000000000000000000000177.1/", "127.0.0.1", 80, true},
    {"http://0.0x100/", "0.0.1.0", 80, true},
    {"http://0x/", "0.0.0.0", 80, true},
    {"http://255.255.255.255/", "255.255.255.255"},
    {"http://0xff.0xff.0xffff/", "255.255.255.255", 80, true},
    {"http://[0:0::1]/", "[::1]"},
    {"http://[0:0:0:0:0:0:0:1]:8765/", "[::1]", 8765},
    {"http://[2001:DB8::0001]/", "[2001:db8::1]"},
    {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
    {"http://[1:0:0:0:2:0:0:0]/", "[1::2:0:0:0]"},
    {"http://[0:0:0:0:0:0:0:0]/", "[::]"},
    // The first of the longest runs of zeros, two pieces long at least.
    {"http://[1:0:0:2:0:0:3:4]/", "[1::2:0:0:3:4]"},
    {"http://[1:0:2:3:4:5:6:7]/", "[1:0:2:3:4:5:6:7]"},
    {"http://[::1:2:3:4:5:6:7]/", "[0:1:2:3:4:5:6:7]"},
    {"http://[::FFFF:127.0.0.1]/", "[::ffff:7f00:1]", 80, true},
    {"http://[::127.0.0.1]/", "[::7f00:1]", 80, true},
    {"http://[1:2:3:4:5:6:1.2.3.4]/", "[1:2:3:4:5:6:102:304]"},
    {"https://EXAMPLE.org:443/", "example.org", 443},
    {"http://1.example/", "1.example"},
    {"http://example.org./", "example.org."},
    // Outside the web's schemes a host is a name, numbers or not.
    {"bramil://127.1/", "127.1", 0},
    {"bramil://[0:0::1]/", "[::1]", 0, true},
    // What no browser reads.
    {"http://1.2.3.4.5/", {}, 80, true},
    {"http://256.0.0.1/", {}, 80, true},
    {"http://1.2.3.256/", {}, 80, true},
    {"http://4294967296/", {}, 80, true},
    {"http://0x100000000/", {}, 80, true},
    {"http://09/", {}, 80, true},
    {"http://foo.1/", {}, 80, true},
    {"http://[::1.2.3.04]/", {}, 80, true},
    {"http://[::1.2.3]/", {}},
    {"http://[1:2:3:4:5:6:7:1.2.3.4]/", {}},
    {"http://[1:2:3:4:5:6:7:8:9]/", {}},
    {"http://[1::2::3]/", {}},
    {"http://[12345::]/", {}},
    {"http://[::1]x/", {}, 80, true},
};

}  // namespace bramil::host::canonical_hosts
