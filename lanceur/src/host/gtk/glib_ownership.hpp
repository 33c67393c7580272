// Owners for the GLib objects the GTK backend creates.
#pragma once

#include <glib-object.h>

#include "util/owner.hpp"

namespace bramil::host::gtk {

// Holds one reference to a GObject and drops it when destroyed.
template <class T>
using ObjectPtr = Unique<T*, &g_object_unref>;

using BytesPtr = Unique<GBytes*, &g_bytes_unref>;

using ErrorPtr = Unique<GError*, &g_error_free>;

using VariantPtr = Unique<GVariant*, &g_variant_unref>;

}  // namespace bramil::host::gtk
