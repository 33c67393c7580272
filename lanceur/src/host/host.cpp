#include "host/host.hpp"

#include <cstdio>
#include <utility>

#include "os/thread.hpp"

namespace bramil::host {

Host::Host(AppContext context, SetupStep setup)
    : context_(std::move(context)), setup_(std::move(setup)) {}

void Host::start() {
  auto app = handle();
  if (auto failure = setup_(app)) {
    end_engine_processes();
    os::fail_fast(failure->report);
  }
  if (handler_) {
    handler_(app, Event::ready);
  }
}

void Host::request_exit() {
  if (exit_requested_) {
    return;
  }
  exit_requested_ = true;
  if (handler_) {
    auto app = handle();
    handler_(app, Event::exit_requested);
  }
  quit_loop();
}

void Host::run(EventHandler handler) {
  handler_ = std::move(handler);
  const int status = run_loop();
  loop_ended();
  if (handler_) {
    auto app = handle();
    handler_(app, Event::exit);
  }
  release_engine();
  end(status);
}

void Host::end(int status) {
  // The supervisor thread may still be running and holds parts of the
  // application: end here, without static destructors. Only the output
  // streams are flushed; flushing every stream would wait for the lock of
  // an input stream that another thread may be blocked reading.
  std::fflush(stdout);
  std::fflush(stderr);
  os::end_process(status);
}

AppHandle::AppHandle(std::shared_ptr<Host> host) : host_(std::move(host)) {}

StateRegistry& AppHandle::state() { return host_->state(); }

Expected<Window, HostError> AppHandle::create_window(const WindowDescription& description) {
  return host_->create_window(description);
}

Application::Application(std::shared_ptr<Host> host) : host_(std::move(host)) {}

Expected<Application, HostError> Application::build(AppContext context, SessionInstance instance,
                                                    SetupStep setup) {
  return build_host(std::move(context), std::move(instance), std::move(setup))
      .transform([](std::shared_ptr<Host> host) { return Application(std::move(host)); });
}

void Application::run(EventHandler handler) { host_->run(std::move(handler)); }

}  // namespace bramil::host
