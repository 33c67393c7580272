// The private origin the embedded content is served under, a URI scheme of
// the web view's own, and the answer to each request made of it.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace bramil::host::gtk {

// Pages open by paths relative to the origin, so their relative links stay
// inside the table.
inline constexpr std::string_view private_scheme = "bramil";
inline constexpr std::string_view private_origin = "bramil://app/";

// Serves every request on the private scheme from `host`'s content table.
void serve_private_scheme(WebKitURISchemeRequest* request, gpointer host);

}  // namespace bramil::host::gtk
