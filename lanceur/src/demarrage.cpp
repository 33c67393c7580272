// The launcher's start-up, called from the OS entry point: assemble the
// context, claim the session's one instance, build the application, hand
// the main thread to the event loop for good.
#include "demarrage.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "contexte.hpp"
#include "host/application.hpp"
#include "os/thread.hpp"
#include "preparation.hpp"
#include "rapports.hpp"

namespace bramil {

namespace {

constexpr std::size_t pile_contexte = std::size_t{8} * 1024 * 1024;

// The instance already open has brought its window forward: this launch
// has done what the user asked, and ends as a successful one.
[[noreturn]] void laisser_a_l_instance_ouverte() {
  std::fflush(stdout);
  std::fflush(stderr);
  os::end_process(0);
}

}  // namespace

void demarrer() {
  std::optional<host::AppContext> contexte;
  if (auto echec = os::run_on_thread_and_wait(pile_contexte,
                                              [&contexte] { contexte = assembler_contexte(); })) {
    os::fail_fast(rapport_fil_du_contexte_impossible(*echec));
  }

  // One window per session: a second launch shows the first one's.
  auto revendication = host::claim_instance(*contexte);
  if (!revendication) {
    os::fail_fast(rapport_demarrage_impossible(revendication.error()));
  }
  std::optional<host::SessionInstance> instance = std::move(revendication).value();
  if (!instance) {
    laisser_a_l_instance_ouverte();
  }

  auto application = host::Application::build(std::move(*contexte), std::move(*instance), preparer);
  if (!application) {
    os::fail_fast(rapport_demarrage_impossible(application.error()));
  }
  application->run(sur_evenement);
}

}  // namespace bramil
