#include "host/gtk/host.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "host/application.hpp"
#include "host/gtk/background.hpp"
#include "host/gtk/closing.hpp"
#include "host/gtk/context_menu.hpp"
#include "host/gtk/downloads.hpp"
#include "host/gtk/glib_ownership.hpp"
#include "host/gtk/history_keys.hpp"
#include "host/gtk/instance_lock.hpp"
#include "host/gtk/navigation.hpp"
#include "host/gtk/page_windows.hpp"
#include "host/gtk/permissions.hpp"
#include "host/gtk/placement.hpp"
#include "host/gtk/recovery.hpp"
#include "host/gtk/scheme.hpp"
#include "host/gtk/session_bus.hpp"
#include "host/gtk/zoom.hpp"
#include "os/posix/own_environment.hpp"

namespace bramil::host::gtk {

namespace {

// A request posted to the main loop, owned by the loop's idle source from
// the moment it is posted; the source's destroy notify frees it.
struct PostedRequest {
  std::shared_ptr<Window::Backend> window;
  std::function<void(WebKitWebView*)> action;
};

gboolean carry_out(gpointer data) {
  auto& request = *static_cast<PostedRequest*>(data);
  if (request.window->view != nullptr) {
    request.action(request.window->view);
  }
  return G_SOURCE_REMOVE;
}

void free_posted_request(gpointer data) {
  std::unique_ptr<PostedRequest> owned(static_cast<PostedRequest*>(data));
}

bool post(const std::shared_ptr<Window::Backend>& window,
          std::function<void(WebKitWebView*)> action, int priority = G_PRIORITY_DEFAULT) {
  if (!window || !window->open.load() || !window->host->loop_running.load()) {
    return false;
  }
  auto request = std::make_unique<PostedRequest>(PostedRequest{window, std::move(action)});
  g_idle_add_full(priority, &carry_out, request.release(), &free_posted_request);
  return true;
}

void on_window_destroyed(GtkWidget* /*widget*/, gpointer data) {
  auto& window = **static_cast<std::shared_ptr<Window::Backend>*>(data);
  window.view = nullptr;
  window.open.store(false);
  window.host->window_closed(window.label);
}

void free_window_record(gpointer data, GClosure* /*closure*/) {
  std::unique_ptr<std::shared_ptr<Window::Backend>> owned(
      static_cast<std::shared_ptr<Window::Backend>*>(data));
}

constexpr const char* application_window_key = "bramil-application-window";

void delete_application_window(gpointer owned) {
  std::unique_ptr<ApplicationWindow> deleted(static_cast<ApplicationWindow*>(owned));
}

// Each window knows the application's window it belongs to: itself, or
// the window whose page opened it.
const ApplicationWindow& mark_application_window(GtkWidget* window, ApplicationWindow marked) {
  auto* mark = std::make_unique<ApplicationWindow>(std::move(marked)).release();
  g_object_set_data_full(G_OBJECT(window), application_window_key, mark,
                         &delete_application_window);
  return *mark;
}

const ApplicationWindow* application_window_of(GtkWidget* window) {
  return static_cast<const ApplicationWindow*>(
      g_object_get_data(G_OBJECT(window), application_window_key));
}

void on_page_window_destroyed(GtkWidget* window, gpointer host) {
  static_cast<NativeHost*>(host)->page_window_closed(window);
}

// Without a GPU the engine's accelerated compositing runs on a software GL
// renderer, which doubles the memory of the page and keeps a core busy
// painting a simple animation; drawing without it is then far cheaper.
bool gpu_rendering_available() {
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced != nullptr && *forced != '\0' && std::string_view(forced) != "0") {
    return false;
  }
  std::error_code error;
  std::filesystem::directory_iterator devices("/dev/dri", error);
  return std::ranges::any_of(devices, [](const std::filesystem::directory_entry& entry) {
    return entry.path().filename().string().starts_with("renderD");
  });
}

std::filesystem::path cache_folder(const std::string& identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / identifier;
}

ObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier) {
  std::string data = (std::filesystem::path(g_get_user_data_dir()) / identifier).string();
  std::string cache = cache_folder(identifier).string();
  ObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // Cookies are kept with the rest of the browsing data, as WebView2 keeps
  // them in its own folder, so that a login lasts a restart.
  g_mkdir_with_parents(data.c_str(), 0700);
  std::string cookies = (std::filesystem::path(data) / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return ObjectPtr<WebKitWebContext>(
      webkit_web_context_new_with_website_data_manager(manager.get()));
}

void set_default_window_icon(const WindowIcon& icon) {
  auto row_bytes = std::size_t{icon.width} * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != row_bytes * icon.height) {
    return;
  }
  BytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  ObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(row_bytes)));
  gtk_window_set_default_icon(pixbuf.get());
}

void on_activate(GApplication* /*application*/, gpointer data) {
  static_cast<NativeHost*>(data)->present();
}

bool present_for_lock(void* host) { return static_cast<NativeHost*>(host)->present(); }

gboolean start_up(gpointer data) {
  static_cast<NativeHost*>(data)->start();
  return G_SOURCE_REMOVE;
}

// A session that ends (logout, shutdown, Ctrl+C in a terminal) asks the
// application to exit like closing its last window does, so that the exit
// event still comes and the processes it started are ended.
gboolean on_termination_signal(gpointer data) {
  static_cast<NativeHost*>(data)->request_exit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

}  // namespace bramil::host::gtk

namespace bramil::host {

NativeHost::NativeHost(AppContext context, SetupStep setup, gtk::Instance instance)
    : Host(std::move(context), std::move(setup)), instance_(std::move(instance)) {
  g_signal_connect(instance_.application.get(), "activate", G_CALLBACK(&gtk::on_activate), this);
  if (instance_.lock.service) {
    gtk::answer_instance_requests(instance_.lock.service.get(),
                                  G_APPLICATION(instance_.application.get()),
                                  &gtk::present_for_lock, this);
  }
}

Expected<Window, HostError> NativeHost::create_window(const WindowDescription& description) {
  if (description.inner_size.width <= 0 || description.inner_size.height <= 0 ||
      description.minimum_inner_size.width < 0 || description.minimum_inner_size.height < 0) {
    return Unexpected{HostError{HostFailure::window_size_invalid,
                                "window \"" + description.label + "\": sizes must be positive",
                                description.label}};
  }
  if (std::find(open_labels_.begin(), open_labels_.end(), description.label) !=
      open_labels_.end()) {
    return Unexpected{HostError{HostFailure::window_label_taken,
                                "a window labelled \"" + description.label + "\" is already open",
                                description.label}};
  }

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_application(window, instance_.application.get());
  gtk_window_set_title(window, description.title.c_str());
  gtk_window_set_role(window, description.label.c_str());
  std::string address = std::string(gtk::private_origin) + description.page;
  const auto& application_window = gtk::mark_application_window(
      widget,
      {description.label, address, description.failure_script, description.minimum_inner_size});

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(web_context.get()));
  set_up_view(widget, view, NavigationPolicy(address), application_window,
              description.minimum_inner_size);
  gtk::place_on_primary_monitor(window, description);

  auto backend = std::make_shared<Window::Backend>();
  backend->host = std::static_pointer_cast<NativeHost>(shared_from_this());
  backend->label = description.label;
  backend->view = view;
  g_signal_connect_data(widget, "destroy", G_CALLBACK(&gtk::on_window_destroyed),
                        std::make_unique<std::shared_ptr<Window::Backend>>(backend).release(),
                        &gtk::free_window_record, GConnectFlags{});
  open_labels_.push_back(description.label);

  // Loading the page starts the engine's processes, then has the engine load
  // the GL driver on this thread to find a render node: tens of milliseconds,
  // even where nothing is drawn with GL. Both it and the window's showing,
  // which would hold up the page's process if it came first, run from the
  // loop once the caller's set-up step has returned, ahead of what it posts.
  gtk::post(
      backend,
      [address](WebKitWebView* web_view) {
        webkit_web_view_load_uri(web_view, address.c_str());
        gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(web_view)));
        gtk::rest_session_bus_watch();
      },
      G_PRIORITY_HIGH);
  return Window(std::move(backend));
}

void NativeHost::set_up_view(GtkWidget* window, WebKitWebView* view, NavigationPolicy policy,
                             const gtk::ApplicationWindow& application_window,
                             LogicalSize minimum_inner_size) {
  if (!gtk::gpu_rendering_available()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The window's minimum follows its only child's, and GTK passes it on to
  // the window manager as the smallest size the user may give the window.
  gtk_widget_set_size_request(GTK_WIDGET(view), minimum_inner_size.width,
                              minimum_inner_size.height);
  // Over the page, what the window asks the user.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk::draw_in_page_background(window, view, context().page_background);
  gtk::keep_history_out_of_context_menu(view);
  gtk::zoom_with_keys_and_wheel(window, view);
  gtk::move_with_history_keys(view);
  gtk::keep_on_own_origins(view, std::move(policy), guard_store.get());
  gtk::recover_from_page_process_deaths(view, application_window.page,
                                        application_window.failure_script);
  gtk::open_page_windows(view, *this);
  gtk::ask_the_page_before_closing(window, view);
  gtk::ask_for_permissions(view, GTK_OVERLAY(overlay));
}

GtkWidget* NativeHost::open_page_window(WebKitWebView* opener, const char* address) {
  GtkWidget* opener_window = gtk_widget_get_toplevel(GTK_WIDGET(opener));
  const gtk::ApplicationWindow* root = gtk::application_window_of(opener_window);
  if (ending_ || root == nullptr) {
    return nullptr;
  }
  // Related, so that the opener gets the new window as an object of its
  // own and both pages share their process and browsing data.
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_application(window, instance_.application.get());
  gtk_window_set_title(window, gtk_window_get_title(GTK_WINDOW(opener_window)));
  const auto& application_window = gtk::mark_application_window(widget, *root);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(opener_window), &width, &height);
  gtk_window_set_default_size(window, width, height);

  // What recovery brings back before the page has gone anywhere of its
  // own: the page it was opened at, or for an empty one its opener's.
  auto start = Url::parse_absolute(address == nullptr ? "" : address);
  if (!start || !start->web()) {
    const char* shown = webkit_web_view_get_uri(opener);
    start = Url::parse_absolute(shown == nullptr ? "" : shown);
  }
  set_up_view(widget, view, gtk::navigation_policy_of(opener), application_window,
              application_window.minimum_inner_size);
  if (start) {
    gtk::opened_by_a_page(view, *start);
  }
  gtk::follow_the_page_title(window, view);
  gtk::show_as_the_page_asks(view, GTK_WINDOW(opener_window),
                             application_window.minimum_inner_size);
  g_signal_connect(widget, "destroy", G_CALLBACK(&gtk::on_page_window_destroyed), this);
  page_windows_.emplace(application_window.label, widget);
  return GTK_WIDGET(view);
}

void NativeHost::page_window_closed(GtkWidget* window) {
  std::erase_if(page_windows_, [window](const auto& entry) { return entry.second == window; });
}

void NativeHost::window_closed(const std::string& label) {
  std::erase(open_labels_, label);
  // The pages' windows go with the application's window they came from.
  auto [first, last] = page_windows_.equal_range(label);
  std::vector<GtkWidget*> closing;
  for (auto entry = first; entry != last; ++entry) {
    closing.push_back(entry->second);
  }
  page_windows_.erase(first, last);
  for (GtkWidget* window : closing) {
    gtk_widget_destroy(window);
  }
  if (open_labels_.empty()) {
    request_exit();
  }
}

bool NativeHost::present() const {
  if (ending_) {
    // The exit is requested, yet this last turn of the loop still answers:
    // leaving the bus turns the answer into a failure, so the launch that
    // asked runs as the first instead of being lost. Once the loop has
    // ended, nothing answers at all until the process, and its name, go.
    if (GDBusConnection* bus =
            g_application_get_dbus_connection(G_APPLICATION(instance_.application.get()))) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
    }
    return false;
  }
  // The most recently focused window; GTK has taken the focus rights of
  // the launch that asked from what it sent.
  if (GtkWindow* window = gtk_application_get_active_window(instance_.application.get())) {
    gtk_window_present(window);
  }
  return true;
}

bool Window::navigate(const Url& url) {
  return gtk::post(backend_, [url](WebKitWebView* view) { gtk::navigate_kept(view, url); });
}

bool Window::evaluate(std::string script) {
  return gtk::post(backend_, [script = std::move(script)](WebKitWebView* view) {
    gtk::evaluate_kept(view, script);
  });
}

Expected<std::optional<SessionInstance>, HostError> claim_instance(const AppContext& context) {
  g_set_prgname(context.identifier.c_str());
  g_set_application_name(context.product_name.c_str());
  if (!gtk::gpu_rendering_available()) {
    // Without a GPU, GTK's probe of its GL support while it initialises and
    // the engine's probe of its DMA-BUF renderer when the view's context is
    // made each load the software GL driver, and LLVM with it, on the main
    // thread before the page's process even starts; nothing drawn here
    // gains from either. The service does not inherit these.
    os::posix::set_for_own_process("GDK_GL", "disable");
    os::posix::set_for_own_process("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  }
  gtk::reach_session_bus(gtk::session_bus_patience);
  if (!gtk_init_check(nullptr, nullptr)) {
    return Unexpected{HostError{HostFailure::no_display, "gtk_init_check found no display"}};
  }
  return claimed_instance(gtk::become_instance(context.identifier));
}

Expected<std::shared_ptr<Host>, HostError> build_host(AppContext context, SessionInstance instance,
                                                      SetupStep setup) {
  auto mark = std::move(instance).mark();
  auto host =
      std::make_shared<NativeHost>(std::move(context), std::move(setup), std::move(mark->instance));
  if (host->context().default_window_icon) {
    gtk::set_default_window_icon(*host->context().default_window_icon);
  }
  host->web_context = gtk::make_web_context(host->context().identifier);
  host->guard_store.reset(webkit_user_content_filter_store_new(
      (gtk::cache_folder(host->context().identifier) / "main-frame-guards").c_str()));
  gtk::act_on_closes_under_dialogs();
  gtk::keep_permissions(host->web_context.get(),
                        webkit_website_data_manager_get_base_data_directory(
                            webkit_web_context_get_website_data_manager(host->web_context.get())),
                        host->context().permission_words, host->context().page_background);
  gtk::save_downloads_where_the_user_chooses(host->web_context.get());
  webkit_web_context_register_uri_scheme(host->web_context.get(),
                                         std::string(gtk::private_scheme).c_str(),
                                         &gtk::serve_private_scheme, host.get(), nullptr);
  return std::shared_ptr<Host>(std::move(host));
}

int NativeHost::run_loop() {
  loop_running.store(true);
  g_idle_add_full(G_PRIORITY_HIGH, &gtk::start_up, this, nullptr);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, &gtk::on_termination_signal, this);
  }
  gtk_main();
  return 0;
}

void NativeHost::quit_loop() {
  ending_ = true;
  gtk::resume_session_bus_watch();
  end_engine_processes();
  gtk_main_quit();
}

void NativeHost::end_engine_processes() { gtk::end_page_processes(web_context.get()); }

void NativeHost::loop_ended() { loop_running.store(false); }

}  // namespace bramil::host
