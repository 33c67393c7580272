// The supervisor sequence: use a running service, or find and start one,
// then watch for readiness and hand the window over.
#pragma once

#include "supervision/emplacement.hpp"
#include "supervision/moyens.hpp"

namespace bramil::supervision {

// Runs once on the supervisor thread and returns when the readiness watch
// ends. When a service already answers, the slot is left untouched.
void superviser(Moyens& moyens, EmplacementService& emplacement, DemandesFenetre& fenetre);

}  // namespace bramil::supervision
