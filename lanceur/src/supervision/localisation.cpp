/*
 * Finds the service script by climbing from the program's directory, then draws up the ordered
 * interpreters to run it with. localiser_script tests each directory through script_dans and stops
 * at the first hit; lister_candidats starts from the root in that result and places the shipped
 * interpreter between the scheme's two lists.
 */
#include "supervision/localisation.hpp"

#include <cstddef>
#include <utility>

namespace bramil::supervision {

namespace {

std::optional<ScriptService> script_dans(os::Paths& chemins, os::FolderTrust& confiance,
                                         const std::string& repertoire) {
  auto dossier = chemins.join(repertoire, dossier_script);
  auto chemin = chemins.join(dossier, fichier_script);
  // The file test comes first, so a directory without the script costs no trust checks.
  if (!chemins.is_regular_file(chemin) || !confiance.is_trusted_folder(repertoire) ||
      !confiance.is_trusted_folder(dossier) || !confiance.is_trusted_file(chemin)) {
    return std::nullopt;
  }
  return ScriptService{repertoire, std::move(dossier), std::move(chemin)};
}

}  // namespace

std::optional<ScriptService> localiser_script(os::Paths& chemins, os::FolderTrust& confiance) {
  auto executable = chemins.executable_path();
  if (!executable) {
    return std::nullopt;
  }
  auto repertoire = chemins.parent(*executable);
  // The rank starts at 1: with a limit of 6, the sixth directory is the last one tested and its
  // parent is not asked for. Running out of parents ends the search sooner.
  for (int rang = 1; repertoire; ++rang) {
    if (auto script = script_dans(chemins, confiance, *repertoire)) {
      return script;
    }
    if (rang == dossiers_cherches) {
      break;
    }
    repertoire = chemins.parent(*repertoire);
  }
  return std::nullopt;
}

std::vector<CandidatInterprete> lister_candidats(os::Paths& chemins, os::FolderTrust& confiance,
                                                 const ScriptService& script,
                                                 const SchemaInterpretes& schema) {
  // The root itself was judged when the script was found.
  auto fourni = script.racine_installation;
  bool dossiers_surs = true;
  for (std::size_t rang = 0; rang < schema.chemin_fourni.size(); ++rang) {
    fourni = chemins.join(fourni, schema.chemin_fourni[rang]);
    // The last element is the interpreter itself, judged below as a file. For python/bin/python3,
    // this judges python and python/bin.
    if (rang + 1 < schema.chemin_fourni.size()) {
      dossiers_surs = dossiers_surs && confiance.is_trusted_folder(fourni);
    }
  }
  const bool fourni_present =
      chemins.is_regular_file(fourni) && dossiers_surs && confiance.is_trusted_file(fourni);

  std::vector<CandidatInterprete> candidats = schema.avant_fourni;
  if (fourni_present) {
    candidats.push_back({std::move(fourni), {}});
  }
  candidats.insert(candidats.end(), schema.apres_fourni.begin(), schema.apres_fourni.end());
  return candidats;
}

}  // namespace bramil::supervision
