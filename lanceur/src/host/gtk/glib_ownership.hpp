// Move-only owners for the GLib objects the GTK backend creates.
#pragma once

#include <glib-object.h>

#include <memory>

namespace bramil::host {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Holds one reference to a GObject and drops it when destroyed.
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

}  // namespace bramil::host
