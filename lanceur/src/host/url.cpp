#include "host/url.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace bramil::host {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

bool special_scheme(std::string_view scheme) {
  constexpr std::array<std::string_view, 6> special{"http", "https", "ws", "wss", "ftp", "file"};
  return std::ranges::find(special, scheme) != special.end();
}

// Spaces and control characters are stripped or escaped by a browser's
// parser before anything else; an engine never hands them over.
bool serialised(std::string_view text) {
  return std::ranges::none_of(text, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

std::optional<std::string> scheme_of(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text.front())) {
    return std::nullopt;
  }
  std::string_view scheme = text.substr(0, colon);
  if (!std::ranges::all_of(scheme, [](char c) {
        return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
      })) {
    return std::nullopt;
  }
  return lowered(scheme);
}

bool ipv6_literal(std::string_view inside) {
  return inside.find(':') != std::string_view::npos &&
         std::ranges::all_of(inside, [](char c) { return is_hex(c) || c == ':' || c == '.'; });
}

// What a browser would decode, map or refuse in a host: a host written so
// is not compared with ours.
bool plain_host_character(char c, bool special) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) {
    return !special;
  }
  constexpr std::string_view forbidden = "#%/:<>?@[\\]^|";
  return forbidden.find(c) == std::string_view::npos;
}

// Host and port of an authority whose user information is already gone.
bool read_host_and_port(std::string_view authority, bool special, Url& url) {
  std::string_view host;
  std::string_view port_text;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos || !ipv6_literal(authority.substr(1, close - 1))) {
      return false;
    }
    host = authority.substr(0, close + 1);
    port_text = authority.substr(close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
    port_text = authority.substr(host.size());
    if (!std::ranges::all_of(host,
                             [special](char c) { return plain_host_character(c, special); })) {
      return false;
    }
  }
  url.host = special ? lowered(host) : std::string(host);
  url.port = default_port(url.scheme);
  if (port_text.empty()) {
    return true;
  }
  if (port_text.front() != ':') {
    return false;
  }
  port_text.remove_prefix(1);
  if (port_text.empty()) {
    return true;
  }
  if (!std::ranges::all_of(port_text, is_digit)) {
    return false;
  }
  unsigned long port = 0;
  auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (error != std::errc{} || end != port_text.data() + port_text.size() || port > 65535) {
    return false;
  }
  url.port = static_cast<std::uint16_t>(port);
  return true;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") {
    return 80;
  }
  if (scheme == "https" || scheme == "wss") {
    return 443;
  }
  if (scheme == "ftp") {
    return 21;
  }
  return std::nullopt;
}

bool Url::special() const { return special_scheme(scheme); }

std::optional<Url> Url::parse_absolute(std::string_view text) {
  if (!serialised(text)) {
    return std::nullopt;
  }
  auto scheme = scheme_of(text);
  if (!scheme) {
    return std::nullopt;
  }
  Url url{.text = std::string(text), .scheme = std::move(*scheme)};
  bool special = url.special();
  auto slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  std::string_view rest = text.substr(url.scheme.size() + 1);

  bool two_slashes = rest.size() >= 2 && slash(rest[0]) && slash(rest[1]);
  if (!two_slashes) {
    // Only a non-special URL goes without an authority; a browser would
    // make one up for `http:host` or `http:/host`.
    if (special) {
      return std::nullopt;
    }
    url.rest = std::string(rest);
    return url;
  }
  rest.remove_prefix(2);
  url.has_authority = true;
  std::string_view authority = rest.substr(0, rest.find_first_of(special ? "/\\?#" : "/?#"));
  rest.remove_prefix(authority.size());
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (!read_host_and_port(authority, special, url)) {
    return std::nullopt;
  }
  // `http:///host` is `http://host/` to a browser; not to be guessed at.
  if (url.host.empty() && special && url.scheme != "file") {
    return std::nullopt;
  }
  url.rest = std::string(rest);
  if (special) {
    std::ranges::replace(url.rest, '\\', '/');
  }
  return url;
}

std::optional<Url> Url::parse(std::string_view text) {
  auto url = parse_absolute(text);
  if (!url || !url->web()) {
    return std::nullopt;
  }
  return url;
}

}  // namespace bramil::host
