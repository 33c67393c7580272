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
#include "host/gtk/instance.hpp"
#include "host/host.hpp"

namespace bramil::host {

struct SessionInstance::Mark {
  gtk::Instance instance;
};

class NativeHost final : public Host {
 public:
  NativeHost(AppContext context, SetupStep setup, gtk::Instance instance);

  Expected<Window, HostError> create_window(const WindowDescription& description) override;
  void window_closed(const std::string& label);
  // Another launch asked for the application: its window comes forward.
  // False when the instance is ending and presents nothing.
  bool present() const;

  gtk::ObjectPtr<WebKitWebContext> web_context;
  // Where each window's guard of its main frame is compiled.
  gtk::ObjectPtr<WebKitUserContentFilterStore> guard_store;
  // Any thread; cleared once the loop has ended, so later requests are refused.
  std::atomic<bool> loop_running{false};

 private:
  int run_loop() override;
  void quit_loop() override;
  void loop_ended() override;

  gtk::Instance instance_;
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

}  // namespace bramil::host
