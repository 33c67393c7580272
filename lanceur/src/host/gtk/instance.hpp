// One instance per session: the application registered under its identifier
// on the session bus, or without one under the user's own lock.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>

#include "host/application.hpp"
#include "host/gtk/glib_ownership.hpp"

namespace bramil::host::gtk {

// The application as registered in the session.
struct Instance {
  ObjectPtr<GtkApplication> application;
  // The name was taken: the instance that holds it has presented its window.
  bool handed_over = false;
  // Without a session bus, the user's own lock; held while this instance runs.
  ObjectPtr<GSocketService> lock;
};

// Registers the application under its identifier as the session's one
// instance, or has the instance that runs present its window. An instance
// that is ending is waited for, a few seconds at most, and this launch then
// runs as the first. GTK must be initialised.
Expected<Instance, HostError> become_instance(const std::string& identifier);

}  // namespace bramil::host::gtk
