// Where a window's page may take it. A window stays on the origins the
// application itself sent it to; what the page opens elsewhere goes to the
// system's handler for that address, when the address is one a browser or
// mail program takes, and nowhere otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramil::host {

// Scheme, host and port of an absolute hierarchical URL, compared the way
// origins are: scheme and host without regard to case, a missing port as
// the scheme's default one.
struct Origin {
  std::string scheme;
  std::string host;
  int port = -1;  // -1: the scheme has no default and none was given

  bool operator==(const Origin&) const = default;

  static std::optional<Origin> of(std::string_view url);
};

enum class NavigationVerdict {
  carry_out,     // the window goes there
  open_outside,  // the system's handler gets the address; the window stays
  refuse,        // nothing happens
};

class NavigationPolicy {
 public:
  // Main thread: the window was sent to `url` by the application.
  void allow_origin_of(std::string_view url);

  // A top-level navigation the page started, redirects included.
  [[nodiscard]] NavigationVerdict navigation(std::string_view url) const;
  // A page asking for a new window; no window ever opens for it.
  [[nodiscard]] static NavigationVerdict new_window(std::string_view url);

  [[nodiscard]] bool allows(std::string_view url) const;

 private:
  std::vector<Origin> allowed_;
};

// True for the addresses handed to the system: http, https and mailto.
bool opens_outside(std::string_view url);

// The scheme of an absolute URL, in lower case; none when it has none.
std::optional<std::string> scheme_of(std::string_view url);

}  // namespace bramil::host
