// Windows' own URL parser (urlmon's CreateUri, which WebView2 does not use:
// its engine reads URLs as browsers do) held to the table where it reads
// hosts in the same standard form, and the launcher's parser to all of it.
#include <gtest/gtest.h>
#include <urlmon.h>
#include <windows.h>

#include <string>

#include "canonical_hosts.hpp"
#include "host/url.hpp"
#include "os/win32/text.hpp"
#include "util/owner.hpp"

namespace bramil::host {
namespace {

using StringPtr = Unique<BSTR, &SysFreeString>;

TEST(UrlmonHosts,
     read_the_table_s_hosts_as_the_launcher_s_parser_does_where_urlmon_keeps_the_standard) {
  for (const auto& row : canonical_hosts::rows) {
    SCOPED_TRACE(row.url);
    auto ours = Url::parse_absolute(row.url);
    EXPECT_EQ(ours.has_value(), !row.host.empty());
    if (row.not_read_so_by_urlmon) {
      continue;
    }
    std::wstring wide = os::win32::widen_lossy(row.url);
    IUri* read = nullptr;
    HRESULT created = CreateUri(wide.c_str(), Uri_CREATE_CANONICALIZE, 0, &read);
    if (row.host.empty()) {
      EXPECT_TRUE(FAILED(created));
      if (read != nullptr) {
        read->Release();
      }
      continue;
    }
    ASSERT_TRUE(SUCCEEDED(created)) << std::hex << created;
    BSTR raw_host = nullptr;
    DWORD host_type = 0;
    DWORD port = 0;
    read->GetHost(&raw_host);
    read->GetHostType(&host_type);
    read->GetPort(&port);
    read->Release();
    StringPtr host(raw_host);
    std::string text = os::win32::narrow_lossy(host.get() == nullptr ? L"" : host.get());
    if (host_type == Uri_HOST_IPV6) {
      text = "[" + text + "]";
    }
    EXPECT_EQ(text, row.host);
    EXPECT_EQ(port, row.port);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->host, text);
  }
}

}  // namespace
}  // namespace bramil::host
