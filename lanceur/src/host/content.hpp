// The embedded content table and how a request on the private origin is
// answered. Portable: both window host backends serve through `answer`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bramil::host {

struct ContentFile {
  std::string_view path;          // "/index.html"
  std::string_view content_type;  // "text/html"
  std::span<const std::uint8_t> brotli;
};

// Extra sources one HTML page's policy must admit.
struct PagePolicySources {
  std::string_view path;
  std::span<const std::string_view> script_sources;
  std::span<const std::string_view> style_sources;
};

struct ContentTable {
  std::span<const ContentFile> files;
  std::span<const PagePolicySources> page_policies;
};

struct Response {
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Answers one request for `path` (with its leading "/") on the private
// origin. HTML pages carry `content_security_policy`, with the page's own
// extra sources added, in a Content-Security-Policy header.
Response answer(const ContentTable& table, std::string_view content_security_policy,
                std::string_view method, std::string_view path);

}  // namespace bramil::host
