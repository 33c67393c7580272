#include <algorithm>
#include <cctype>

#include "host/application.hpp"

namespace bramil::host {

std::optional<Url> Url::parse(std::string_view text) {
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view scheme = text.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") {
    return std::nullopt;
  }
  std::string_view rest = text.substr(scheme_end + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority.substr(0, authority.rfind(':'));
  if (host.empty()) {
    return std::nullopt;
  }
  auto bad = [](char c) {
    return std::iscntrl(static_cast<unsigned char>(c)) || c == ' ' || c == '\\';
  };
  if (std::any_of(text.begin(), text.end(), bad)) {
    return std::nullopt;
  }
  return Url{std::string(text)};
}

}  // namespace bramil::host
