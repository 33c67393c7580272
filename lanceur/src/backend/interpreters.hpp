// The interpreter schemes of the supported OSes, as data: each OS layer
// hands its own to the supervisor.
#pragma once

#include "backend/facilities.hpp"

namespace bramil::backend {

// "py"; "py" "-3"; the shipped python\python.exe; "python".
const InterpreterScheme& windows_interpreters();

// "python3"; the shipped python/bin/python3; "python".
const InterpreterScheme& linux_interpreters();

}  // namespace bramil::backend
