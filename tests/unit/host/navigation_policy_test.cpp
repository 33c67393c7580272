#include "host/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace bramil::host {
namespace {

using enum NavigationVerdict;

// A window opened on each backend's private origin, then sent to the
// companion, as the launcher does.
NavigationPolicy sent_window() {
  NavigationPolicy policy;
  policy.allow_origin_of("bramil://app/index.html");
  policy.allow_origin_of("https://bramil.invalid/index.html");
  policy.allow_origin_of("http://127.0.0.1:8765/");
  return policy;
}

struct Case {
  std::string_view url;
  NavigationVerdict navigation;
  NavigationVerdict new_window;
};

TEST(NavigationPolicy, keeps_the_window_on_the_origins_it_was_sent_to) {
  const Case cases[] = {
      // The private origins and the navigated one, wherever on them.
      {"bramil://app/index.html", carry_out, refuse},
      {"bramil://app/", carry_out, refuse},
      {"https://bramil.invalid/chargement.css?v=2#top", carry_out, open_outside},
      {"http://127.0.0.1:8765/", carry_out, open_outside},
      {"http://127.0.0.1:8765/suite?a=1#b", carry_out, open_outside},
      {"HTTP://127.0.0.1:8765/", carry_out, open_outside},
      // Another host, port or scheme is another origin.
      {"http://example.org/", open_outside, open_outside},
      {"https://example.org/aide", open_outside, open_outside},
      {"http://127.0.0.1:8766/", open_outside, open_outside},
      {"http://127.0.0.1/", open_outside, open_outside},
      {"https://127.0.0.1:8765/", open_outside, open_outside},
      {"http://localhost:8765/", open_outside, open_outside},
      {"http://bramil.invalid/", open_outside, open_outside},
      {"bramil://autre/index.html", refuse, refuse},
      // Default ports stand for the missing ones, both ways.
      {"https://bramil.invalid:443/index.html", carry_out, open_outside},
      {"https://bramil.invalid:/index.html", carry_out, open_outside},
      {"https://BRAMIL.invalid/index.html", carry_out, open_outside},
      {"https://bramil.invalid:8443/index.html", open_outside, open_outside},
      // User information, backslashes and look-alikes name another host.
      {"http://127.0.0.1:8765@example.org/", open_outside, open_outside},
      {"http://user:pass@127.0.0.1:8765/", carry_out, open_outside},
      {"http://example.org\\@127.0.0.1:8765/", open_outside, open_outside},
      {"http://example.org/@127.0.0.1:8765/", open_outside, open_outside},
      {"http://127.0.0.1.example.org:8765/", open_outside, open_outside},
      {"http://127.0.0.1:8765.example.org/", refuse, refuse},
      {"http://127.0.0.1:87650/", refuse, refuse},
      {"http://127.0.0.1:+8765/", refuse, refuse},
      {"http://[::1]:8765/", open_outside, open_outside},
      {"http://[::1/", refuse, refuse},
      // Mail goes to the mail program; nothing else leaves.
      {"mailto:aide@example.org", open_outside, open_outside},
      {"MAILTO:aide@example.org?subject=Bonjour", open_outside, open_outside},
      {"mailto:", refuse, refuse},
      {"file:///etc/passwd", refuse, refuse},
      {"file://127.0.0.1:8765/", refuse, refuse},
      {"javascript:alert(1)", refuse, refuse},
      {"ms-settings:privacy", refuse, refuse},
      {"steam://run/1", refuse, refuse},
      {"about:blank", refuse, refuse},
      {"data:text/html,<p>", refuse, refuse},
      {"http:example.org", refuse, refuse},
      {"http:///index.html", refuse, refuse},
      {"http://exa mple.org/", refuse, refuse},
      {"http://example.org/\n", refuse, refuse},
      {"//example.org/", refuse, refuse},
      {"", refuse, refuse},
  };
  auto policy = sent_window();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(policy.navigation(row.url), row.navigation);
    EXPECT_EQ(NavigationPolicy::new_window(row.url), row.new_window);
  }
}

TEST(NavigationPolicy, a_window_not_yet_sent_anywhere_keeps_only_its_private_origin) {
  NavigationPolicy policy;
  policy.allow_origin_of("bramil://app/index.html");
  EXPECT_EQ(policy.navigation("bramil://app/index.html"), carry_out);
  EXPECT_EQ(policy.navigation("http://127.0.0.1:8765/"), open_outside);
  policy.allow_origin_of("not an address");
  EXPECT_EQ(policy.navigation("http://127.0.0.1:8765/"), open_outside);
}

TEST(Origin, compares_scheme_host_and_port_with_default_ports) {
  EXPECT_EQ(Origin::of("http://Example.ORG/a"), (Origin{"http", "example.org", 80}));
  EXPECT_EQ(Origin::of("https://example.org:443"), Origin::of("https://example.org/"));
  EXPECT_NE(Origin::of("http://example.org:443/"), Origin::of("https://example.org/"));
  EXPECT_EQ(Origin::of("bramil://app/index.html"), (Origin{"bramil", "app", -1}));
  EXPECT_EQ(Origin::of("http://[::1]:8765/"), (Origin{"http", "[::1]", 8765}));
  EXPECT_FALSE(Origin::of("mailto:aide@example.org"));
}

}  // namespace
}  // namespace bramil::host
