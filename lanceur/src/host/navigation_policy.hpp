// Where a window's page may take it. A window stays on the origins the
// application itself sent it to; what the page opens elsewhere goes to the
// system's handler for that address, when the address is one a browser or
// mail program takes, and nowhere otherwise. Portable: each engine feeds it
// the facts it has of a navigation and carries out its verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/url.hpp"

namespace bramil::host {

// Scheme, host and port of a URL with a host, compared the way origins are:
// scheme and host as the parsed URL gives them, a missing port as the
// scheme's default one. file: and the URLs without an authority have none.
struct Origin {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;

  bool operator==(const Origin&) const = default;

  static std::optional<Origin> of(const Url& url);
  static std::optional<Origin> of(std::string_view url);
};

enum class NavigationVerdict {
  carry_out,     // the window goes there
  open_outside,  // the system's handler gets the address; the window stays
  refuse,        // nothing happens
};

enum class NavigationKind {
  link,     // a link followed
  form,     // a form sent, or sent again
  history,  // back or forward, whatever asked for it
  reload,
  redirect,  // the server's answer to a load sends it elsewhere
  other,     // a script, the application, or what the engine does not say
};

// A navigation as the engine reports it, before it is carried out, its
// target read once.
struct Navigation {
  const Url& target;
  NavigationKind kind = NavigationKind::other;
  bool main_frame = true;
  // What the window shows as the navigation starts; empty before its first
  // page.
  std::string_view current{};
  // For a redirect: the kind of the navigation whose load is redirected.
  NavigationKind redirected_from = NavigationKind::other;
};

class NavigationPolicy {
 public:
  // The window opens on the embedded page at `private_address`.
  explicit NavigationPolicy(std::string_view private_address);

  // Main thread: the application sends the window to `url`. Its origin
  // stays allowed; once it is another than the private one, the private
  // origin is left for good and is then no more than a URL that is no web
  // address.
  void sent_to(const Url& url);

  [[nodiscard]] NavigationVerdict decide(const Navigation& navigation) const;
  // A page asking for a new window: carried out, as a window of the
  // application that follows this same rule, for an address the window may
  // show, or for no address at all (an empty window the page then sends
  // somewhere); any other address goes where a link to it would.
  [[nodiscard]] NavigationVerdict new_window(std::string_view url) const;

  // True when the main frame may show `url`.
  [[nodiscard]] bool allows(const Url& url) const;

  // The origins the main frame may show, in the order they were allowed.
  [[nodiscard]] std::span<const Origin> allowed() const { return allowed_; }

 private:
  [[nodiscard]] bool allows(const std::optional<Origin>& origin) const;
  [[nodiscard]] NavigationVerdict outside(const Url& url) const;

  std::optional<Origin> private_;
  std::vector<Origin> allowed_;
};

// True for the addresses handed to the system: http, https and mailto.
bool opens_outside(std::string_view url);

// Documents a page makes itself (about:, data:, blob:) and javascript:
// URLs: never a window's page.
bool page_made(const Url& url);

}  // namespace bramil::host
