// Paths on Win32: UTF-8 at the interface, UTF-16 towards the system.
#pragma once

#include <string>

#include "os/paths.hpp"

namespace bramil::os::win32 {

class SystemPaths final : public Paths {
 public:
  std::optional<std::string> executable_path() override;
  std::optional<std::string> parent(std::string_view path) override;
  std::string join(std::string_view directory, std::string_view name) override;
  bool is_regular_file(std::string_view path) override;
  // The user's local application data folder.
  std::optional<std::string> user_cache_directory() override;
};

}  // namespace bramil::os::win32
