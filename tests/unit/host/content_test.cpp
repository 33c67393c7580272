// The launcher's embedded content table, and how the private origin answers
// from a table.
#include "host/content.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contenu_embarque.hpp"
#include "manifest/constants.hpp"
#include "manifest_policy.hpp"

namespace bramil::host {
namespace {

// Gives the bytes of a content source file. A file that cannot be opened fails the test but does
// not stop it, since the ASSERT macros cannot be used in a function that returns a value; the
// result is then empty.
std::vector<std::uint8_t> read_source(std::string_view name) {
  std::ifstream file(std::string(BRAMIL_CONTENT_SOURCE_DIR) + "/" + std::string(name),
                     std::ios::binary);
  EXPECT_TRUE(file) << "cannot read " << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The value of the first header with exactly this name, case included. Nothing means the header is
// absent, which differs from one present with an empty value, so the tests can check that a header
// was not sent.
std::optional<std::string> header(const Response& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) {
      return value;
    }
  }
  return std::nullopt;
}

Response get(std::string_view path) {
  return answer(contenu_embarque::table(), manifest::content_security_policy, "GET", path);
}

TEST(LauncherContent, holds_exactly_the_three_page_files_and_one_page_policy_row) {
  auto table = contenu_embarque::table();
  std::vector<std::string_view> paths;
  for (const auto& file : table.files) {
    paths.push_back(file.path);
  }
  // Sorted so that the order of the rows in the table does not matter.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths,
            (std::vector<std::string_view>{"/bramil.png", "/chargement.css", "/index.html"}));

  // Stops the test on a wrong count, since the lines below index the first row.
  ASSERT_EQ(table.page_policies.size(), 1U);
  EXPECT_EQ(table.page_policies[0].path, "/index.html");
  EXPECT_TRUE(table.page_policies[0].script_sources.empty());
  EXPECT_TRUE(table.page_policies[0].style_sources.empty());
}

TEST(LauncherContent, every_row_expands_to_its_source_file_byte_for_byte_with_its_type) {
  struct Row {
    std::string_view path;
    std::string_view source;
    std::string_view content_type;
  };
  constexpr std::array rows{
      Row{"/index.html", "index.html", "text/html"},
      Row{"/chargement.css", "chargement.css", "text/css"},
      Row{"/bramil.png", "bramil.png", "image/png"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    auto response = get(row.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Content-Type"), std::string(row.content_type));
    EXPECT_EQ(response.body, read_source(row.source));
  }
}

TEST(LauncherContent, every_row_holds_compressed_data_not_the_file_itself) {
  for (const auto& file : contenu_embarque::table().files) {
    SCOPED_TRACE(file.path);
    // Table paths begin with a slash and source names do not: "/index.html" is read from
    // "index.html".
    auto source = read_source(file.path.substr(1));
    // The four-iterator form compares lengths as well, so data of another size counts as different
    // instead of being read past its end.
    EXPECT_FALSE(std::equal(file.brotli.begin(), file.brotli.end(), source.begin(), source.end()));
  }
}

TEST(LauncherContent, the_page_carries_the_manifest_files_policy_and_nothing_else_does) {
  // The page's row adds no script or style sources, so the policy must arrive exactly as the
  // manifest file has it.
  EXPECT_EQ(header(get("/index.html"), "Content-Security-Policy"),
            std::string(manifest_file_policy));
  EXPECT_FALSE(header(get("/chargement.css"), "Content-Security-Policy"));
  EXPECT_FALSE(header(get("/bramil.png"), "Content-Security-Policy"));
}

TEST(PrivateOrigin, a_path_outside_the_table_is_answered_not_found) {
  // Paths are matched literally: "/" does not stand for the index page, case counts, a trailing
  // slash matters and ".." is not resolved to a row.
  for (std::string_view path : {"", "/", "/absent.html", "index.html", "/INDEX.HTML",
                                "/index.html/", "/chargement/index.html", "/../index.html"}) {
    SCOPED_TRACE(path);
    auto response = get(path);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.reason, "Not Found");
    EXPECT_EQ(header(response, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "Not Found");
    EXPECT_FALSE(header(response, "Content-Security-Policy"));
  }
}

TEST(PrivateOrigin, only_get_is_served) {
  // The path exists in the table, so the refusal comes from the method alone. HEAD is refused too,
  // and so is "get", because the comparison minds case.
  for (std::string_view method : {"POST", "PUT", "DELETE", "HEAD", "OPTIONS", "get", ""}) {
    SCOPED_TRACE(method);
    auto response =
        answer(contenu_embarque::table(), manifest::content_security_policy, method, "/index.html");
    EXPECT_EQ(response.status, 405);
    EXPECT_EQ(header(response, "Allow"), "GET");
    EXPECT_FALSE(header(response, "Content-Security-Policy"));
  }
}

// "<p>ok</p>", compressed by the brotli tool.
constexpr std::uint8_t small_page[] = {0x21, 0x20, 0x00, 0x04, 0x3c, 0x70, 0x3e,
                                       0x6f, 0x6b, 0x3c, 0x2f, 0x70, 0x3e, 0x03};

TEST(PrivateOrigin, a_page_policy_adds_its_sources_to_their_directives) {
  constexpr std::string_view scripts[] = {"'sha256-abc='"};
  constexpr std::string_view styles[] = {"'sha256-def='", "'sha256-ghi='"};
  const ContentFile files[] = {{"/page.html", "text/html", small_page}};
  const PagePolicySources policies[] = {{"/page.html", scripts, styles}};
  ContentTable table{files, policies};

  struct Case {
    std::string_view base;
    std::string_view sent;
  };
  constexpr std::array cases{
      Case{"default-src 'self'; style-src 'self'; script-src 'self'",
           "default-src 'self'; style-src 'self' 'sha256-def=' 'sha256-ghi='; "
           "script-src 'self' 'sha256-abc='"},
      Case{"default-src 'self'",
           "default-src 'self'; script-src 'sha256-abc='; style-src 'sha256-def=' 'sha256-ghi='"},
      // A directive whose name begins with another's is not that one.
      Case{"script-src-elem 'self'; style-src-elem 'self'; script-src 'self'; style-src 'self'",
           "script-src-elem 'self'; style-src-elem 'self'; script-src 'self' 'sha256-abc='; "
           "style-src 'self' 'sha256-def=' 'sha256-ghi='"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.base);
    auto response = answer(table, each.base, "GET", "/page.html");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Content-Security-Policy"), std::string(each.sent));
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "<p>ok</p>");
  }
}

// Covers two kinds of bad data: the first six bytes of small_page, a stream cut short, and plain
// text that was never compressed. Both must give status 500 instead of a partial or raw body.
TEST(PrivateOrigin, a_row_whose_data_does_not_expand_is_an_internal_error) {
  constexpr std::uint8_t truncated[] = {0x21, 0x20, 0x00, 0x04, 0x3c, 0x70};
  constexpr std::uint8_t not_brotli[] = {'<', 'p', '>'};
  for (std::span<const std::uint8_t> data :
       {std::span<const std::uint8_t>(truncated), std::span<const std::uint8_t>(not_brotli)}) {
    const ContentFile files[] = {{"/page.html", "text/html", data}};
    // A base policy is passed although the row has no sources of its own, so its absence from the
    // response shows that the error answer leaves it out.
    auto response = answer({files, {}}, "default-src 'self'", "GET", "/page.html");
    EXPECT_EQ(response.status, 500);
    EXPECT_FALSE(header(response, "Content-Security-Policy"));
  }
}

}  // namespace
}  // namespace bramil::host
