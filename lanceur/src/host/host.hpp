// What every backend of the window host shares: the application's context,
// its shared-state registry and its life cycle, written once here. A backend
// brings the engine and its event loop through the hooks below.
//
// One instance runs per user session. A launch that finds the application
// already running asks that instance to bring its main window forward, and
// ends: it runs no loop, no set-up step and delivers no event. A launch that
// finds an instance ending waits for it to go, then runs as the first.
#pragma once

#include <memory>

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

  // Runs the loop, then delivers the exit event and ends the process; ends
  // it at once with status 0 when the running instance took this launch.
  [[noreturn]] void run(EventHandler handler);

  // Called by the backend, on the main thread, once its loop runs: the
  // set-up step once, then the ready event. A failed set-up step is a fatal
  // start-up failure.
  void start();
  // Called by the backend, on the main thread, when its last window has
  // closed or the session ends: delivers the exit request once and ends the
  // loop; the exit is never vetoed.
  void request_exit();

 protected:
  // Whether building found another instance running in the session, which
  // has brought its main window forward for this launch.
  [[nodiscard]] virtual bool handed_to_running_instance() const = 0;
  // Runs the event loop until it is ended, having arranged for start() to be
  // called once it runs; the process's exit status.
  virtual int run_loop() = 0;
  virtual void quit_loop() = 0;
  // Once the loop has ended, before the exit event: requests from other
  // threads are refused from here on.
  virtual void loop_ended() = 0;
  // After the exit event, before the process ends: lets go of the engine.
  virtual void release_engine() {}

 private:
  AppHandle handle() { return AppHandle(shared_from_this()); }
  [[noreturn]] static void end(int status);

  AppContext context_;
  SetupStep setup_;
  EventHandler handler_;
  StateRegistry state_;
  bool exit_requested_ = false;
};

// The backend's host, ready for its loop to run, or one that only ends
// because the running instance took the launch. An error when an instance
// runs but neither answers nor goes within a few seconds.
Expected<std::shared_ptr<Host>, HostError> build_host(AppContext context, SetupStep setup);

}  // namespace bramil::host
