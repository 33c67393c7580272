#include "os/posix/own_environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "util/immortal.hpp"

namespace bramil::os::posix {

namespace {

struct OwnVariable {
  std::string name;
  // What the user had set, handed back to the processes the launcher starts.
  std::optional<std::string> users_value;
};

struct OwnSettings {
  std::mutex lock;
  std::vector<OwnVariable> variables;
};

// Read when a child starts, which a detached thread may do while the
// process exits.
OwnSettings& own_settings() {
  static Immortal<OwnSettings> settings;
  return settings.value;
}

void remember(std::string name, std::optional<std::string> users_value) {
  auto& settings = own_settings();
  std::scoped_lock guard(settings.lock);
  auto known = std::ranges::find(settings.variables, name, &OwnVariable::name);
  if (known == settings.variables.end()) {
    settings.variables.push_back(OwnVariable{std::move(name), std::move(users_value)});
  }
}

}  // namespace

void set_for_own_process(const char* name, const char* value) {
  if (std::getenv(name) != nullptr) {
    return;
  }
  if (::setenv(name, value, 0) != 0) {
    return;
  }
  remember(name, std::nullopt);
}

void replace_for_own_process(const char* name, const char* value) {
  std::optional<std::string> users_value;
  if (const char* current = std::getenv(name); current != nullptr) {
    users_value = current;
  }
  if (::setenv(name, value, 1) != 0) {
    return;
  }
  // Replaced twice, the value first replaced is still the user's.
  remember(name, std::move(users_value));
}

bool is_set_for_own_process(std::string_view name) {
  auto& settings = own_settings();
  std::scoped_lock guard(settings.lock);
  return std::ranges::find(settings.variables, name, &OwnVariable::name) !=
         settings.variables.end();
}

std::vector<std::string> users_own_entries() {
  auto& settings = own_settings();
  std::scoped_lock guard(settings.lock);
  std::vector<std::string> entries;
  for (const auto& variable : settings.variables) {
    if (variable.users_value) {
      entries.push_back(variable.name + "=" + *variable.users_value);
    }
  }
  return entries;
}

}  // namespace bramil::os::posix
