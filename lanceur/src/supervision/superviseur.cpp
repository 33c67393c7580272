/*
 * Probes for a service and, when none answers, locates the script, launches it and stores the
 * outcome; the readiness watch then runs in either case.
 */
#include "supervision/superviseur.hpp"

#include <memory>
#include <utility>

#include "supervision/disponibilite.hpp"
#include "supervision/lancement.hpp"
#include "supervision/localisation.hpp"

namespace bramil::supervision {

void superviser(Moyens& moyens, EmplacementService& emplacement, DemandesFenetre& fenetre) {
  if (!service_pret(moyens.sonde)) {
    std::shared_ptr<os::Process> issue;
    if (auto script = localiser_script(moyens.chemins, moyens.confiance)) {
      const auto candidats =
          lister_candidats(moyens.chemins, moyens.confiance, *script, moyens.interpretes);
      issue = lancer_service(moyens, emplacement, candidats, *script);
    }
    // The pointer is null when no script was found, and is stored all the same.
    emplacement.stocker(std::move(issue));
  }
  veiller_disponibilite(moyens.sonde, moyens.horloge, fenetre);
}

}  // namespace bramil::supervision
