/*
 * Starts the service with the first interpreter candidate that passes its trial. For each one,
 * lancer_service announces a creation to the slot, builds the start request, starts the process,
 * registers it and has juger_candidat poll it. The announcement must precede the start, and the
 * registration the polling, because the exit handler reaches a process only through the slot.
 */
#include "supervision/lancement.hpp"

#include <string>
#include <utility>

#include "supervision/disponibilite.hpp"

namespace bramil::supervision {

std::optional<std::string> cache_python(os::Paths& chemins) {
  auto dossier = chemins.user_cache_directory();
  if (!dossier) {
    return std::nullopt;
  }
  for (const auto nom : dossier_cache_python) {
    dossier = chemins.join(*dossier, nom);
  }
  return dossier;
}

os::StartRequest demande_demarrage(const CandidatInterprete& candidat, const ScriptService& script,
                                   const std::optional<std::string>& cache) {
  os::StartRequest demande{
      .program = candidat.programme,
      .arguments = candidat.arguments_en_tete,
      .working_directory = script.dossier,
      .environment_overrides = {{std::string(variable_sans_navigateur), "1"}},
  };
  if (cache) {
    demande.environment_overrides.push_back({std::string(variable_cache_python), *cache});
  }
  // The script follows the leading arguments: "py" with "-3" runs as py -3 script, whereas a "-3"
  // placed after the script would go to the script itself.
  demande.arguments.push_back(script.chemin);
  return demande;
}

Verdict juger_candidat(os::Process& processus, os::Clock::time_point debut, os::Probe& sonde,
                       os::Clock& horloge) {
  // With a 3 s window and 150 ms pauses this makes about 20 rounds, fewer when the probe itself
  // takes time.
  while (horloge.now() - debut < fenetre_acceptation) {
    if (service_pret(sonde)) {
      return Verdict::accepte;
    }
    // An unreadable state is no proof of an exit: keep waiting.
    if (processus.query_exit() == os::ExitState::ended) {
      break;
    }
    horloge.sleep_for(pause_acceptation);
  }
  // Reached after an exit or once the window has passed. Only a state read as running accepts
  // here, so an unreadable one, tolerated inside the loop, now rejects.
  return processus.query_exit() == os::ExitState::running ? Verdict::accepte : Verdict::rejete;
}

std::shared_ptr<os::Process> lancer_service(Moyens& moyens, EmplacementService& emplacement,
                                            const std::vector<CandidatInterprete>& candidats,
                                            const ScriptService& script) {
  const auto cache = cache_python(moyens.chemins);
  for (const auto& candidat : candidats) {
    // Lives for one turn of the loop, so a failed start ends the creation through the destructor.
    auto creation = emplacement.annoncer_creation();
    if (!creation) {
      break;
    }
    auto demarrage = moyens.processus.start(demande_demarrage(candidat, script, cache));
    if (!demarrage) {
      continue;
    }
    const auto debut = moyens.horloge.now();
    std::shared_ptr<os::Process> processus = std::move(demarrage).value();
    // The exit handler may have closed the slot while the process was being
    // created: it waits for this creation, briefly, so the process is ended
    // here, before the creation ends with the loop's turn.
    if (!creation.commencer_essai(processus)) {
      processus->terminate();
      break;
    }
    if (juger_candidat(*processus, debut, moyens.sonde, moyens.horloge) == Verdict::accepte) {
      // Still registered as on trial: the exit handler can reach it until the caller stores it.
      return processus;
    }
    emplacement.finir_essai();
  }
  return nullptr;
}

}  // namespace bramil::supervision
