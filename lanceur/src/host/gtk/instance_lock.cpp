/*
 * Makes one process per user and identifier the holder of a listening abstract socket, and lets
 * later launches ask that holder for its window. Taking the lock alternates between binding the
 * name and, when that fails, connecting to it as a client and reading one byte. The holder sends
 * that byte from its "incoming" handler after its callback reports success, so requests are
 * answered only once answer_instance_requests has been given the service that took the name. Both
 * ends compare the other's user id with their own.
 */
#include "host/gtk/instance_lock.hpp"

#include <gio/gunixsocketaddress.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace bramil::host::gtk {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds pause{50};

struct Presenter {
  bool (*present)(void*);
  void* data;
};

// Abstract names are the network namespace's, open to every user in it:
// the user's own identity is in the name, and checked on the peer.
std::string lock_name(const std::string& identifier) {
  // Identifier "app" under user id 1000 gives "app.instance.1000".
  return identifier + ".instance." + std::to_string(::getuid());
}

ObjectPtr<GSocketAddress> lock_address(const std::string& identifier) {
  std::string name = lock_name(identifier);
  // The length is passed because an abstract name is delimited by its length, not by a terminating
  // null.
  return ObjectPtr<GSocketAddress>(g_unix_socket_address_new_with_type(
      name.c_str(), static_cast<gint>(name.size()), G_UNIX_SOCKET_ADDRESS_ABSTRACT));
}

std::optional<uid_t> peer_user(GSocket* socket) {
  ObjectPtr<GCredentials> peer(g_socket_get_credentials(socket, nullptr));
  if (!peer) {
    return std::nullopt;
  }
  return g_credentials_get_unix_user(peer.get(), nullptr);
}

// An empty optional equals no user id, so a peer whose credentials cannot be read is refused as
// well.
bool peer_is_this_user(GSocket* socket) { return peer_user(socket) == ::getuid(); }

enum class Reply { presented, gone, silent, stranger };

Reply ask_holder(const std::string& identifier, std::chrono::milliseconds wait) {
  ObjectPtr<GSocket> socket(
      g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
  if (!socket) {
    return Reply::gone;
  }
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  // GLib counts this timeout in whole seconds and takes 0 as no timeout at all, hence the floor of
  // 1: 1900 ms becomes 1 s, and so does 300 ms.
  g_socket_set_timeout(socket.get(), static_cast<guint>(std::max<std::int64_t>(seconds, 1)));
  auto address = lock_address(identifier);
  if (!g_socket_connect(socket.get(), address.get(), nullptr, nullptr)) {
    return Reply::gone;
  }
  // Unreadable credentials count as gone, so the caller tries again; only a user id that was read
  // and differs makes a stranger.
  if (auto holder = peer_user(socket.get()); holder != ::getuid()) {
    return holder ? Reply::stranger : Reply::gone;
  }
  char reply = 0;
  GError* failure = nullptr;
  gssize received = g_socket_receive(socket.get(), &reply, 1, nullptr, &failure);
  ErrorPtr error(failure);
  if (received == 1) {
    return Reply::presented;
  }
  // A holder that closes without answering gives 0 bytes and no error, which matches nothing here
  // and so reads as gone, not silent.
  return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? Reply::silent
                                                                        : Reply::gone;
}

gboolean on_incoming(GSocketService* /*service*/, GSocketConnection* connection,
                     GObject* /*source*/, gpointer data) {
  auto* socket = g_socket_connection_get_socket(connection);
  if (!peer_is_this_user(socket)) {
    return TRUE;
  }
  const auto& presenter = *static_cast<Presenter*>(data);
  // When the callback declines, nothing is sent: the client sees the connection close and goes
  // back to trying for the lock.
  if (presenter.present(presenter.data)) {
    const char reply = 1;
    g_socket_send(socket, &reply, 1, nullptr, nullptr);
  }
  return TRUE;
}

void free_presenter(gpointer data, GClosure* /*closure*/) {
  std::unique_ptr<Presenter> owned(static_cast<Presenter*>(data));
}

}  // namespace

InstanceLock take_instance_lock(const std::string& identifier, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    ObjectPtr<GSocketService> service(g_socket_service_new());
    auto address = lock_address(identifier);
    // Binding is the atomic test for the lock: of two launches racing, one succeeds and the other
    // goes on to ask it. The kernel drops an abstract name with its socket, so a crashed holder
    // leaves nothing to clean up.
    if (g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(),
                                      G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                      nullptr, nullptr)) {
      return InstanceLock{LockAnswer::held, std::move(service)};
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    switch (ask_holder(identifier, left)) {
      case Reply::presented:
        return InstanceLock{LockAnswer::presented, {}};
      case Reply::silent:
        return InstanceLock{LockAnswer::silent, {}};
      case Reply::stranger:
        // Another account took the name, by mistake or to keep this user
        // from starting: no instance of this user's can be found through
        // it, and running without the lock beats showing no window.
        return InstanceLock{LockAnswer::alone, {}};
      case Reply::gone:
        break;
    }
    // Gives up when the next attempt would fall on or after the deadline: with a wait of 1000 ms,
    // a round ending at 960 ms stops, since 960 + 50 passes 1000.
    if (Clock::now() + pause >= deadline) {
      return InstanceLock{LockAnswer::silent, {}};
    }
    g_usleep(std::chrono::microseconds(pause).count());
  }
}

void answer_instance_requests(GSocketService* service, bool (*present)(void*), void* data) {
  // The signal connection owns the Presenter from here, and free_presenter deletes it when the
  // handler goes away; `data` itself stays the caller's and must outlive the connection.
  g_signal_connect_data(service, "incoming", G_CALLBACK(&on_incoming),
                        std::make_unique<Presenter>(Presenter{present, data}).release(),
                        &free_presenter, GConnectFlags{});
}

}  // namespace bramil::host::gtk
