// The reports of a start-up that cannot go on, in the user's language: what
// the launcher writes on standard error before it ends by fail-fast.
#pragma once

#include <string>

#include "host/application.hpp"
#include "os/thread.hpp"

namespace bramil {

// What failed in the host, in one French sentence, with the system's code
// when it gives one; the host's English detail stays out.
std::string decrire_echec(const host::HostError& echec);

// Building the application, or claiming its instance, failed.
std::string rapport_demarrage_impossible(const host::HostError& echec);

// The set-up step could not make the main window.
std::string rapport_preparation_echouee(const host::HostError& echec);

// The thread that assembles the application context could not be made.
std::string rapport_fil_du_contexte_impossible(const os::ThreadError& echec);

// The supervisor thread could not be started.
std::string rapport_fil_de_supervision_impossible(const os::ThreadError& echec);

}  // namespace bramil
