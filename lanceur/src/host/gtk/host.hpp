// The GTK backend of the window host. Everything here is touched on the main
// thread only, except where a member says otherwise.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/application.hpp"
#include "host/gtk/glib_ownership.hpp"
#include "host/gtk/instance.hpp"
#include "host/host.hpp"
#include "host/navigation_policy.hpp"

namespace bramil::host::gtk {

// The application's window that a window belongs to, as the window's pages
// need it: its own, or that of the window whose page opened it.
struct ApplicationWindow {
  std::string label;
  // The embedded page it opened on, where the window says, with
  // `failure_script`, that its page cannot be brought back.
  std::string page;
  std::string failure_script;
  // The least the application's window may be; its pages' new windows take
  // the same, or less where their page asks for a smaller window.
  LogicalSize minimum_inner_size;
};

}  // namespace bramil::host::gtk

namespace bramil::host {

struct SessionInstance::Mark {
  gtk::Instance instance;
};

class NativeHost final : public Host {
 public:
  NativeHost(AppContext context, SetupStep setup, gtk::Instance instance);

  Expected<Window, HostError> create_window(const WindowDescription& description) override;
  void window_closed(const std::string& label);
  // A page of `opener` asks for a window of its own, at `address` or
  // empty: the new view, in a window of the application that comes with
  // the opener's and goes with it, shown once the engine is ready.
  GtkWidget* open_page_window(WebKitWebView* opener, const char* address);
  void page_window_closed(GtkWidget* window);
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
  void end_engine_processes() override;

  // What every view is given, in whichever window: the one path for the
  // application's windows and the pages' own.
  void set_up_view(GtkWidget* window, WebKitWebView* view, NavigationPolicy policy,
                   const gtk::ApplicationWindow& application_window,
                   LogicalSize minimum_inner_size);

  gtk::Instance instance_;
  bool ending_ = false;
  std::vector<std::string> open_labels_;
  // The windows pages opened, by the label of the application's window
  // they came from, however many windows between.
  std::multimap<std::string, GtkWidget*> page_windows_;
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
