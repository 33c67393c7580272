#include "host/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "navigation_cases.hpp"

namespace bramil::host {
namespace {

using namespace navigation_cases;
using enum NavigationVerdict;
using enum NavigationKind;

// A navigation as an engine's adapter hands it over, its target unread.
struct Asked {
  std::string_view target;
  NavigationKind kind = other;
  bool main_frame = true;
  std::string_view current{};
  NavigationKind redirected_from = other;
};

// The adapters turn away what does not read as a URL, before any rule.
NavigationVerdict decide(const NavigationPolicy& policy, const Asked& asked) {
  auto url = Url::parse_absolute(asked.target);
  if (!url) {
    return refuse;
  }
  return policy.decide({.target = *url,
                        .kind = asked.kind,
                        .main_frame = asked.main_frame,
                        .current = asked.current,
                        .redirected_from = asked.redirected_from});
}

struct Case {
  std::string_view url;
  NavigationVerdict navigation;
  NavigationVerdict new_window;
};

TEST(NavigationPolicy, keeps_the_window_on_the_origins_it_was_sent_to) {
  const Case cases[] = {
      // The navigated origin, wherever on it.
      {"http://127.0.0.1:8765/", carry_out, carry_out},
      {"http://127.0.0.1:8765/suite?a=1#b", carry_out, carry_out},
      {"HTTP://127.0.0.1:8765/", carry_out, carry_out},
      {"http://127.0.0.1:8765\\suite", carry_out, carry_out},
      {"http://user:pass@127.0.0.1:8765/", carry_out, carry_out},
      // Another host, port or scheme is another origin.
      {"http://example.org/", open_outside, open_outside},
      {"https://example.org/aide", open_outside, open_outside},
      {"http://127.0.0.1:8766/", open_outside, open_outside},
      {"http://127.0.0.1/", open_outside, open_outside},
      {"https://127.0.0.1:8765/", open_outside, open_outside},
      {"http://localhost:8765/", open_outside, open_outside},
      {"http://[::1]:8765/", open_outside, open_outside},
      // User information, backslashes and look-alikes name another host.
      {"http://127.0.0.1:8765@example.org/", open_outside, open_outside},
      {"http://example.org\\@127.0.0.1:8765/", open_outside, open_outside},
      {"http://example.org/@127.0.0.1:8765/", open_outside, open_outside},
      {"http://127.0.0.1.example.org:8765/", open_outside, open_outside},
      {"http://127.0.0.1:8765.example.org/", refuse, refuse},
      {"http://127.0.0.1:87650/", refuse, refuse},
      {"http://[::1/", refuse, refuse},
      // The private origin, left for good, is no web address.
      {"bramil://app/index.html", refuse, refuse},
      {"bramil://autre/index.html", refuse, refuse},
      // Mail goes to the mail program; nothing else leaves.
      {"mailto:aide@example.org", open_outside, open_outside},
      {"MAILTO:aide@example.org?subject=Bonjour", open_outside, open_outside},
      {"mailto:", refuse, refuse},
      {"file:///etc/passwd", refuse, refuse},
      {"file://127.0.0.1:8765/", refuse, refuse},
      {"ms-settings:privacy", refuse, refuse},
      {"steam://run/1", refuse, refuse},
      // Pages made by a page never become the window's; a new window opens
      // empty for the page to fill or send somewhere.
      {"about:blank", refuse, carry_out},
      {"data:text/html,<p>", refuse, refuse},
      {"blob:http://127.0.0.1:8765/1b2c", refuse, refuse},
      {"javascript:alert(1)", refuse, refuse},
      {"http:example.org", refuse, refuse},
      {"http://exa mple.org/", refuse, refuse},
      {"", refuse, carry_out},
  };
  auto policy = sent_window<NavigationPolicy>();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    for (auto kind : {link, form, reload, other}) {
      EXPECT_EQ(decide(policy, {.target = row.url, .kind = kind, .current = companion}),
                row.navigation);
    }
    EXPECT_EQ(policy.new_window(row.url), row.new_window);
    // A frame goes wherever it is sent, however it is sent there, if the
    // address reads at all.
    for (auto kind : every_kind) {
      for (auto redirected_from : every_kind) {
        EXPECT_EQ(decide(policy, {.target = row.url,
                                  .kind = kind,
                                  .main_frame = false,
                                  .current = companion,
                                  .redirected_from = redirected_from}),
                  Url::parse_absolute(row.url) ? carry_out : refuse);
      }
    }
  }
}

struct Step {
  std::string_view from;
  std::string_view to;
  NavigationKind kind;
  NavigationKind redirected_from;
  NavigationVerdict verdict;
};

TEST(NavigationPolicy, history_and_redirects_stay_on_the_window_s_origin) {
  const Step cases[] = {
      {"http://127.0.0.1:8765/suite", "http://127.0.0.1:8765/", history, other, carry_out},
      {"http://127.0.0.1:8765/", "http://127.0.0.1:8765/suite", history, other, carry_out},
      {"http://127.0.0.1:8765/", "bramil://app/index.html", history, other, refuse},
      {"http://127.0.0.1:8765/", "http://example.org/", history, other, refuse},
      {"http://127.0.0.1:8765/", "about:blank", history, other, refuse},
      {"about:blank", "http://127.0.0.1:8765/", history, other, carry_out},
      {"about:blank", "bramil://app/index.html", history, other, refuse},
      // The companion's own redirects go on; those elsewhere end where
      // they started, unless a link asked for them.
      {"http://127.0.0.1:8765/", "http://127.0.0.1:8765/connexion", redirect, link, carry_out},
      {"http://127.0.0.1:8765/", "http://127.0.0.1:8765/connexion", redirect, other, carry_out},
      {"http://127.0.0.1:8765/", "http://127.0.0.1:8766/redirigee", redirect, link, open_outside},
      {"http://127.0.0.1:8765/", "mailto:aide@example.org", redirect, link, open_outside},
      {"http://127.0.0.1:8765/", "http://127.0.0.1:8766/redirigee", redirect, other, refuse},
      {"http://127.0.0.1:8765/", "http://127.0.0.1:8766/redirigee", redirect, form, refuse},
      {"http://127.0.0.1:8765/", "bramil://app/index.html", redirect, link, refuse},
      {"http://127.0.0.1:8765/", "file:///etc/passwd", redirect, link, refuse},
      {"http://127.0.0.1:8765/", "data:text/html,<p>", redirect, link, refuse},
      {"http://127.0.0.1:8765/", "about:blank", redirect, other, refuse},
  };
  auto policy = sent_window<NavigationPolicy>();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.to);
    EXPECT_EQ(decide(policy, {.target = row.to,
                              .kind = row.kind,
                              .current = row.from,
                              .redirected_from = row.redirected_from}),
              row.verdict);
  }
}

TEST(NavigationPolicy, the_private_origin_is_the_window_s_only_until_it_is_sent_elsewhere) {
  for (std::string_view private_address :
       {std::string_view("bramil://app/index.html"), std::string_view("https://bramil.invalid/")}) {
    SCOPED_TRACE(private_address);
    std::string page = std::string(private_address) + "chargement.css?v=2#top";
    NavigationPolicy policy(private_address);
    EXPECT_EQ(decide(policy, {.target = page, .current = private_address}), carry_out);
    EXPECT_EQ(decide(policy, {.target = page, .kind = history, .current = private_address}),
              carry_out);
    EXPECT_EQ(decide(policy, {.target = companion, .current = private_address}), open_outside);
    EXPECT_EQ(policy.new_window(page), refuse);

    policy.sent_to(read("mailto:aide@example.org"));
    EXPECT_EQ(decide(policy, {.target = page, .current = private_address}), carry_out);
    policy.sent_to(read(private_address));
    EXPECT_EQ(decide(policy, {.target = page, .current = private_address}), carry_out);

    policy.sent_to(read(companion));
    EXPECT_EQ(decide(policy, {.target = companion, .current = private_address}), carry_out);
    EXPECT_TRUE(policy.allows(read(companion)));
    EXPECT_FALSE(policy.allows(read(page)));
    for (auto kind : every_kind) {
      EXPECT_EQ(
          decide(policy,
                 {.target = page, .kind = kind, .current = companion, .redirected_from = link}),
          refuse);
    }
    EXPECT_EQ(policy.new_window(page), refuse);
    policy.sent_to(read(private_address));
    EXPECT_EQ(decide(policy, {.target = page, .current = companion}), carry_out);
  }
}

TEST(Origin, compares_scheme_host_and_port_with_default_ports) {
  EXPECT_EQ(Origin::of("http://Example.ORG/a"), (Origin{"http", "example.org", 80}));
  EXPECT_EQ(Origin::of("https://example.org:443"), Origin::of("https://example.org/"));
  EXPECT_NE(Origin::of("http://example.org:443/"), Origin::of("https://example.org/"));
  EXPECT_EQ(Origin::of("bramil://app/index.html"), (Origin{"bramil", "app", std::nullopt}));
  EXPECT_EQ(Origin::of("http://[::1]:8765/"), (Origin{"http", "[::1]", 8765}));
  EXPECT_FALSE(Origin::of("mailto:aide@example.org"));
  EXPECT_FALSE(Origin::of("file:///etc/passwd"));
}

}  // namespace
}  // namespace bramil::host
