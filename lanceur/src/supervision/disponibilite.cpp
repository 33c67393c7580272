#include "supervision/disponibilite.hpp"

namespace bramil::supervision {

bool service_pret(os::Probe& sonde) { return sonde.connects(adresse_service); }

void veiller_disponibilite(os::Probe& sonde, os::Clock& horloge, DemandesFenetre& fenetre) {
  const auto debut = horloge.now();
  while (!service_pret(sonde)) {
    if (horloge.now() - debut > limite_attente) {
      // A request the event loop refuses is dropped: the application is
      // closing and nobody is left to tell.
      static_cast<void>(fenetre.evaluer(marque_echec));
      return;
    }
    horloge.sleep_for(intervalle_veille);
  }
  static_cast<void>(fenetre.naviguer(url_service));
}

}  // namespace bramil::supervision
