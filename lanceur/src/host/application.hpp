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
#include <vector>

#include "host/content.hpp"
#include "host/state_registry.hpp"
#include "host/url.hpp"
#include "util/expected.hpp"

namespace bramil::host {

struct HostError {
  std::string description;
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
};

enum class Event { ready, exit_requested, exit };

class Host;
class Window;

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

using SetupStep = std::function<std::optional<HostError>(AppHandle&)>;
using EventHandler = std::function<void(AppHandle&, Event)>;

class Application {
 public:
  static Expected<Application, HostError> build(AppContext context, SetupStep setup);

  // Runs the event loop on the calling thread and ends the process after the
  // exit event. Runs the set-up step once before the ready event; a failing
  // set-up step is a fatal start-up failure.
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
