// The set-up step: the main window, the backend slot, the supervisor thread;
// and the exit handler.
#pragma once

#include <optional>

#include "host/application.hpp"

namespace bramil {

// A main window that cannot be made, or a supervisor thread that cannot
// start, is the step's failure, with the report the process ends with.
std::optional<host::SetupFailure> preparer(host::AppHandle& app);

// The exit handler: on the exit event, the service's process leaves the
// slot and is terminated.
void sur_evenement(host::AppHandle& app, host::Event evenement);

}  // namespace bramil
