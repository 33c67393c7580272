// The launcher's start-up, called from the OS entry point: assemble the context, build the
// application, hand the main thread to the event loop for good.
#include "start.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app_context.hpp"
#include "host/application.hpp"
#include "os/thread.hpp"
#include "setup.hpp"

namespace {

constexpr std::size_t context_stack_bytes = std::size_t{8} * 1024 * 1024;

}  // namespace

namespace bramil {

void start() {
  std::optional<bramil::host::AppContext> context;
  if (auto failure = bramil::os::run_on_thread_and_wait(
          context_stack_bytes, [&context] { context = bramil::assemble_app_context(); })) {
    bramil::os::fail_fast("unable to create thread with 8MiB stack: " + failure->description);
  }

  auto application = bramil::host::Application::build(std::move(*context), bramil::set_up);
  if (!application) {
    bramil::os::fail_fast("Bramil n'a pas pu démarrer: " + application.error().description);
  }
  application->run(bramil::on_event);
}

}  // namespace bramil
