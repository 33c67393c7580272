#include "host/navigation_policy.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace bramil::host {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Engines hand their addresses over already parsed and escaped; anything
// with a control character or a space in it is not one of those, and is
// trusted with nothing.
bool well_formed(std::string_view url) {
  return !url.empty() && std::ranges::none_of(url, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

int default_port(std::string_view scheme) {
  if (scheme == "http") {
    return 80;
  }
  if (scheme == "https") {
    return 443;
  }
  return -1;
}

}  // namespace

std::optional<std::string> scheme_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url.front()))) {
    return std::nullopt;
  }
  std::string_view scheme = url.substr(0, colon);
  bool valid = std::ranges::all_of(scheme, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  if (!valid) {
    return std::nullopt;
  }
  return lower(scheme);
}

std::optional<Origin> Origin::of(std::string_view url) {
  if (!well_formed(url)) {
    return std::nullopt;
  }
  auto scheme = scheme_of(url);
  if (!scheme) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(scheme->size() + 1);
  if (!rest.starts_with("//")) {
    return std::nullopt;
  }
  rest.remove_prefix(2);
  // A backslash ends the authority as a slash does, as browsers read web
  // addresses; what comes before the last '@' is user information.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host;
  std::string_view port_text;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    host = authority.substr(0, close + 1);
    port_text = authority.substr(close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
    port_text = authority.substr(host.size());
  }
  if (host.empty() || host == "[]") {
    return std::nullopt;
  }
  Origin origin{*scheme, lower(host), default_port(*scheme)};
  if (port_text.empty()) {
    return origin;
  }
  if (port_text.front() != ':') {
    return std::nullopt;
  }
  port_text.remove_prefix(1);
  if (port_text.empty()) {
    return origin;
  }
  if (!std::ranges::all_of(port_text, is_digit)) {
    return std::nullopt;
  }
  int port = 0;
  auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (error != std::errc{} || end != port_text.data() + port_text.size() || port > 65535) {
    return std::nullopt;
  }
  origin.port = port;
  return origin;
}

bool opens_outside(std::string_view url) {
  auto scheme = well_formed(url) ? scheme_of(url) : std::nullopt;
  if (!scheme) {
    return false;
  }
  if (*scheme == "mailto") {
    return url.size() > scheme->size() + 1;
  }
  return (*scheme == "http" || *scheme == "https") && Origin::of(url).has_value();
}

void NavigationPolicy::allow_origin_of(std::string_view url) {
  auto origin = Origin::of(url);
  if (origin && std::ranges::find(allowed_, *origin) == allowed_.end()) {
    allowed_.push_back(std::move(*origin));
  }
}

bool NavigationPolicy::allows(std::string_view url) const {
  auto origin = Origin::of(url);
  return origin && std::ranges::find(allowed_, *origin) != allowed_.end();
}

NavigationVerdict NavigationPolicy::navigation(std::string_view url) const {
  if (allows(url)) {
    return NavigationVerdict::carry_out;
  }
  return new_window(url);
}

NavigationVerdict NavigationPolicy::new_window(std::string_view url) {
  return opens_outside(url) ? NavigationVerdict::open_outside : NavigationVerdict::refuse;
}

}  // namespace bramil::host
