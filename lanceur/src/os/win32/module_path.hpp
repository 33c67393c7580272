// The full path of the running executable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace bramil::os::win32 {

// GetModuleFileNameW for the program's own module, with a buffer that starts
// at `initial_capacity` (MAX_PATH) units and grows as long as the name does
// not fit. Nothing when it cannot be read.
std::optional<std::wstring> module_path(std::size_t initial_capacity = 260);

}  // namespace bramil::os::win32
