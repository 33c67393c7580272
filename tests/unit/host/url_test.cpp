#include <gtest/gtest.h>

#include <string_view>

#include "host/application.hpp"

namespace bramil::host {
namespace {

TEST(Url, accepts_absolute_http_and_https_addresses_with_a_host) {
  for (std::string_view text : {"http://127.0.0.1:8765/", "http://127.0.0.1:8765",
                                "https://example.org/a/b?c=d#e", "http://[::1]:8765/"}) {
    SCOPED_TRACE(text);
    auto url = Url::parse(text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text, text);
  }
}

TEST(Url, refuses_what_a_window_must_not_be_sent_to) {
  for (std::string_view text :
       {"", "127.0.0.1:8765", "http:/127.0.0.1/", "http:///index.html", "http://:8765/",
        "ftp://example.org/", "file:///etc/passwd", "javascript:alert(1)",
        "bramil://app/index.html", "http://exa mple.org/", "http://example.org/\n",
        "http://example.org\\evil/"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Url::parse(text));
  }
}

}  // namespace
}  // namespace bramil::host
