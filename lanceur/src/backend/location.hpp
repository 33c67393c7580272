// Finding the backend script beside the program and drawing up the
// interpreters to run it with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/facilities.hpp"

namespace bramil::backend {

inline constexpr std::string_view script_folder_name = "app";
inline constexpr std::string_view script_file_name = "server.py";
// The program's own directory and up to five ancestors.
inline constexpr int searched_directories = 6;

struct BackendScript {
  std::string installation_root;
  // The installation root joined with the script folder: the service's
  // working directory.
  std::string folder;
  std::string path;
  friend bool operator==(const BackendScript&, const BackendScript&) = default;
};

// The nearest directory wins. Nothing when the program's path cannot be read
// or no searched directory holds the script as a regular file.
std::optional<BackendScript> locate_backend_script(os::Paths& paths);

// The scheme's candidates in order; the shipped interpreter is looked for
// once, under the installation root only.
std::vector<InterpreterCandidate> list_interpreter_candidates(os::Paths& paths,
                                                              const BackendScript& script,
                                                              const InterpreterScheme& scheme);

}  // namespace bramil::backend
