/*
 * Turns a window's allowed origins into a WebKit content rule list, compiles it asynchronously and
 * adds it to the view's content manager. A Guard attached to the view keeps the rule text, the
 * filter in force and a generation number. guard_main_frame removes the old filter and starts a
 * compilation; on_compiled adds the new filter and reports through the callback, unless a newer
 * compilation has begun. The Compilation record carries what is needed from one to the other.
 */
#include "host/gtk/main_frame_guard.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "host/gtk/glib_ownership.hpp"

namespace bramil::host::gtk {

namespace {

constexpr const char* guard_key = "bramil-main-frame-guard";

using FilterPtr = Unique<WebKitUserContentFilter*, &webkit_user_content_filter_unref>;

struct Guard {
  std::string rules;
  FilterPtr standing;
  // Only the compilation asked for last is put up.
  unsigned generation = 0;
};

// What a compilation needs when it ends; it holds the view until then.
struct Compilation {
  ObjectPtr<WebKitWebView> view;
  unsigned generation = 0;
  std::function<void(WebKitWebView*, bool)> settled;
};

void delete_guard(gpointer guard) { std::unique_ptr<Guard> owned(static_cast<Guard*>(guard)); }

// Makes the guard on first use; the view owns it and deletes it, so the reference must not outlive
// the view.
Guard& guard_of(WebKitWebView* view) {
  if (auto* guard = static_cast<Guard*>(g_object_get_data(G_OBJECT(view), guard_key))) {
    return *guard;
  }
  auto guard = std::make_unique<Guard>();
  Guard& made = *guard;
  g_object_set_data_full(G_OBJECT(view), guard_key, guard.release(), &delete_guard);
  return made;
}

// WebKit's rules take a restricted regular expression, matched against
// the URL as WebKit serialises it.
void append_literal(std::string& pattern, std::string_view text) {
  constexpr std::string_view special = R"(\.*+?()[]{}|^$)";
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) {
      pattern += '\\';
    }
    pattern += c;
  }
}

void append_json_string(std::string& json, std::string_view text) {
  json += '"';
  for (char c : text) {
    // A pattern brings backslashes of its own, which JSON needs doubled: the host a.b is a\.b in
    // the expression and a\\.b in the rule text.
    if (c == '"' || c == '\\') {
      json += '\\';
    }
    json += c;
  }
  json += '"';
}

void append_rule(std::string& json, std::string_view url_filter, std::string_view action) {
  json += R"({"trigger":{"url-filter":)";
  append_json_string(json, url_filter);
  json += R"(,"url-filter-is-case-sensitive":true,"resource-type":["document"],)";
  json += R"("load-context":["top-frame"]},"action":{"type":")";
  json += action;
  json += R"("}})";
}

// The origin, with any user information before its host; a default port
// is never written out.
std::string origin_pattern(const Origin& origin) {
  std::string pattern = "^";
  append_literal(pattern, origin.scheme);
  // User information stops at a slash, question mark or hash, so an @ in a path or query cannot
  // make another host pass for this one.
  pattern += "://([^/?#]*@)?";
  append_literal(pattern, origin.host);
  if (origin.port && origin.port != default_port(origin.scheme)) {
    pattern += ':';
    pattern += std::to_string(*origin.port);
  }
  return pattern;
}

void on_compiled(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
  GError* failure = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &failure));
  ErrorPtr error(failure);
  WebKitWebView* view = compilation->view.get();
  auto& guard = guard_of(view);
  // If origins A are asked for as generation 1 and B as 2, the end of 1 finds 2 here: its filter
  // is dropped and its callback never runs.
  if (compilation->generation != guard.generation) {
    return;
  }
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  bool standing = filter && manager != nullptr;
  if (standing) {
    webkit_user_content_manager_add_filter(manager, filter.get());
    guard.standing = std::move(filter);
  }
  compilation->settled(view, standing);
}

}  // namespace

std::string main_frame_rules(std::span<const Origin> origins) {
  std::string json = "[";
  // Must come first, since ignore-previous-rules lifts only the rules before it. With no origins
  // it stands alone and blocks every top-frame document.
  append_rule(json, ".*", "block");
  for (const auto& origin : origins) {
    std::string pattern = origin_pattern(origin);
    // What follows the host: a path, a query, a fragment, or nothing.
    for (std::string_view end : {"[/?#]", "$"}) {
      // Without such an end, a pattern for port 8080 would match 80801 too, and one for host a.b
      // would match a.b.c.
      json += ',';
      append_rule(json, pattern + std::string(end), "ignore-previous-rules");
    }
  }
  json += ']';
  return json;
}

bool guard_main_frame(WebKitWebView* view, WebKitUserContentFilterStore* store,
                      std::span<const Origin> origins,
                      std::function<void(WebKitWebView*, bool standing)> settled) {
  auto& guard = guard_of(view);
  std::string rules = main_frame_rules(origins);
  // A new guard's rules are empty and the generated text never is, so the first call always
  // compiles. The same origins in another order count as a change.
  if (rules == guard.rules) {
    return false;
  }
  guard.rules = std::move(rules);
  ++guard.generation;
  if (guard.standing) {
    if (WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view)) {
      webkit_user_content_manager_remove_filter(manager, guard.standing.get());
    }
    guard.standing.reset();
  }
  std::string identifier = "main-frame-" + std::to_string(webkit_web_view_get_page_id(view));
  BytesPtr source(g_bytes_new(guard.rules.data(), guard.rules.size()));
  auto compilation = std::make_unique<Compilation>(
      Compilation{ObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view))), guard.generation,
                  std::move(settled)});
  // The released record belongs to on_compiled from here, which frees it on every path.
  webkit_user_content_filter_store_save(store, identifier.c_str(), source.get(), nullptr,
                                        &on_compiled, compilation.release());
  return true;
}

}  // namespace bramil::host::gtk
