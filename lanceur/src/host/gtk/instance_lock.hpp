// One instance per user: a lock in a folder of the user's own, which nobody
// else can take, fill or reach, held by the instance that runs beside its
// name on the session bus; a connection to the socket beside the lock asks
// that instance to present its window, whatever state the bus is in.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>

#include "host/gtk/glib_ownership.hpp"
#include "os/posix/unique_fd.hpp"

namespace bramil::host::gtk {

enum class LockAnswer {
  held,       // this launch holds the lock
  presented,  // the holder has presented its window
  silent,     // the holder did not answer in time
  alone,      // no folder of the user's own holds a lock: this launch runs without one
};

struct InstanceLock {
  LockAnswer answer = LockAnswer::held;
  // While held: the lock file, locked until the process ends, however it
  // ends; and the socket beside it, whose "incoming" connections ask for
  // the window.
  os::posix::UniqueFd file;
  ObjectPtr<GSocketService> service;
};

// The user's own folder for the lock: $XDG_RUNTIME_DIR where it is the
// user's alone (owned by the user, a folder that is no link, mode 0700),
// or else a folder made for it in the user's cache folder and checked the
// same way. Nothing when neither can be had.
std::optional<std::string> lock_folder();

// Takes the lock for `identifier`, or asks its holder to present its window
// and waits for the answer until `wait` has passed. A holder that is ending
// is waited for, and the lock then taken. The request carries what
// `asking` adds to an activation of its own (the launch's startup
// notification, which lets the window manager give the window the focus),
// as an activation on the bus would.
InstanceLock take_instance_lock(const std::string& identifier, std::chrono::milliseconds wait,
                                GApplication* asking);

// Main thread: each request is carried out as an activation of
// `application` would be, its platform data around `present`, and answered
// when `present` has presented the window; an instance that is ending
// answers nothing.
void answer_instance_requests(GSocketService* service, GApplication* application,
                              bool (*present)(void*), void* data);

}  // namespace bramil::host::gtk
