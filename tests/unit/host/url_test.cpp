#include "host/url.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "canonical_hosts.hpp"

namespace bramil::host {
namespace {

struct Reading {
  std::string_view text{};
  // What a browser reads there; no scheme when the text is refused.
  std::string_view scheme{};
  std::string_view host{};
  std::optional<std::uint16_t> port{};
  std::string_view rest{};
  bool web_address = false;  // what the application may send a window to
};

TEST(Url, reads_hard_urls_as_a_browser_does_or_refuses_them) {
  const Reading cases[] = {
      {"http://127.0.0.1:8765/", "http", "127.0.0.1", 8765, "/", true},
      {"http://127.0.0.1:8765", "http", "127.0.0.1", 8765, "", true},
      {"https://example.org/a/b?c=d#e", "https", "example.org", 443, "/a/b?c=d#e", true},
      // Scheme and host carry no case in the schemes of the web.
      {"HTTP://127.0.0.1:8765/", "http", "127.0.0.1", 8765, "/", true},
      {"HtTpS://Example.ORG/Aide", "https", "example.org", 443, "/Aide", true},
      // User information ends at the last '@'; the host follows it.
      {"http://a@b:8765", "http", "b", 8765, "", true},
      {"http://user:pw@127.0.0.1:8765/", "http", "127.0.0.1", 8765, "/", true},
      {"http://127.0.0.1:8765@example.org/", "http", "example.org", 80, "/", true},
      {"http://a@b@example.org/", "http", "example.org", 80, "/", true},
      // A backslash is a slash in them, and ends the authority.
      {R"(http:\\127.0.0.1:8765\suite)", "http", "127.0.0.1", 8765, "/suite", true},
      {"http://example.org\\@127.0.0.1:8765/", "http", "example.org", 80, "/@127.0.0.1:8765/",
       true},
      {"http://example.org/@127.0.0.1:8765/", "http", "example.org", 80, "/@127.0.0.1:8765/", true},
      // Ports: the default one when empty or missing, leading zeros read.
      {"http://[::1]:8765/", "http", "[::1]", 8765, "/", true},
      {"http://127.0.0.1:/", "http", "127.0.0.1", 80, "/", true},
      {"https://127.0.0.1:443/", "https", "127.0.0.1", 443, "/", true},
      {"http://127.0.0.1:08765/", "http", "127.0.0.1", 8765, "/", true},
      {"http://127.0.0.1:65535/", "http", "127.0.0.1", 65535, "/", true},
      {"ws://127.0.0.1/", "ws", "127.0.0.1", 80, "/", false},
      // Other schemes: host kept as written, no default port, no backslash.
      {"bramil://app/index.html", "bramil", "app", std::nullopt, "/index.html", false},
      {"bramil://App/index.html", "bramil", "App", std::nullopt, "/index.html", false},
      {"file:///", "file", "", std::nullopt, "/", false},
      {"file:///etc/passwd", "file", "", std::nullopt, "/etc/passwd", false},
      {"javascript:alert(1)", "javascript", "", std::nullopt, "alert(1)", false},
      {"data:text/html,<p>", "data", "", std::nullopt, "text/html,<p>", false},
      {"about:blank", "about", "", std::nullopt, "blank", false},
      {"blob:http://127.0.0.1:8765/1b2c", "blob", "", std::nullopt, "http://127.0.0.1:8765/1b2c",
       false},
      {"mailto:aide@example.org", "mailto", "", std::nullopt, "aide@example.org", false},
      // Refused: what a browser would mend, decode or guess, and what no
      // engine hands over.
      {"http://127.0.0.1:65536/"},
      {"http://127.0.0.1:+8765/"},
      {"http://127.0.0.1:8765.example.org/"},
      {"http://127.0.0.1:99999999999999999999/"},
      {"http://[::1/"},
      {"http://[example.org]/"},
      {"http://[]/"},
      {"bramil://app\\x/"},
      {"http://:8765/"},
      {"http://user@/"},
      {"http:///index.html"},
      {"http:/127.0.0.1/"},
      {"http:example.org"},
      {"http://127.0.0.%31/"},
      {"http://exämple.org/"},
      {"http://exa mple.org/"},
      {"http://example.org/\n"},
      {"http://exam\tple.org/"},
      {" http://example.org/"},
      {"http://example.org/\x7F"},
      {"127.0.0.1:8765"},
      {"//example.org/"},
      {"1http://example.org/"},
      {":"},
      {""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    auto url = Url::parse_absolute(row.text);
    if (row.scheme.empty()) {
      EXPECT_FALSE(url);
      EXPECT_FALSE(Url::parse(row.text));
      continue;
    }
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text, row.text);
    EXPECT_EQ(url->scheme, row.scheme);
    EXPECT_EQ(url->host, row.host);
    EXPECT_EQ(url->port, row.port);
    EXPECT_EQ(url->rest, row.rest);
    EXPECT_EQ(Url::parse(row.text).has_value(), row.web_address);
  }
}

// Characters no host may hold, which a browser would refuse or read
// otherwise, in a host of every scheme: the web's and the others.
TEST(Url, refuses_every_character_no_host_may_hold) {
  for (std::string_view scheme : {"http", "bramil"}) {
    for (char c : std::string_view("%<>[]^|")) {
      std::string text = std::string(scheme) + "://exa" + c + "mple/";
      SCOPED_TRACE(text);
      EXPECT_FALSE(Url::parse_absolute(text));
    }
    EXPECT_TRUE(Url::parse_absolute(std::string(scheme) + "://exa-mple_1~!$&'()*+,;=/"));
  }
}

TEST(Url, writes_ip_hosts_in_the_one_form_browsers_write_them_in_or_refuses_them) {
  for (const auto& row : canonical_hosts::rows) {
    SCOPED_TRACE(row.url);
    auto url = Url::parse_absolute(row.url);
    if (row.host.empty()) {
      EXPECT_FALSE(url);
      continue;
    }
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, row.host);
    EXPECT_EQ(url->port.value_or(0), row.port);
    EXPECT_EQ(url->text, row.url);
  }
}

}  // namespace
}  // namespace bramil::host
