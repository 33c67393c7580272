// Everything the supervisor needs from the OS and from the window, as
// interfaces. Portable: this directory must stay free of OS headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/clock.hpp"
#include "os/folder_trust.hpp"
#include "os/paths.hpp"
#include "os/probe.hpp"
#include "os/process.hpp"

namespace bramil::supervision {

// The two requests the supervisor makes of the main window. Each reports only
// whether it could be handed to the event loop.
class DemandesFenetre {
 public:
  virtual ~DemandesFenetre() = default;
  virtual bool naviguer(std::string_view url) = 0;
  virtual bool evaluer(std::string_view script) = 0;
};

struct CandidatInterprete {
  std::string programme;
  std::vector<std::string> arguments_en_tete;
  friend bool operator==(const CandidatInterprete&, const CandidatInterprete&) = default;
};

// How an OS names its interpreters: the candidates tried before the
// interpreter shipped with the service, that interpreter's path below the
// installation root, and the candidates tried after it.
struct SchemaInterpretes {
  std::vector<CandidatInterprete> avant_fourni;
  std::vector<std::string> chemin_fourni;
  std::vector<CandidatInterprete> apres_fourni;
};

struct Moyens {
  os::Probe& sonde;
  os::ProcessLauncher& processus;
  os::Paths& chemins;
  os::FolderTrust& confiance;
  os::Clock& horloge;
  const SchemaInterpretes& interpretes;
};

}  // namespace bramil::supervision
