/*
 * Climbs from the executable's directory until one holds the script, then lists the interpreters
 * that could run it. The search comes first because the directory it finds becomes the
 * installation root under which the shipped interpreter is sought. Both steps query the system
 * through os::Paths and start nothing.
 */
#include "backend/location.hpp"

#include <utility>

namespace bramil::backend {

namespace {

std::optional<BackendScript> script_in(os::Paths& paths, const std::string& directory) {
  auto folder = paths.join(directory, script_folder_name);
  auto path = paths.join(folder, script_file_name);
  if (!paths.is_regular_file(path)) {
    return std::nullopt;
  }
  return BackendScript{directory, std::move(folder), std::move(path)};
}

}  // namespace

std::optional<BackendScript> locate_backend_script(os::Paths& paths) {
  auto executable = paths.executable_path();
  if (!executable) {
    return std::nullopt;
  }
  auto directory = paths.parent(*executable);
  // The limit is tested after the script check and before the next climb, so the sixth directory
  // is still examined. The loop ends sooner when a directory has no parent.
  for (int count = 1; directory; ++count) {
    if (auto script = script_in(paths, *directory)) {
      return script;
    }
    if (count == searched_directories) {
      break;
    }
    directory = paths.parent(*directory);
  }
  return std::nullopt;
}

std::vector<InterpreterCandidate> list_interpreter_candidates(os::Paths& paths,
                                                              const BackendScript& script,
                                                              const InterpreterScheme& scheme) {
  auto shipped = script.installation_root;
  for (const auto& component : scheme.shipped_relative_path) {
    shipped = paths.join(shipped, component);
  }
  // Must precede the move of shipped below.
  const bool shipped_present = paths.is_regular_file(shipped);

  std::vector<InterpreterCandidate> candidates = scheme.before_shipped;
  if (shipped_present) {
    candidates.push_back({std::move(shipped), {}});
  }
  candidates.insert(candidates.end(), scheme.after_shipped.begin(), scheme.after_shipped.end());
  return candidates;
}

}  // namespace bramil::backend
