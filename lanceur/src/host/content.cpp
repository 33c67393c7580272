/*
 * Answers a request from the embedded table: the method is checked first, then the path, then the
 * stored Brotli data is expanded. HTML responses also get a policy built from the shared base and
 * the page's own row. Nothing is kept between calls, so each successful request decompresses its
 * file afresh.
 */
#include "host/content.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace bramil::host {

namespace {

// Returns the whole decompressed file or nothing; a partial result is never handed back.
std::optional<std::vector<std::uint8_t>> expand(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> expanded;
  std::uint8_t chunk[16384];
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  for (;;) {
    // The output window restarts at the chunk's beginning each turn, while next_in and
    // available_in carry on. A 40000-byte file can thus arrive as 16384, 16384 and 7232 bytes.
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    expanded.insert(expanded.end(), chunk, next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      return expanded;
    }
    // All the input was supplied at the start, so a request for more input means the data is cut
    // short.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      return std::nullopt;  // corrupt or truncated data
    }
  }
}

void append_sources(std::string& policy, std::string_view directive,
                    std::span<const std::string_view> sources) {
  if (sources.empty()) {
    return;
  }
  std::string extra;
  for (auto source : sources) {
    extra += ' ';
    extra += source;
  }
  // Add to the directive where it stands, or as a new one at the end.
  std::string key = std::string(directive) + ' ';
  // The trailing space keeps "script-src" from matching inside "script-src-elem".
  std::size_t at = policy.find(key);
  if (at == std::string::npos) {
    policy += "; ";
    policy += directive;
    policy += extra;
    return;
  }
  // Inserts before the directive's semicolon: adding 'x' to "script-src 'self'; img-src *" gives
  // "script-src 'self' 'x'; img-src *".
  std::size_t end = policy.find(';', at);
  policy.insert(end == std::string::npos ? policy.size() : end, extra);
}

std::string page_policy(const ContentTable& table, std::string_view base, std::string_view path) {
  std::string policy(base);
  auto row = std::find_if(table.page_policies.begin(), table.page_policies.end(),
                          [&](const PagePolicySources& sources) { return sources.path == path; });
  if (row != table.page_policies.end()) {
    append_sources(policy, "script-src", row->script_sources);
    append_sources(policy, "style-src", row->style_sources);
  }
  return policy;
}

Response plain(int status, std::string reason) {
  Response response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  // The body is copied from reason before the string is moved away.
  response.body.assign(reason.begin(), reason.end());
  response.reason = std::move(reason);
  return response;
}

}  // namespace

Response answer(const ContentTable& table, std::string_view content_security_policy,
                std::string_view method, std::string_view path) {
  if (method != "GET") {
    auto refused = plain(405, "Method Not Allowed");
    refused.headers.emplace_back("Allow", "GET");
    return refused;
  }
  auto file = std::find_if(table.files.begin(), table.files.end(),
                           [&](const ContentFile& row) { return row.path == path; });
  if (file == table.files.end()) {
    return plain(404, "Not Found");
  }
  auto body = expand(file->brotli);
  if (!body) {
    return plain(500, "Internal Server Error");
  }
  Response response;
  response.status = 200;
  response.reason = "OK";
  response.headers.emplace_back("Content-Type", std::string(file->content_type));
  // An exact comparison: a table entry with a charset suffix would be served without the policy
  // header.
  if (file->content_type == "text/html") {
    response.headers.emplace_back("Content-Security-Policy",
                                  page_policy(table, content_security_policy, path));
  }
  response.body = std::move(*body);
  return response;
}

}  // namespace bramil::host
