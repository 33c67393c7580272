// Paths on a POSIX file system: '/' separated, links followed by the tests.
#pragma once

#include "os/paths.hpp"

namespace bramil::os::posix {

class SystemPaths final : public Paths {
 public:
  std::optional<std::string> executable_path() override;
  std::optional<std::string> parent(std::string_view path) override;
  std::string join(std::string_view directory, std::string_view name) override;
  bool is_regular_file(std::string_view path) override;
  // $XDG_CACHE_HOME when absolute, else ~/.cache: the desktop's cache folder.
  std::optional<std::string> user_cache_directory() override;
};

// The same operations as free functions, for the rest of the POSIX layer.
std::optional<std::string> read_executable_path();
std::optional<std::string> lexical_parent(std::string_view path);
std::string join_path(std::string_view directory, std::string_view name);

}  // namespace bramil::os::posix
