/*
 * Answers a web view's requests on the private scheme from the host's in-memory content. Each
 * request is turned into a Response by the portable answer function, whose body, status and
 * headers are then copied into WebKit's own objects to finish the request.
 */
#include "host/gtk/scheme.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "host/content.hpp"
#include "host/gtk/glib_ownership.hpp"
#include "host/gtk/host.hpp"

namespace bramil::host::gtk {

namespace {

// Only the private origin's own host is served, so that every page shares
// the one origin its policy calls 'self'.
Response answer_request(const NativeHost& host, WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (uri == nullptr || !std::string_view(uri).starts_with(private_origin)) {
    return answer({}, {}, "GET", "/");
  }
  return answer(host.context().content, host.context().content_security_policy,
                method != nullptr ? method : "GET", path != nullptr ? path : "/");
}

}  // namespace

// `host` must point to a NativeHost, as the cast is unchecked.
void serve_private_scheme(WebKitURISchemeRequest* request, gpointer host) {
  Response answered = answer_request(*static_cast<const NativeHost*>(host), request);

  // g_bytes_new copies the body, so the stream does not depend on `answered`, which ends with this
  // function.
  BytesPtr body(g_bytes_new(answered.body.data(), answered.body.size()));
  ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  ObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answered.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answered.status),
                                        answered.reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answered.headers) {
    // WebKit takes the content type through a setter of its own; the header is still appended with
    // the others below.
    if (name == "Content-Type") {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
    // Appending, unlike replacing, keeps every value of a header name that occurs more than once.
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace bramil::host::gtk
