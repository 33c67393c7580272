// WebKit's own reading of the hosts of the table, through the security
// origin it gives a URL: the launcher's parser must read each as it does.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>

#include "canonical_hosts.hpp"
#include "host/url.hpp"
#include "util/owner.hpp"

namespace bramil::host {
namespace {

using OriginPtr = Unique<WebKitSecurityOrigin*, &webkit_security_origin_unref>;

TEST(WebKitHosts, read_every_host_of_the_table_as_the_launcher_s_parser_does) {
  for (const auto& row : canonical_hosts::rows) {
    SCOPED_TRACE(row.url);
    OriginPtr origin(webkit_security_origin_new_for_uri(std::string(row.url).c_str()));
    ASSERT_TRUE(origin);
    const char* host = webkit_security_origin_get_host(origin.get());
    auto ours = Url::parse_absolute(row.url);
    if (row.host.empty()) {
      EXPECT_EQ(host, nullptr) << host;
      EXPECT_FALSE(ours);
      continue;
    }
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(ours);
    EXPECT_EQ(host, row.host);
    EXPECT_EQ(ours->host, host);
    // WebKit gives no port where it is the scheme's default.
    std::uint16_t port = webkit_security_origin_get_port(origin.get());
    EXPECT_EQ(port == 0 ? ours->port.value_or(0) : port, row.port);
  }
}

}  // namespace
}  // namespace bramil::host
