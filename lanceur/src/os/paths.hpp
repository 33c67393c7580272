// Paths as the backend location sees them: UTF-8 text in the OS's own syntax.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bramil::os {

class Paths {
 public:
  virtual ~Paths() = default;
  // Full path of the running executable, or nothing when it cannot be read.
  virtual std::optional<std::string> executable_path() = 0;
  // The path without its last component, taken lexically; a root has none.
  virtual std::optional<std::string> parent(std::string_view path) = 0;
  // `name` appended to `directory` with one separator.
  virtual std::string join(std::string_view directory, std::string_view name) = 0;
  // True when the path names an existing non-directory after links are
  // followed; false when missing, a directory, or unreadable.
  virtual bool is_regular_file(std::string_view path) = 0;
  // The user's own folder for caches, where the programs the launcher
  // starts may keep what they can make again; nothing when it cannot be
  // told.
  virtual std::optional<std::string> user_cache_directory() = 0;
};

}  // namespace bramil::os
