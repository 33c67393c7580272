// Variables the launcher sets for the libraries of its own process only:
// the processes it starts get the environment it was started with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bramil::os::posix {

// Sets `name` to `value` in this process unless the user has set it, whose
// value always stands. Only before other threads run: the C library's
// environment has no lock.
void set_for_own_process(const char* name, const char* value);

// Sets `name` to `value` in this process whatever the user has set; the
// processes it starts get the user's value back, or none if there was none.
// Only before other threads run, as above.
void replace_for_own_process(const char* name, const char* value);

// True for a variable that either of the above has set.
bool is_set_for_own_process(std::string_view name);

// "NAME=value" for each variable replaced above that the user had set, as
// the user had it.
std::vector<std::string> users_own_entries();

}  // namespace bramil::os::posix
