// What every backend of the window host shares: the application's context,
// its shared-state registry and its life cycle, written once here. A backend
// brings the engine and its event loop through the hooks below.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "host/application.hpp"
#include "host/state_registry.hpp"

namespace bramil::host {

class Host : public std::enable_shared_from_this<Host> {
 public:
  Host(AppContext context, SetupStep setup);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  virtual ~Host() = default;

  [[nodiscard]] const AppContext& context() const { return context_; }
  // Any thread.
  StateRegistry& state() { return state_; }

  // Main thread only.
  virtual Expected<Window, HostError> create_window(const WindowDescription& description) = 0;

  // Runs the loop, then delivers the exit event and ends the process.
  [[noreturn]] void run(EventHandler handler);

  // Called by the backend, on the main thread, once its loop runs: the
  // set-up step once, then the ready event. A failed set-up step ends the
  // process by fail-fast with the step's report.
  void start();
  // Called by the backend, on the main thread, when its last window has
  // closed or the session ends: delivers the exit request once and ends the
  // loop; the exit is never vetoed.
  void request_exit();

 protected:
  // Runs the event loop until it is ended, having arranged for start() to be
  // called once it runs; the process's exit status.
  virtual int run_loop() = 0;
  virtual void quit_loop() = 0;
  // Once the loop has ended, before the exit event: requests from other
  // threads are refused from here on.
  virtual void loop_ended() = 0;
  // After the exit event, before the process ends: lets go of the engine.
  virtual void release_engine() {}
  // Before the process ends at once by fail-fast, with no exit event: the
  // engine's processes go first, as they would at a normal exit.
  virtual void end_engine_processes() {}

 private:
  AppHandle handle() { return AppHandle(shared_from_this()); }
  [[noreturn]] static void end(int status);

  AppContext context_;
  SetupStep setup_;
  EventHandler handler_;
  StateRegistry state_;
  bool exit_requested_ = false;
};

// What an engine's claim of the session comes to: the instance it holds,
// marked for the host it builds next, or nothing when the instance already
// running took this launch. `Mark` wraps the engine's own instance.
template <class EngineInstance>
Expected<std::optional<SessionInstance>, HostError> claimed_instance(
    Expected<EngineInstance, HostError> claim) {
  return std::move(claim).transform([](EngineInstance claimed) {
    if (claimed.handed_over) {
      return std::optional<SessionInstance>();
    }
    return std::optional<SessionInstance>(
        std::make_shared<SessionInstance::Mark>(SessionInstance::Mark{std::move(claimed)}));
  });
}

// The backend's host, holding the session's instance, ready for its loop to
// run.
Expected<std::shared_ptr<Host>, HostError> build_host(AppContext context, SessionInstance instance,
                                                      SetupStep setup);

}  // namespace bramil::host
