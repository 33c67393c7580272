// A session bus that stops answering would hold every part of the process
// that speaks to it: the application's registration, the toolkit's portals
// and its accessibility bridge, each blocked for tens of seconds with no
// window on screen, or no close. The start reaches the bus within a bound,
// and through the start and the exit a watch abandons a bus that stops.
#pragma once

#include <chrono>

namespace bramil::host::gtk {

// How long the start waits for the session bus to answer.
inline constexpr std::chrono::milliseconds session_bus_patience{1000};
// Through the start and the exit, how often the bus is asked whether it
// still answers, and how long it has to.
inline constexpr std::chrono::milliseconds session_bus_watch_interval{250};
inline constexpr std::chrono::milliseconds session_bus_watch_patience{750};

// Before anything of GLib or GTK speaks to the session bus: connects the
// process's shared session connection, the one GLib and the toolkit use,
// and hands the accessibility bridge the address of its own bus, asked of
// the session bus (the bridge then never asks itself). A bus that does
// not answer within `patience` is left: this process goes on without any
// bus and without the bridge, so that each part fails at once; the
// processes it starts still get the user's own bus. Then the watch begins:
// a bus that stops answering later is abandoned, its connection closed, so
// that every call waiting on it fails at once and every later one fails at
// once too. A bus that cannot be reached at all is left as it is.
void reach_session_bus(std::chrono::milliseconds patience);

// The window shows: the start is over, and the watch rests until the exit.
void rest_session_bus_watch();

// The exit begins: the watch goes on until the process ends.
void resume_session_bus_watch();

}  // namespace bramil::host::gtk
