// The private origin the embedded content is served under, and the answer
// to each request the web view makes of it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/content.hpp"
#include "host/win32/com.hpp"

namespace bramil::host::win32 {

// A host under the reserved ".invalid" domain never resolves: a request the
// host leaves unanswered fails instead of reaching a program on this
// machine, as a ".localhost" name would.
inline constexpr std::wstring_view private_origin = L"https://bramil.invalid";
inline constexpr std::wstring_view private_filter = L"https://bramil.invalid/*";

// The address of `page` (relative, e.g. "index.html") on the private origin.
std::wstring private_address(std::string_view page);

// The path of `uri` on the private origin, with its leading "/" and without
// query or fragment; nothing when `uri` is elsewhere.
std::optional<std::string> private_path(std::wstring_view uri);

struct WebResourceAnswer {
  int status = 0;
  std::wstring reason;
  std::wstring headers;  // "Name: value" lines joined by CR LF
  std::vector<std::uint8_t> body;
};

// The answer to one request: anything outside the table or not a GET gets a
// refusal, never silence.
WebResourceAnswer answer_web_resource(const ContentTable& table,
                                      std::string_view content_security_policy,
                                      std::wstring_view method, std::wstring_view uri);

// A free-threaded stream over a copy of `bytes`; the runtime may read it
// from another thread.
ComPtr<IStream> memory_stream(const std::vector<std::uint8_t>& bytes);

// What the request handler needs for as long as the web view may call it.
struct ServedContent {
  ContentTable table;
  std::string content_security_policy;
  ComPtr<ICoreWebView2Environment> environment;
};

// The WebResourceRequested handler: answers every request it is given.
ComPtr<ICoreWebView2WebResourceRequestedEventHandler> make_request_handler(
    std::shared_ptr<const ServedContent> content);

}  // namespace bramil::host::win32
