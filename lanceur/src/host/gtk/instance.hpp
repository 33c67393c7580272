// One instance per user: the user's own lock, and beside it the application
// registered under its identifier on the session bus when there is one.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>

#include "host/application.hpp"
#include "host/gtk/glib_ownership.hpp"
#include "host/gtk/instance_lock.hpp"

namespace bramil::host::gtk {

// The application as registered in the session.
struct Instance {
  ObjectPtr<GtkApplication> application;
  // The name was taken: the instance that holds it has presented its window.
  bool handed_over = false;
  // The user's own lock, held while this instance runs; none when no
  // folder of the user's could hold one.
  InstanceLock lock;
};

// Takes the user's lock and registers the application under its identifier
// on the session bus, or has the instance that runs present its window,
// found through the lock whatever the bus does (through the bus alone when
// no lock can be had). An instance that is ending is waited for, a few
// seconds at most, and this launch then runs as the first. GTK must be
// initialised.
Expected<Instance, HostError> become_instance(const std::string& identifier);

}  // namespace bramil::host::gtk
