// The GTK backend of the window host. Everything here is touched on the main
// thread only, except where a member says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/application.hpp"
#include "host/gtk/glib_ownership.hpp"
#include "host/host.hpp"

namespace bramil::host {

// The private origin that the embedded content is served under. Pages open
// by paths relative to it, so their relative links stay inside the table.
inline constexpr std::string_view private_scheme = "bramil";
inline constexpr std::string_view private_origin = "bramil://app/";

class NativeHost final : public Host {
 public:
  using Host::Host;

  Expected<Window, HostError> create_window(const WindowDescription& description) override;
  void window_closed(const std::string& label);

  ObjectPtr<WebKitWebContext> web_context;
  // Any thread; cleared once the loop has ended, so later requests are refused.
  std::atomic<bool> loop_running{false};

 private:
  int run_loop() override;
  void quit_loop() override;
  void loop_ended() override;

  std::vector<std::string> open_labels_;
};

struct Window::Backend {
  std::shared_ptr<NativeHost> host;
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
