// The launcher's start-up, called from the OS entry point: assemble the
// context, build the application, hand the main thread to the event loop
// for good.
#include "demarrage.hpp"

#include <optional>
#include <string>
#include <utility>

#include "contexte.hpp"
#include "host/application.hpp"
#include "os/thread.hpp"
#include "preparation.hpp"

namespace bramil {

namespace {

constexpr std::size_t pile_contexte = std::size_t{8} * 1024 * 1024;

}  // namespace

void demarrer() {
  std::optional<host::AppContext> contexte;
  if (auto echec = os::run_on_thread_and_wait(pile_contexte,
                                              [&contexte] { contexte = assembler_contexte(); })) {
    os::fail_fast("unable to create thread with 8MiB stack: " + echec->description);
  }

  auto application = host::Application::build(std::move(*contexte), preparer);
  if (!application) {
    os::fail_fast("Bramil n'a pas pu démarrer: " + application.error().description);
  }
  application->run(sur_evenement);
}

}  // namespace bramil
