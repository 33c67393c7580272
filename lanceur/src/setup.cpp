/*
 * Prepares the application in a fixed order: window, slot, then the detached supervisor thread,
 * which drives the window through an interface and keeps its process in the slot. On exit, the
 * handler takes the processes back out of that slot and ends them.
 */
#include "setup.hpp"

#include <string>
#include <utility>

#include "backend/slot.hpp"
#include "backend/supervisor.hpp"
#include "os/platform.hpp"
#include "os/thread.hpp"

namespace bramil {

namespace {

constexpr std::size_t supervisor_stack_bytes = std::size_t{2} * 1024 * 1024;

host::WindowDescription main_window() {
  return {
      .label = "principale",
      .page = "index.html",
      .title = "Bramil \u2013 compagnon bienveillant",
      .inner_size = {1100, 820},
      .minimum_inner_size = {380, 520},
      .centred = true,
  };
}

// Lets the supervisor talk to the window without knowing the host.
class MainWindowRequests final : public backend::WindowRequests {
 public:
  explicit MainWindowRequests(host::Window window) : window_(std::move(window)) {}

  bool navigate(std::string_view url) override {
    // The window is asked to navigate only once the address has parsed; otherwise the answer is
    // false.
    auto parsed = host::Url::parse(url);
    return parsed && window_.navigate(*parsed);
  }
  bool evaluate(std::string_view script) override { return window_.evaluate(std::string(script)); }

 private:
  host::Window window_;
};

}  // namespace

std::optional<host::HostError> set_up(host::AppHandle& app) {
  auto window = app.create_window(main_window());
  if (!window) {
    // Nothing has been registered or started yet, so returning the host's error leaves nothing to
    // undo.
    return std::move(window).error();
  }
  // Registered before the thread starts, because the supervisor uses the slot it finds without a
  // null test.
  app.state().manage<backend::BackendSlot>();

  auto supervisor = [app_copy = app, requests = std::make_shared<MainWindowRequests>(
                                         std::move(window).value())]() mutable {
    auto& slot = *app_copy.state().find<backend::BackendSlot>();
    backend::run_supervisor(os::platform_facilities(), slot, *requests);
  };
  // The closure owns the window requests and its own application handle, so it needs nothing from
  // this function's frame after the return.
  if (auto failure = os::start_detached_thread(supervisor_stack_bytes, std::move(supervisor))) {
    os::fail_fast("Bramil: impossible de lancer le fil de supervision: " + failure->description);
  }
  return std::nullopt;
}

void on_event(host::AppHandle& app, host::Event event) {
  if (event != host::Event::exit) {
    return;
  }
  // No slot exists if the window failed, and the exit event then has nothing to end.
  if (auto* slot = app.state().find<backend::BackendSlot>()) {
    backend::end_started_processes(*slot);
  }
}

}  // namespace bramil
