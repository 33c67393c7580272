// Starting the companion service: each interpreter candidate in turn, kept
// when it opens the service's address or is still alive after its
// acceptance window.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "supervision/emplacement.hpp"
#include "supervision/localisation.hpp"
#include "supervision/moyens.hpp"

namespace bramil::supervision {

inline constexpr std::chrono::seconds fenetre_acceptation{3};
inline constexpr std::chrono::milliseconds pause_acceptation{150};
inline constexpr std::string_view variable_sans_navigateur = "BRAMIL_SANS_NAVIGATEUR";
inline constexpr std::string_view variable_cache_python = "PYTHONPYCACHEPREFIX";
// Below the user's cache folder.
inline constexpr std::array<std::string_view, 2> dossier_cache_python = {"bramil", "pycache"};

enum class Verdict { accepte, rejete };

// Where Python keeps the byte code it compiles the service into: in the
// user's own cache, never beside the sources, where a __pycache__ folder
// may be another account's to fill with code of its own. Nothing when the
// user's cache folder cannot be told.
std::optional<std::string> cache_python(os::Paths& chemins);

// The candidate's start: `cache` is the byte-code cache above, when known.
os::StartRequest demande_demarrage(const CandidatInterprete& candidat, const ScriptService& script,
                                   const std::optional<std::string>& cache);

// Watches a process through its acceptance window, which opens at `debut`,
// the instant the process was created.
Verdict juger_candidat(os::Process& processus, os::Clock::time_point debut, os::Probe& sonde,
                       os::Clock& horloge);

// Tries the candidates in order and returns the accepted process, or nothing.
// Each started candidate is registered in the slot while on trial, so that
// the exit handler can end it; once the slot is closed nothing more starts.
// The caller stores the outcome.
std::shared_ptr<os::Process> lancer_service(Moyens& moyens, EmplacementService& emplacement,
                                            const std::vector<CandidatInterprete>& candidats,
                                            const ScriptService& script);

}  // namespace bramil::supervision
