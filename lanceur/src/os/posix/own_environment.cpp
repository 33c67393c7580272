#include "os/posix/own_environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "util/immortal.hpp"

namespace bramil::os::posix {

namespace {

struct OwnSettings {
  std::mutex lock;
  std::vector<std::string> names;
};

// Read when a child starts, which a detached thread may do while the
// process exits.
OwnSettings& own_settings() {
  static Immortal<OwnSettings> settings;
  return settings.value;
}

}  // namespace

void set_for_own_process(const char* name, const char* value) {
  if (std::getenv(name) != nullptr) {
    return;
  }
  if (::setenv(name, value, 0) != 0) {
    return;
  }
  auto& settings = own_settings();
  std::scoped_lock guard(settings.lock);
  settings.names.emplace_back(name);
}

bool is_set_for_own_process(std::string_view name) {
  auto& settings = own_settings();
  std::scoped_lock guard(settings.lock);
  return std::ranges::find(settings.names, name) != settings.names.end();
}

}  // namespace bramil::os::posix
