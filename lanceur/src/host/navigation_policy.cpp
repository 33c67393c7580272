#include "host/navigation_policy.hpp"

#include <algorithm>

namespace bramil::host {

namespace {

bool opens_outside(const Url& url) {
  if (url.scheme == "mailto") {
    return !url.rest.empty();
  }
  return url.web() && !url.host.empty();
}

}  // namespace

std::optional<Origin> Origin::of(const Url& url) {
  if (url.host.empty() || url.scheme == "file") {
    return std::nullopt;
  }
  return Origin{url.scheme, url.host, url.port};
}

std::optional<Origin> Origin::of(std::string_view url) {
  auto parsed = Url::parse_absolute(url);
  return parsed ? of(*parsed) : std::nullopt;
}

bool opens_outside(std::string_view url) {
  auto parsed = Url::parse_absolute(url);
  return parsed && opens_outside(*parsed);
}

bool page_made(const Url& url) {
  return url.scheme == "about" || url.scheme == "data" || url.scheme == "blob" ||
         url.scheme == "javascript";
}

NavigationPolicy::NavigationPolicy(std::string_view private_address)
    : private_(Origin::of(private_address)) {
  if (private_) {
    allowed_.push_back(*private_);
  }
}

void NavigationPolicy::sent_to(const Url& url) {
  auto origin = Origin::of(url);
  if (!origin) {
    return;
  }
  if (origin != private_) {
    std::erase(allowed_, private_);
  }
  if (std::ranges::find(allowed_, *origin) == allowed_.end()) {
    allowed_.push_back(std::move(*origin));
  }
}

bool NavigationPolicy::allows(const std::optional<Origin>& origin) const {
  return origin && std::ranges::find(allowed_, *origin) != allowed_.end();
}

bool NavigationPolicy::allows(const Url& url) const {
  return !page_made(url) && allows(Origin::of(url));
}

NavigationVerdict NavigationPolicy::outside(const Url& url) const {
  // The private address may look like a web URL, yet is never handed to the system. A mailto: URL
  // has no origin, so without the test of private_ it would equal an absent one and be refused.
  bool leaves = opens_outside(url) && (!private_ || Origin::of(url) != private_);
  return leaves ? NavigationVerdict::open_outside : NavigationVerdict::refuse;
}

NavigationVerdict NavigationPolicy::decide(const Navigation& navigation) const {
  if (!navigation.main_frame) {
    return NavigationVerdict::carry_out;
  }
  const Url& url = navigation.target;
  if (page_made(url)) {
    return NavigationVerdict::refuse;
  }
  auto origin = Origin::of(url);
  bool allowed = allows(origin);
  switch (navigation.kind) {
    case NavigationKind::history: {
      // Back to the loading page would strand the window there for good,
      // and history is no request to open anything elsewhere.
      if (!allowed) {
        return NavigationVerdict::refuse;
      }
      // From a document of no origin (one the window was kept from
      // showing), back is the way home.
      auto current = Origin::of(navigation.current);
      return !current || current == origin ? NavigationVerdict::carry_out
                                           : NavigationVerdict::refuse;
    }
    case NavigationKind::redirect:
      if (allowed) {
        return NavigationVerdict::carry_out;
      }
      // A link that ends elsewhere was a link there; anything else the
      // window did not ask for.
      return navigation.redirected_from == NavigationKind::link ? outside(url)
                                                                : NavigationVerdict::refuse;
    case NavigationKind::link:
    case NavigationKind::form:
    case NavigationKind::reload:
    case NavigationKind::other:
      return allowed ? NavigationVerdict::carry_out : outside(url);
  }
  return NavigationVerdict::refuse;
}

NavigationVerdict NavigationPolicy::new_window(std::string_view url) const {
  if (url.empty() || url == "about:blank") {
    return NavigationVerdict::carry_out;
  }
  auto parsed = Url::parse_absolute(url);
  if (!parsed) {
    return NavigationVerdict::refuse;
  }
  // The private origin is the window's own: never a page's new window.
  auto origin = Origin::of(*parsed);
  if (!page_made(*parsed) && origin != private_ && allows(origin)) {
    return NavigationVerdict::carry_out;
  }
  return outside(*parsed);
}

}  // namespace bramil::host
