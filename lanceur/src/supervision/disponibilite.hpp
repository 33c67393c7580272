// The readiness watch: the supervisor's last stage, which hands the window
// over to the companion service or gives up.
#pragma once

#include <chrono>
#include <string_view>

#include "supervision/moyens.hpp"

namespace bramil::supervision {

// The service's fixed address, 127.0.0.1:8765, and its page there.
inline constexpr os::Endpoint adresse_service{0x7F000001, 8765};
inline constexpr std::string_view url_service = "http://127.0.0.1:8765/";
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
