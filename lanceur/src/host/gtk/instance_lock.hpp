// One instance per user without a session bus: a listening socket of the
// user's own in the abstract namespace is the lock, and a connection to it
// the request to present the window.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>

#include "host/gtk/glib_ownership.hpp"

namespace bramil::host::gtk {

enum class LockAnswer {
  held,       // this launch holds the lock
  presented,  // the holder has presented its window
  silent,     // the holder did not answer in time
  alone,      // another user holds the lock's name: this launch runs without one
};

struct InstanceLock {
  LockAnswer answer = LockAnswer::held;
  // Listening while held; its "incoming" connections ask for the window.
  ObjectPtr<GSocketService> service;
};

// Takes the lock for `identifier`, or asks its holder to present its window
// and waits for the answer until `wait` has passed. A holder that is ending
// is waited for, and the lock then taken.
InstanceLock take_instance_lock(const std::string& identifier, std::chrono::milliseconds wait);

// Main thread: `present` is called for each request, and the request is
// answered when it has presented the window; an instance that is ending
// answers nothing.
void answer_instance_requests(GSocketService* service, bool (*present)(void*), void* data);

}  // namespace bramil::host::gtk
