// The GTK backend of the window host. Everything here is touched on the main
// thread only, except where a member says otherwise.
#pragma once

#include <gio/gio.h>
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

// The application as registered in the session.
struct Instance {
  ObjectPtr<GtkApplication> application;
  // The name was taken: the instance that holds it has presented its window.
  bool handed_over = false;
  // Without a session bus, the user's own lock; held while this instance runs.
  ObjectPtr<GSocketService> lock;
};

// Registers the application under its identifier as the session's one
// instance, or has the instance that runs present its window. An instance
// that is ending is waited for, a few seconds at most, and this launch then
// runs as the first. GTK must be initialised.
Expected<Instance, HostError> become_instance(const std::string& identifier);

struct SessionInstance::Mark {
  Instance instance;
};

class NativeHost final : public Host {
 public:
  NativeHost(AppContext context, SetupStep setup, Instance instance);

  Expected<Window, HostError> create_window(const WindowDescription& description) override;
  void window_closed(const std::string& label);
  // Another launch asked for the application: its window comes forward.
  // False when the instance is ending and presents nothing.
  bool present() const;

  ObjectPtr<WebKitWebContext> web_context;
  // Any thread; cleared once the loop has ended, so later requests are refused.
  std::atomic<bool> loop_running{false};

 private:
  int run_loop() override;
  void quit_loop() override;
  void loop_ended() override;

  Instance instance_;
  bool ending_ = false;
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
