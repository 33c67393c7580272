// One reading of URLs for every rule of the host that looks at one: where
// the application may send a window, and where a page may take it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bramil::host {

// An absolute URL, read the way browsers read it for what the host
// compares (WHATWG's parser): the scheme in lower case; in the schemes with
// a special meaning on the web (http, https, ws, wss, ftp, file) a backslash
// counts as a slash, the host is whatever follows the last '@' of the
// authority and is compared without regard to case, and a host that names
// an IPv4 address is written as browsers write it ("127.1", "0x7f.0.0.1"
// and "127.0.0.1." are all "127.0.0.1"), or refused where it cannot be
// one; IPv6 addresses are written so in every scheme ("[0:0::1]" is
// "[::1]"). Engines hand their
// addresses over already serialised; a text with a space or a control
// character in it, or one a browser would have to mend or guess (missing
// or extra slashes, percent-encoded or non-ASCII hosts), is refused rather
// than read differently from the engine.
struct Url {
  std::string text{};    // as given
  std::string scheme{};  // lower case, without the ':'
  // Empty when the URL has no authority (mailto:, data:, about:...) or an
  // empty one (file:///). IPv6 addresses keep their brackets. The form
  // browsers write it in, whatever form `text` gives it in.
  std::string host{};
  // The port given, or else the scheme's default one; none for a scheme
  // without a default.
  std::optional<std::uint16_t> port{};
  // Path, query and fragment, or what follows the ':' of a URL without an
  // authority.
  std::string rest{};
  bool has_authority = false;

  bool operator==(const Url&) const = default;

  // What the application may send a window to: an absolute http or https
  // URL with a host.
  static std::optional<Url> parse(std::string_view text);
  // Any absolute URL.
  static std::optional<Url> parse_absolute(std::string_view text);

  [[nodiscard]] bool special() const;
  [[nodiscard]] bool web() const { return scheme == "http" || scheme == "https"; }
};

// The port a URL of `scheme` has when it names none; none for a scheme
// without a default.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace bramil::host
