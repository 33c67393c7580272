// A small, generic desktop window host: an event loop, windows with an
// embedded web view, embedded content under one private origin, and requests
// on a window from any thread. One backend per OS implements it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/content.hpp"
#include "host/state_registry.hpp"
#include "host/url.hpp"
#include "util/expected.hpp"

namespace bramil::host {

// What the host could not do, for the application to tell in its own words.
enum class HostFailure {
  // Raised by every backend: the instance already running.
  instance_unresponsive,

  // By the GTK backend: reaching the session and its instance.
  no_display,
  instance_not_ending,
  instance_not_registered,
  // Making a window.
  window_size_invalid,
  window_label_taken,

  // By the Win32 backend: preparing the process and its loop.
  identity_not_set,
  main_thread_not_prepared,
  window_classes_not_registered,
  event_loop_not_prepared,
  // Making a window.
  window_not_created,
  page_not_opened,
  // Starting WebView2.
  data_folder_unavailable,
  data_folder_not_created,
  loader_not_loaded,
  loader_incomplete,
  loader_not_starting_engine,
  engine_not_found,
  engine_not_loaded,
  engine_incomplete,
  engine_not_started,
  loop_ended_while_engine_started,
  // Fitting a window with its web view.
  web_view_not_created,
  web_view_background_not_set,
  web_view_unreachable,
  web_view_settings_not_applied,
  page_menu_not_framed,
  navigation_not_framed,
  page_windows_not_framed,
  closing_not_framed,
  engine_failures_not_watched,
  content_not_served,
};

struct HostError {
  HostFailure kind;
  // For the code and whoever debugs it, in English: what was called and
  // what it answered.
  std::string detail;
  // What the failure is about, where it names something a user can find: a
  // file's path, a window's label. Empty otherwise.
  std::string subject = {};
  // The system's own code for the failure, in its notation ("HRESULT
  // 0x80070002"). Empty where the system gives none.
  std::string code = {};
};

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

// The package's identity as the manifest gives it. No host behaviour rests
// on it: it is carried in the program so that the executable itself says
// which package and version it is, as the packaging checks read it.
struct PackageInfo {
  std::string name;
  Version version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

// Straight (non-premultiplied) RGBA, rows top to bottom.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct RgbColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// What a window says when a page of the application asks to use one of
// the user's devices or to send notifications, in the application's own
// words: a sentence for each, and the two answers.
struct PermissionWords {
  std::string microphone;
  std::string camera;
  std::string microphone_and_camera;
  std::string screen;
  std::string notifications;
  std::string location;
  std::string clipboard;
  std::string allow;
  std::string deny;
};

struct AppContext {
  std::string product_name;
  std::string identifier;
  PackageInfo package;
  std::string content_security_policy;
  ContentTable content;
  std::optional<WindowIcon> default_window_icon;
  // The executable's icon group, for the small icons of its windows on
  // Windows, which the system draws best from the group's own small image;
  // 0 for none.
  int icon_resource = 0;
  // What the window and its web view are drawn in until the first page
  // paints, so that opening shows no flash of the toolkit's or the engine's
  // own colour; their defaults when none.
  std::optional<RgbColour> page_background;
  // Where the host asks the user itself (GTK; WebView2 asks in its own
  // words): without them, nobody is asked and every such request is
  // refused.
  std::optional<PermissionWords> permission_words;
};

struct LogicalSize {
  int width = 0;
  int height = 0;
};

struct WindowDescription {
  std::string label;
  std::string page;  // relative to the private origin, e.g. "index.html"
  std::string title;
  LogicalSize inner_size;
  LogicalSize minimum_inner_size;
  bool centred = false;
  // Evaluated on `page` when the window shows it to say that the engine's
  // failures cannot be mended; empty to show `page` as it opens.
  std::string failure_script = {};
  // What the window says, by the system's own means, when no web engine
  // can be made for it any more: what `page` says then, as plain text.
  std::string failure_text = {};
};

enum class Event { ready, exit_requested, exit };

class Host;
class Window;

// The application's one instance in the user's session, claimed by this
// launch and held until its process ends.
class SessionInstance {
 public:
  // What the engine holds to mark the instance; its own.
  struct Mark;
  explicit SessionInstance(std::shared_ptr<Mark> mark) : mark_(std::move(mark)) {}
  [[nodiscard]] const std::shared_ptr<Mark>& mark() const& { return mark_; }
  // For the host that holds the instance from its build on.
  [[nodiscard]] std::shared_ptr<Mark> mark() && { return std::move(mark_); }

 private:
  std::shared_ptr<Mark> mark_;
};

// Claims the session's one instance of the application the context names,
// having reached the session as the engine must first (on GTK, the display).
// Nothing when an instance already runs: it has brought its window forward
// for this launch. An instance that is starting or ending is waited for, a
// few seconds at most, and an error comes when it neither answers nor goes.
Expected<std::optional<SessionInstance>, HostError> claim_instance(const AppContext& context);

// A window and its web view. Movable to another thread; requests made from
// any thread are carried out on the main thread, and each reports only
// whether it could be handed to the event loop.
class Window {
 public:
  Window(Window&&) noexcept;
  Window& operator=(Window&&) noexcept;
  ~Window();

  bool navigate(const Url& url);
  bool evaluate(std::string script);

  struct Backend;
  explicit Window(std::shared_ptr<Backend> backend);

 private:
  std::shared_ptr<Backend> backend_;
};

// A copyable handle to the running application, usable from any thread.
class AppHandle {
 public:
  StateRegistry& state();
  // Main thread only.
  Expected<Window, HostError> create_window(const WindowDescription& description);

  explicit AppHandle(std::shared_ptr<Host> host);

 private:
  std::shared_ptr<Host> host_;
};

// What a failed set-up step has to say: the report the process ends with,
// written as it stands.
struct SetupFailure {
  std::string report;
};

using SetupStep = std::function<std::optional<SetupFailure>(AppHandle&)>;
using EventHandler = std::function<void(AppHandle&, Event)>;

class Application {
 public:
  static Expected<Application, HostError> build(AppContext context, SessionInstance instance,
                                                SetupStep setup);

  // Runs the event loop on the calling thread and ends the process after the
  // exit event. Runs the set-up step once before the ready event; a failing
  // set-up step ends the process at once by fail-fast, with its report.
  [[noreturn]] void run(EventHandler handler);

  explicit Application(std::shared_ptr<Host> host);

 private:
  std::shared_ptr<Host> host_;
};

}  // namespace bramil::host

namespace bramil::host {

// Where the default window icon comes from: the executable's icon resource
// on Windows, an image of the embedded content elsewhere.
struct DefaultIconSource {
  const ContentTable& content;
  std::string_view content_path;
  int resource_id;
};

// Nothing when the icon cannot be read; start-up goes on without one.
std::optional<WindowIcon> load_default_window_icon(const DefaultIconSource& source);

}  // namespace bramil::host
