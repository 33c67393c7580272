#include "supervision/localisation.hpp"

#include <utility>

namespace bramil::supervision {

namespace {

std::optional<ScriptService> script_dans(os::Paths& chemins, const std::string& repertoire) {
  auto dossier = chemins.join(repertoire, dossier_script);
  auto chemin = chemins.join(dossier, fichier_script);
  if (!chemins.is_regular_file(chemin)) {
    return std::nullopt;
  }
  return ScriptService{repertoire, std::move(dossier), std::move(chemin)};
}

}  // namespace

std::optional<ScriptService> localiser_script(os::Paths& chemins) {
  auto executable = chemins.executable_path();
  if (!executable) {
    return std::nullopt;
  }
  auto repertoire = chemins.parent(*executable);
  for (int rang = 1; repertoire; ++rang) {
    if (auto script = script_dans(chemins, *repertoire)) {
      return script;
    }
    if (rang == dossiers_cherches) {
      break;
    }
    repertoire = chemins.parent(*repertoire);
  }
  return std::nullopt;
}

std::vector<CandidatInterprete> lister_candidats(os::Paths& chemins, const ScriptService& script,
                                                 const SchemaInterpretes& schema) {
  auto fourni = script.racine_installation;
  for (const auto& composant : schema.chemin_fourni) {
    fourni = chemins.join(fourni, composant);
  }
  const bool fourni_present = chemins.is_regular_file(fourni);

  std::vector<CandidatInterprete> candidats = schema.avant_fourni;
  if (fourni_present) {
    candidats.push_back({std::move(fourni), {}});
  }
  candidats.insert(candidats.end(), schema.apres_fourni.begin(), schema.apres_fourni.end());
  return candidats;
}

}  // namespace bramil::supervision
