// The main frame's guard: rules WebKit accepts, whose patterns let through
// the window's origins as WebKit writes their URLs, and nothing else.
#include "host/gtk/main_frame_guard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "host/gtk/glib_ownership.hpp"

namespace bramil::host::gtk {
namespace {

const std::vector<Origin> origins{
    {"http", "127.0.0.1", 8765}, {"https", "example.org", 443}, {"bramil", "app", std::nullopt},
    {"http", "[::1]", 80},       {"http", "a-b.example+x", 80},
};

// The patterns of the rules that let a document through, as WebKit reads
// them out of the JSON text.
std::vector<std::regex> passing_patterns(const std::string& rules) {
  std::vector<std::regex> patterns;
  const std::regex rule(
      R"re(\{"trigger":\{"url-filter":"((?:[^"\\]|\\.)*)"[^}]*\},"action":\{"type":"ignore-previous-rules"\}\})re");
  for (std::sregex_iterator it(rules.begin(), rules.end(), rule), end; it != end; ++it) {
    std::string pattern;
    std::string escaped = (*it)[1].str();
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] == '\\') {
        ++i;
      }
      pattern += escaped[i];
    }
    patterns.emplace_back(pattern);
  }
  return patterns;
}

TEST(MainFrameGuard, lets_through_only_the_window_s_origins_as_webkit_writes_them) {
  auto rules = main_frame_rules(origins);
  EXPECT_TRUE(rules.starts_with(
      R"([{"trigger":{"url-filter":".*","url-filter-is-case-sensitive":true,"resource-type":["document"],"load-context":["top-frame"]},"action":{"type":"block"}})"));
  auto patterns = passing_patterns(rules);
  ASSERT_EQ(patterns.size(), 2 * origins.size());
  struct Case {
    std::string_view url;
    bool passes;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8765/", true},
      {"http://127.0.0.1:8765/suite?a=1#b", true},
      {"http://127.0.0.1:8765?a", true},
      {"http://user:pass@127.0.0.1:8765/", true},
      {"https://example.org/", true},
      {"bramil://app/index.html", true},
      {"bramil://app", true},
      {"http://[::1]/", true},
      {"http://a-b.example+x/", true},
      {"http://127.0.0.1:87650/", false},
      {"http://127.0.0.1:8765.example.org/", false},
      {"http://127.0.0.1:8765@example.org/", false},
      {"http://127.0.0.1/", false},
      {"https://127.0.0.1:8765/", false},
      {"http://x127.0.0.1:8765/", false},
      {"http://127a0a0a1:8765/", false},
      {"https://example.org.evil/", false},
      {"https://example.org:8443/", false},
      {"bramil://application/", false},
      {"bramil://App/index.html", false},
      {"http://[::1]:8765/", false},
      {"http://a-b.examplex/", false},
      {"mailto:aide@example.org", false},
      {"about:blank", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    bool passes = std::ranges::any_of(patterns, [&](const std::regex& pattern) {
      return std::regex_search(row.url.begin(), row.url.end(), pattern);
    });
    EXPECT_EQ(passes, row.passes);
  }
}

TEST(MainFrameGuard, webkit_compiles_the_rules_for_no_origin_and_for_several) {
  char* made = g_dir_make_tmp("bramil-guard-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  std::filesystem::path folder(made);
  g_free(made);
  ObjectPtr<WebKitUserContentFilterStore> store(
      webkit_user_content_filter_store_new(folder.c_str()));
  for (const auto& rules : {main_frame_rules({}), main_frame_rules(origins)}) {
    struct Outcome {
      bool done = false;
      bool compiled = false;
      std::string error;
    } outcome;
    BytesPtr source(g_bytes_new(rules.data(), rules.size()));
    webkit_user_content_filter_store_save(
        store.get(), "guard", source.get(), nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
          auto& out = *static_cast<Outcome*>(data);
          GError* failure = nullptr;
          auto* filter = webkit_user_content_filter_store_save_finish(
              WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &failure);
          out.done = true;
          out.compiled = filter != nullptr;
          if (filter != nullptr) {
            webkit_user_content_filter_unref(filter);
          }
          if (failure != nullptr) {
            out.error = failure->message;
            g_error_free(failure);
          }
        },
        &outcome);
    while (!outcome.done) {
      g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_TRUE(outcome.compiled) << outcome.error << " in " << rules;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace bramil::host::gtk
