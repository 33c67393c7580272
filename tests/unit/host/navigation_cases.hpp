// The addresses a window's navigation rules are tried on, and a window sent
// to the companion, for the rules' own tests and those of the tracker that
// applies them to an engine's navigations.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "host/navigation_policy.hpp"

namespace bramil::host::navigation_cases {

inline constexpr std::string_view loading_page = "bramil://app/index.html";
inline constexpr std::string_view companion = "http://127.0.0.1:8765/";

inline constexpr NavigationKind every_kind[] = {NavigationKind::link,     NavigationKind::form,
                                                NavigationKind::history,  NavigationKind::reload,
                                                NavigationKind::redirect, NavigationKind::other};

inline Url read(std::string_view text) {
  auto url = Url::parse_absolute(text);
  EXPECT_TRUE(url) << text;
  return url.value_or(Url{});
}

// A window's rules opened on the private origin, then sent to the companion,
// as the launcher does.
template <typename Rules>
Rules sent_window() {
  Rules rules(loading_page);
  rules.sent_to(read(companion));
  return rules;
}

}  // namespace bramil::host::navigation_cases
