#include "host/url.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace bramil::host {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// ASCII letters only, whatever the locale, which std::tolower would follow.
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
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative without the cast and count
    // as control characters.
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

std::optional<std::string> scheme_of(std::string_view text) {
  auto colon = text.find(':');
  // An empty text has no colon, so front() is not reached for it.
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

int hex_value(char c) {
  if (is_digit(c)) {
    return c - '0';
  }
  return lower(c) - 'a' + 10;
}

// An IPv6 address in the standard form browsers write it in: each piece
// in lower-case hexadecimal without leading zeros, the first longest run
// of two or more zero pieces written "::" (WHATWG's IPv6 parser and
// serialiser). Nothing for what is no IPv6 address.
std::optional<std::string> canonical_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  auto here = [&]() -> std::optional<char> {
    return at < input.size() ? std::optional<char>(input[at]) : std::nullopt;
  };
  if (here() == ':') {
    if (at + 1 >= input.size() || input[at + 1] != ':') {
      return std::nullopt;
    }
    at += 2;
    compress = ++piece;
  }
  while (here()) {
    if (piece == address.size()) {
      return std::nullopt;
    }
    if (here() == ':') {
      if (compress) {
        return std::nullopt;
      }
      ++at;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && here() && is_hex(*here())) {
      value = value * 16 + static_cast<unsigned>(hex_value(*here()));
      ++at;
      ++length;
    }
    if (here() == '.') {
      // An IPv4 address in its last two pieces.
      if (length == 0 || piece > 6) {
        return std::nullopt;
      }
      at -= length;
      int numbers_seen = 0;
      while (here()) {
        if (numbers_seen > 0) {
          if (here() != '.' || numbers_seen >= 4) {
            return std::nullopt;
          }
          ++at;
        }
        if (!here() || !is_digit(*here())) {
          return std::nullopt;
        }
        std::optional<unsigned> number;
        while (here() && is_digit(*here())) {
          auto digit = static_cast<unsigned>(*here() - '0');
          if (number == 0U) {
            return std::nullopt;  // a leading zero
          }
          number = number.value_or(0) * 10 + digit;
          if (*number > 255) {
            return std::nullopt;
          }
          ++at;
        }
        address.at(piece) = static_cast<std::uint16_t>(address.at(piece) * 0x100 + *number);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
          ++piece;
        }
      }
      if (numbers_seen != 4) {
        return std::nullopt;
      }
      break;
    }
    if (here() == ':') {
      ++at;
      if (!here()) {
        return std::nullopt;
      }
    } else if (here()) {
      return std::nullopt;
    }
    address.at(piece++) = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    for (std::size_t last = address.size() - 1; last != 0 && swaps > 0; --last, --swaps) {
      std::swap(address.at(last), address.at(*compress + swaps - 1));
    }
  } else if (piece != address.size()) {
    return std::nullopt;
  }

  // The first longest run of zero pieces, if two or more long.
  std::optional<std::size_t> run_start;
  std::size_t run_length = 1;
  for (std::size_t first = 0; first < address.size();) {
    std::size_t end = first;
    while (end < address.size() && address.at(end) == 0) {
      ++end;
    }
    if (end - first > run_length) {
      run_start = first;
      run_length = end - first;
    }
    first = end == first ? first + 1 : end;
  }
  std::string out = "[";
  constexpr std::string_view digits = "0123456789abcdef";
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (run_start && i >= *run_start && i < *run_start + run_length) {
      if (i == *run_start) {
        out += i == 0 ? "::" : ":";
      }
      continue;
    }
    std::string piece_text;
    for (unsigned value = address.at(i); value != 0 || piece_text.empty(); value /= 16) {
      piece_text.insert(piece_text.begin(), digits[value % 16]);
    }
    out += piece_text;
    if (i != address.size() - 1) {
      out += ':';
    }
  }
  return out + "]";
}

// One number of an IPv4 address as browsers read it: decimal, octal after
// a leading zero, hexadecimal after "0x". Beyond 2^32 it is only too large.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) {
    return std::nullopt;
  }
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  constexpr std::uint64_t too_large = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char c : part) {
    bool valid = radix == 16 ? is_hex(c) : is_digit(c) && static_cast<unsigned>(c - '0') < radix;
    if (!valid) {
      return std::nullopt;
    }
    value = std::min(too_large, value * radix + static_cast<unsigned>(hex_value(c)));
  }
  return value;
}

// The dot-separated parts of a host, a trailing dot aside: browsers read
// "127.0.0.1." as "127.0.0.1".
std::vector<std::string_view> dot_separated(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    auto dot = host.find('.', from);
    parts.push_back(host.substr(from, dot == std::string_view::npos ? dot : dot - from));
    if (dot == std::string_view::npos) {
      break;
    }
    from = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) {
    parts.pop_back();
  }
  return parts;
}

// A host that browsers read as an IPv4 address: its last part is a number.
bool ends_in_a_number(const std::vector<std::string_view>& parts) {
  std::string_view last = parts.back();
  return (!last.empty() && std::ranges::all_of(last, is_digit)) || ipv4_number(last).has_value();
}

// The IPv4 address `host` names, in dotted decimal (WHATWG's IPv4 parser):
// "127.1", "0x7f.0.0.1" and "127.0.0.1." are all "127.0.0.1". Nothing for
// what no browser reads as an address.
std::optional<std::string> canonical_ipv4(const std::vector<std::string_view>& parts) {
  if (parts.size() > 4) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) {
      return std::nullopt;
    }
    numbers.push_back(*number);
  }
  std::uint64_t address = numbers.back();
  if (address >= std::uint64_t{1} << (8 * (5 - numbers.size()))) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) {
      return std::nullopt;
    }
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) {
      out += '.';
    }
  }
  return out;
}

// What a browser would decode, map or refuse in a host: a host written so
// is not compared with ours.
bool plain_host_character(char c, bool special) {
  auto byte = static_cast<unsigned char>(c);
  // A browser maps a non-ASCII host only in the special schemes; in others the bytes are kept as
  // they are.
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
    auto address = close == std::string_view::npos ? std::nullopt
                                                   : canonical_ipv6(authority.substr(1, close - 1));
    if (!address) {
      return false;
    }
    url.host = std::move(*address);
    port_text = authority.substr(close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
    port_text = authority.substr(host.size());
    if (!std::ranges::all_of(host,
                             [special](char c) { return plain_host_character(c, special); })) {
      return false;
    }
    url.host = special ? lowered(host) : std::string(host);
    // Only the web's schemes read numbers as addresses; in the others a
    // host is a name whatever it looks like.
    if (auto parts = dot_separated(url.host); special && ends_in_a_number(parts)) {
      auto address = canonical_ipv4(parts);
      if (!address) {
        return false;
      }
      url.host = std::move(*address);
    }
  }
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
  // Lowering keeps the length, so the scheme's size also counts in the original text; the 1 is the
  // colon.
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
    // Only rest is rewritten; text keeps the backslashes as given.
    std::ranges::replace(url.rest, '\\', '/');
  }
  return url;
}

std::optional<Url> Url::parse(std::string_view text) {
  auto url = parse_absolute(text);
  // No host test is needed here: parse_absolute() already refuses http and https without one.
  if (!url || !url->web()) {
    return std::nullopt;
  }
  return url;
}

}  // namespace bramil::host
