// Variables the launcher sets for the libraries of its own process only:
// the processes it starts get the environment it was started with.
#pragma once

#include <string_view>

namespace bramil::os::posix {

// Sets `name` to `value` in this process unless the user has set it, whose
// value always stands. Only before other threads run: the C library's
// environment has no lock.
void set_for_own_process(const char* name, const char* value);

// True for a variable that set_for_own_process has set.
bool is_set_for_own_process(std::string_view name);

}  // namespace bramil::os::posix
