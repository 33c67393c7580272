// The running OS's facilities, gathered once for the supervisor.
#pragma once

#include <memory>

#include "backend/facilities.hpp"

namespace bramil::os {

// Owns one implementation of each facility for this OS; lives for the process.
backend::Facilities& platform_facilities();

}  // namespace bramil::os
