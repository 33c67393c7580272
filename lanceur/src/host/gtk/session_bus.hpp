// A session bus that accepts connections and answers nothing would hold
// every part of the process that speaks to it: the application's
// registration, the toolkit's portals and its accessibility bridge, each
// blocked for tens of seconds with no window on screen.
#pragma once

#include <chrono>

namespace bramil::host::gtk {

// How long the start waits for the session bus to answer.
inline constexpr std::chrono::milliseconds session_bus_patience{1000};

// Before anything of GLib or GTK connects to the session bus: when it does
// not answer within `patience`, this process goes on without any bus (and
// without the accessibility bridge, which would look for one), so that each
// of those parts fails at once; the processes it starts still get the
// user's own bus. A bus that answers, or that cannot be reached at all, is
// left as it is.
void stay_off_a_silent_session_bus(std::chrono::milliseconds patience);

}  // namespace bramil::host::gtk
