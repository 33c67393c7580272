/*
 * Answers the web view's requests for the private origin from the embedded content table. The
 * handler from `make_request_handler` hands each event to `answer_request`, which reads the
 * address and method, has `answer_web_resource` turn them into status, headers and body, and puts
 * the resulting response on the event. `private_path` decides what counts as ours, reducing an
 * address to a table path. The content is shared and only read, so it needs no copy per request.
 */
#include "host/win32/web_resource.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <cwctype>
#include <limits>
#include <utility>

namespace bramil::host::win32 {

namespace {

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](wchar_t a, wchar_t b) {
           return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
         });
}

HRESULT answer_request(const ServedContent& content,
                       ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  TaskString uri;
  TaskString method;
  // A request that cannot be read is still answered, as a refusal.
  if (SUCCEEDED(args->get_Request(request.put())) && request) {
    request->get_Uri(uri.put());
    request->get_Method(method.put());
  }
  auto answer = answer_web_resource(content.table, content.content_security_policy, method.view(),
                                    uri.view());
  ComPtr<IStream> body;
  // An answer without a body passes a null stream; a null stream for a body that has bytes is a
  // failure, so the two cases are kept apart here.
  if (!answer.body.empty()) {
    body = memory_stream(answer.body);
    if (!body) {
      return E_OUTOFMEMORY;
    }
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  HRESULT created = content.environment->CreateWebResourceResponse(
      body.get(), answer.status, answer.reason.c_str(), answer.headers.c_str(), response.put());
  if (FAILED(created)) {
    return created;
  }
  return args->put_Response(response.get());
}

}  // namespace

std::wstring private_address(std::string_view page) {
  return std::wstring(private_origin) + L'/' + os::win32::widen_lossy(page);
}

std::optional<std::string> private_path(std::wstring_view uri) {
  if (!starts_with_ignoring_case(uri, private_origin)) {
    return std::nullopt;
  }
  std::wstring_view rest = uri.substr(private_origin.size());
  if (rest.empty() || rest.front() != L'/') {
    return std::nullopt;
  }
  return os::win32::narrow_lossy(rest.substr(0, rest.find_first_of(L"?#")));
}

WebResourceAnswer answer_web_resource(const ContentTable& table,
                                      std::string_view content_security_policy,
                                      std::wstring_view method, std::wstring_view uri) {
  auto path = private_path(uri);
  // Off the private origin nothing is served: an empty path is in no table.
  auto response =
      answer(table, content_security_policy, os::win32::narrow_lossy(method), path.value_or(""));
  WebResourceAnswer web;
  web.status = response.status;
  web.reason = os::win32::widen_lossy(response.reason);
  for (const auto& [name, value] : response.headers) {
    // CR LF goes between headers, so there is none before the first or after the last.
    if (!web.headers.empty()) {
      web.headers += L"\r\n";
    }
    web.headers += os::win32::widen_lossy(name) + L": " + os::win32::widen_lossy(value);
  }
  web.body = std::move(response.body);
  return web;
}

ComPtr<IStream> memory_stream(const std::vector<std::uint8_t>& bytes) {
  // SHCreateMemStream takes its length as a UINT; a longer body would be cut short by the cast.
  if (bytes.size() > std::numeric_limits<UINT>::max()) {
    return {};
  }
  return ComPtr<IStream>::adopt(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
}

ComPtr<ICoreWebView2WebResourceRequestedEventHandler> make_request_handler(
    std::shared_ptr<const ServedContent> content) {
  using Handler = Callback<ICoreWebView2WebResourceRequestedEventHandler,
                           IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                           ICoreWebView2WebResourceRequestedEventArgs*>;
  // The handler owns a share of the content, so the table and environment stay alive while the web
  // view still holds the handler.
  return Handler::make([content = std::move(content)](
                           ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
    return args == nullptr ? E_POINTER : answer_request(*content, args);
  });
}

}  // namespace bramil::host::win32
