#include "preparation.hpp"

#include <string>
#include <utility>

#include "content/page_failure_text.hpp"
#include "os/platform.hpp"
#include "os/thread.hpp"
#include "rapports.hpp"
#include "supervision/disponibilite.hpp"
#include "supervision/emplacement.hpp"
#include "supervision/interpretes.hpp"
#include "supervision/superviseur.hpp"
#include "util/immortal.hpp"

namespace bramil {

namespace {

constexpr std::size_t pile_superviseur = std::size_t{2} * 1024 * 1024;

host::WindowDescription fenetre_principale() {
  return {
      .label = "principale",
      .page = "index.html",
      .title = "Bramil \u2013 compagnon bienveillant",
      .inner_size = {1100, 820},
      .minimum_inner_size = {380, 520},
      .centred = true,
      .failure_script = std::string(supervision::marque_echec),
      .failure_text = std::string(contenu_embarque::texte_echec),
  };
}

// Lets the supervisor talk to the window without knowing the host.
class DemandesFenetrePrincipale final : public supervision::DemandesFenetre {
 public:
  explicit DemandesFenetrePrincipale(host::Window fenetre) : fenetre_(std::move(fenetre)) {}

  bool naviguer(std::string_view url) override {
    // An address that does not parse gives false here, without any request to the window.
    auto analysee = host::Url::parse(url);
    return analysee && fenetre_.navigate(*analysee);
  }
  bool evaluer(std::string_view script) override { return fenetre_.evaluate(std::string(script)); }

 private:
  host::Window fenetre_;
};

// The supervisor's means, taken from the running OS. Never destroyed: the
// detached supervisor thread may still use them while the process exits.
supervision::Moyens& moyens_du_systeme() {
  // Built once, on the first call, which comes from the supervisor thread; later calls get the
  // same object.
  static Immortal<supervision::Moyens> moyens{[] {
    auto& systeme = os::platform();
    return supervision::Moyens{systeme.probe, systeme.processes,
                               systeme.paths, systeme.folder_trust,
                               systeme.clock, supervision::interpretes_de(systeme.family)};
  }()};
  return moyens.value;
}

}  // namespace

std::optional<host::SetupFailure> preparer(host::AppHandle& app) {
  auto fenetre = app.create_window(fenetre_principale());
  if (!fenetre) {
    return host::SetupFailure{rapport_preparation_echouee(fenetre.error())};
  }
  app.state().manage<supervision::EmplacementService>();

  auto superviseur = [copie_app = app, demandes = std::make_shared<DemandesFenetrePrincipale>(
                                           std::move(fenetre).value())]() mutable {
    auto& emplacement = *copie_app.state().find<supervision::EmplacementService>();
    supervision::superviser(moyens_du_systeme(), emplacement, *demandes);
  };
  // Through the host, which ends the engine's processes before the
  // process itself, the window being open already.
  if (auto echec = os::start_detached_thread(pile_superviseur, std::move(superviseur))) {
    return host::SetupFailure{rapport_fil_de_supervision_impossible(*echec)};
  }
  return std::nullopt;
}

void sur_evenement(host::AppHandle& app, host::Event evenement) {
  if (evenement != host::Event::exit) {
    return;
  }
  // The slot is absent when the window could not be created, since it is registered after it;
  // there is then nothing to terminate.
  if (auto* emplacement = app.state().find<supervision::EmplacementService>()) {
    supervision::terminer_processus_lances(*emplacement);
  }
}

}  // namespace bramil
