// The application context: the manifest's constants, the embedded content
// and the default window icon, assembled once at start-up.
#pragma once

#include "host/application.hpp"

namespace bramil {

host::AppContext assembler_contexte();

}  // namespace bramil
