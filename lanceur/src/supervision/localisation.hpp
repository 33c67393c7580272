// Finding the service's script beside the program and drawing up the
// interpreters to run it with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "supervision/moyens.hpp"

namespace bramil::supervision {

inline constexpr std::string_view dossier_script = "app";
inline constexpr std::string_view fichier_script = "server.py";
// The program's own directory and up to five ancestors.
inline constexpr int dossiers_cherches = 6;

struct ScriptService {
  std::string racine_installation;
  // The installation root joined with the script folder: the service's
  // working directory.
  std::string dossier;
  std::string chemin;
  friend bool operator==(const ScriptService&, const ScriptService&) = default;
};

// The nearest directory wins. A directory counts only when it, its script
// folder and the script itself are trusted: one that another account can
// change is passed over as if it held no script, since whatever it holds
// would run with the user's rights. Nothing when the program's path cannot be read or no
// searched directory holds the script as a regular file.
std::optional<ScriptService> localiser_script(os::Paths& chemins, os::FolderTrust& confiance);

// The scheme's candidates in order; the shipped interpreter is looked for
// once, under the installation root only, and left out unless each folder
// from the root down to it and the interpreter itself are trusted.
std::vector<CandidatInterprete> lister_candidats(os::Paths& chemins, os::FolderTrust& confiance,
                                                 const ScriptService& script,
                                                 const SchemaInterpretes& schema);

}  // namespace bramil::supervision
