// The readiness watch: the supervisor's last stage, which hands the window
// over to the companion service or gives up.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>

#include "supervision/moyens.hpp"

namespace bramil::supervision {

// The page at the root of an endpoint, "http://a.b.c.d:port/", written at
// build time from the endpoint itself.
class PageRacine {
 public:
  explicit constexpr PageRacine(os::Endpoint adresse) {
    ecrire("http://");
    for (int decalage = 24; decalage >= 0; decalage -= 8) {
      ecrire_nombre((adresse.address >> decalage) & 0xFFU);
      ecrire(decalage == 0 ? ":" : ".");
    }
    ecrire_nombre(adresse.port);
    ecrire("/");
  }

  [[nodiscard]] constexpr std::string_view texte() const { return {texte_.data(), taille_}; }

 private:
  constexpr void ecrire(std::string_view morceau) {
    for (char c : morceau) {
      texte_.at(taille_++) = c;
    }
  }
  constexpr void ecrire_nombre(unsigned nombre) {
    std::array<char, 5> chiffres{};
    std::size_t compte = 0;
    do {
      chiffres.at(compte++) = static_cast<char>('0' + nombre % 10);
      nombre /= 10;
    } while (nombre != 0);
    while (compte > 0) {
      texte_.at(taille_++) = chiffres.at(--compte);
    }
  }

  // "http://255.255.255.255:65535/" at most.
  std::array<char, 29> texte_{};
  std::size_t taille_ = 0;
};

// The service's fixed address, 127.0.0.1:8765, and its page there.
inline constexpr os::Endpoint adresse_service{0x7F000001, 8765};
inline constexpr PageRacine page_service{adresse_service};
inline constexpr std::string_view url_service = page_service.texte();
inline constexpr std::string_view marque_echec = "document.body.classList.add('echec')";
inline constexpr std::chrono::milliseconds intervalle_veille{300};
inline constexpr std::chrono::seconds limite_attente{60};

// True when the service accepts a connection at its address.
bool service_pret(os::Probe& sonde);

// Probes until the service answers, then navigates the window to it; gives
// up with the failure mark at the first failed probe after strictly more than
// the waiting limit. Neither request's outcome changes anything.
void veiller_disponibilite(os::Probe& sonde, os::Clock& horloge, DemandesFenetre& fenetre);

}  // namespace bramil::supervision
