// The interpreter schemes of the supported OSes, as data.
#pragma once

#include "os/platform.hpp"
#include "supervision/moyens.hpp"

namespace bramil::supervision {

// "py"; "py" "-3"; the shipped python\python.exe; "python".
const SchemaInterpretes& interpretes_windows();

// "python3"; the shipped python/bin/python3; "python".
const SchemaInterpretes& interpretes_linux();

const SchemaInterpretes& interpretes_de(os::Family famille);

}  // namespace bramil::supervision
