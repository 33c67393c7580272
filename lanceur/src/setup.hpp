// The set-up step: the main window, the backend slot, the supervisor thread.
#pragma once

#include <optional>

#include "host/application.hpp"

namespace bramil {

std::optional<host::HostError> set_up(host::AppHandle& app);

// The exit handler: on the exit event, the backend process leaves the slot
// and is terminated.
void on_event(host::AppHandle& app, host::Event event);

}  // namespace bramil
