// Prints the manifest constants compiled into the launcher as one JSON
// object, so that a check can hold them against the manifest file itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "manifest/constants.hpp"

namespace {

std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char character : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and be taken for a control byte
    // below.
    const auto byte = static_cast<unsigned char>(character);
    if (character == '"' || character == '\\') {
      quoted += '\\';
      quoted += character;
    } else if (byte < 0x20) {
      // An escape is six characters and the terminating null, so eight bytes hold it.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      quoted += escape;
    } else {
      quoted += character;
    }
  }
  return quoted + '"';
}

}  // namespace

int main() {
  namespace m = bramil::manifest;
  const std::pair<std::string_view, std::string_view> texts[] = {
      {"product_name", m::product_name},
      {"version", m::version},
      {"version_pre_release", m::version_pre_release},
      {"version_build", m::version_build},
      {"identifier", m::identifier},
      {"description", m::description},
      {"package_name", m::package_name},
      {"company_name", m::company_name},
      {"content_security_policy", m::content_security_policy},
      {"project_version", BRAMIL_PROJECT_VERSION_TEXT},
  };
  const std::pair<std::string_view, std::uint64_t> numbers[] = {
      {"version_major", m::version_major},
      {"version_minor", m::version_minor},
      {"version_patch", m::version_patch},
  };
  std::string out = "{";
  for (const auto& [name, value] : texts) {
    out += json_string(name) + ": " + json_string(value) + ", ";
  }
  for (const auto& [name, value] : numbers) {
    out += json_string(name) + ": " + std::to_string(value) + ", ";
  }
  // Every entry was written with ", " after it, so the last two characters go before the brace
  // closes the object.
  out.resize(out.size() - 2);
  out += "}\n";
  return std::fputs(out.c_str(), stdout) < 0 ? 1 : 0;
}
