#include "host/gtk/session_bus.hpp"

#include <gio/gio.h>

#include "host/gtk/glib_ownership.hpp"
#include "os/posix/own_environment.hpp"

namespace bramil::host::gtk {

namespace {

// Refuses every connection at once: a path that exists and is no socket.
constexpr const char* dead_bus_address = "unix:path=/dev/null";

using TextPtr = Unique<gchar*, &g_free>;
using ContextPtr = Unique<GMainContext*, &g_main_context_unref>;
using SourcePtr = Unique<GSource*, &g_source_unref>;

// One connection to the bus, authenticated and greeted as a client of the
// bus does, on a main context of its own. Its stream is the probe's, so that
// a probe given up can shut its socket, which wakes whatever still reads it.
struct Probe {
  ObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  ObjectPtr<GIOStream> stream;
  bool pending = true;
  bool answered = false;
  bool timed_out = false;
};

void on_connected(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  ObjectPtr<GDBusConnection> connection(g_dbus_connection_new_finish(result, nullptr));
  if (connection) {
    probe.answered = true;
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  }
  probe.pending = false;
}

void on_stream(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  probe.stream.reset(g_dbus_address_get_stream_finish(result, nullptr, nullptr));
  if (!probe.stream || g_cancellable_is_cancelled(probe.cancellable.get())) {
    probe.pending = false;
    return;
  }
  g_dbus_connection_new(
      probe.stream.get(), nullptr,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, probe.cancellable.get(), &on_connected, &probe);
}

gboolean on_patience_spent(gpointer data) {
  static_cast<Probe*>(data)->timed_out = true;
  return G_SOURCE_REMOVE;
}

// Gives the probe up: its connection fails, promptly, in whatever step it
// waits (connecting, authenticating, or the bus's greeting, which GLib
// waits for without looking at the cancellable).
void give_up(Probe& probe) {
  g_cancellable_cancel(probe.cancellable.get());
  if (probe.stream && G_IS_SOCKET_CONNECTION(probe.stream.get())) {
    g_socket_shutdown(g_socket_connection_get_socket(G_SOCKET_CONNECTION(probe.stream.get())), TRUE,
                      TRUE, nullptr);
  }
}

// True when the bus at `address` did not answer within `patience`.
bool is_silent(const char* address, std::chrono::milliseconds patience) {
  ContextPtr context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  Probe probe;
  g_dbus_address_get_stream(address, probe.cancellable.get(), &on_stream, &probe);
  SourcePtr timeout(g_timeout_source_new(static_cast<guint>(patience.count())));
  g_source_set_callback(timeout.get(), &on_patience_spent, &probe, nullptr);
  g_source_attach(timeout.get(), context.get());
  bool given_up = false;
  while (probe.pending) {
    if (probe.timed_out && !given_up) {
      give_up(probe);
      given_up = true;
    }
    g_main_context_iteration(context.get(), TRUE);
  }
  g_source_destroy(timeout.get());
  g_main_context_pop_thread_default(context.get());
  return !probe.answered && probe.timed_out;
}

}  // namespace

void stay_off_a_silent_session_bus(std::chrono::milliseconds patience) {
  TextPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!address || !is_silent(address.get(), patience)) {
    return;
  }
  os::posix::replace_for_own_process("DBUS_SESSION_BUS_ADDRESS", dead_bus_address);
  os::posix::replace_for_own_process("NO_AT_BRIDGE", "1");
}

}  // namespace bramil::host::gtk
