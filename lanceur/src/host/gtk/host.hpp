// The GTK backend's own state behind the portable handles. Everything here
// is touched on the main thread only, except where a member says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/application.hpp"
#include "host/gtk/glib_ownership.hpp"

namespace bramil::host {

// The private origin that the embedded content is served under. Pages open
// by paths relative to it, so their relative links stay inside the table.
inline constexpr std::string_view private_scheme = "bramil";
inline constexpr std::string_view private_origin = "bramil://app/";

class Host : public std::enable_shared_from_this<Host> {
 public:
  Host(AppContext context, SetupStep setup);

  Expected<Window, HostError> create_window(const WindowDescription& description);
  void window_closed(const std::string& label);
  // Main thread: delivers the exit request once and ends the loop; the exit
  // is never vetoed.
  void exit_requested();

  const AppContext context;
  SetupStep setup;
  EventHandler handler;
  ObjectPtr<WebKitWebContext> web_context;
  // Any thread; cleared once the loop has ended, so later requests are refused.
  std::atomic<bool> loop_running{false};
  // Any thread, through its own lock.
  StateRegistry state;

 private:
  std::vector<std::string> open_labels_;
  bool exit_asked_ = false;
};

struct Window::Backend {
  std::shared_ptr<Host> host;
  std::string label;
  // Main thread only; null once GTK has destroyed the window. The window
  // itself belongs to GTK's list of toplevels, not to this record.
  WebKitWebView* view = nullptr;
  // Any thread.
  std::atomic<bool> open{true};
};

// Serves every request on the private scheme from `host`'s content table.
void serve_private_scheme(WebKitURISchemeRequest* request, gpointer host);

}  // namespace bramil::host
