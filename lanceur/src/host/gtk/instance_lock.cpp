#include "host/gtk/instance_lock.hpp"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "os/posix/paths.hpp"

namespace bramil::host::gtk {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds pause{50};
// Below the user's cache folder, where $XDG_RUNTIME_DIR will not do.
constexpr const char* fallback_folder_name = "fr.verdalis.bramil.runtime";

// The most a request's platform data may hold.
constexpr std::uint32_t largest_request = 64 * 1024;
// How long the holder waits for a request to arrive whole.
constexpr guint request_wait_seconds = 1;

struct Presenter {
  GApplication* application;
  bool (*present)(void*);
  void* data;
};

// All of `size` bytes through `socket`: `transfer`, g_socket_send or
// g_socket_receive, may move any part of them at a time.
template <typename Byte>
bool transfer_all(GSocket* socket, Byte* bytes, std::size_t size,
                  gssize (*transfer)(GSocket*, Byte*, gsize, GCancellable*, GError**)) {
  while (size > 0) {
    const gssize moved = transfer(socket, bytes, size, nullptr, nullptr);
    if (moved <= 0) {
      return false;
    }
    bytes += moved;
    size -= static_cast<std::size_t>(moved);
  }
  return true;
}

// What an activation of `application` would carry: its size, then the
// serialised dictionary.
bool send_platform_data(GSocket* socket, GApplication* application) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  G_APPLICATION_GET_CLASS(application)->add_platform_data(application, &builder);
  VariantPtr platform_data(g_variant_ref_sink(g_variant_builder_end(&builder)));
  const auto size = static_cast<std::uint32_t>(g_variant_get_size(platform_data.get()));
  return size <= largest_request &&
         transfer_all(socket, reinterpret_cast<const char*>(&size), sizeof size, g_socket_send) &&
         transfer_all(socket, static_cast<const char*>(g_variant_get_data(platform_data.get())),
                      size, g_socket_send);
}

VariantPtr receive_platform_data(GSocket* socket) {
  std::uint32_t size = 0;
  if (!transfer_all(socket, reinterpret_cast<char*>(&size), sizeof size, g_socket_receive) ||
      size > largest_request) {
    return {};
  }
  auto* bytes = static_cast<char*>(g_malloc(size == 0 ? 1 : size));
  if (!transfer_all(socket, bytes, size, g_socket_receive)) {
    g_free(bytes);
    return {};
  }
  // Read as untrusted data: whatever the bytes, the value is well formed.
  return VariantPtr(g_variant_ref_sink(
      g_variant_new_from_data(G_VARIANT_TYPE_VARDICT, bytes, size, FALSE, &g_free, bytes)));
}

// A folder only this user may enter, list or change, and no link to one.
bool is_users_alone(const std::string& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::getuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

ObjectPtr<GSocketAddress> socket_address(const std::string& path) {
  return ObjectPtr<GSocketAddress>(g_unix_socket_address_new(path.c_str()));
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

Reply ask_holder(const std::string& socket_path, std::chrono::milliseconds wait,
                 GApplication* asking) {
  ObjectPtr<GSocket> socket(
      g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
  if (!socket) {
    return Reply::gone;
  }
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  g_socket_set_timeout(socket.get(), static_cast<guint>(std::max<std::int64_t>(seconds, 1)));
  // Not there yet (its holder is starting), or left by one that ended.
  if (!g_socket_connect(socket.get(), socket_address(socket_path).get(), nullptr, nullptr)) {
    return Reply::gone;
  }
  if (auto holder = peer_user(socket.get()); holder != ::getuid()) {
    return holder ? Reply::stranger : Reply::gone;
  }
  if (!send_platform_data(socket.get(), asking)) {
    return Reply::gone;
  }
  char reply = 0;
  GError* failure = nullptr;
  gssize received = g_socket_receive(socket.get(), &reply, 1, nullptr, &failure);
  ErrorPtr error(failure);
  if (received == 1) {
    return Reply::presented;
  }
  return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? Reply::silent
                                                                        : Reply::gone;
}

// The lock is the file's: the kernel lets go of it with the process, so a
// holder that ended leaves nothing to clear. The socket beside it is made
// afresh by each holder. Nothing while another process holds the lock.
std::optional<InstanceLock> try_to_hold(const std::string& lock_path,
                                        const std::string& socket_path) {
  os::posix::UniqueFd file(
      ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
  if (!file) {
    return InstanceLock{LockAnswer::alone, {}, {}};
  }
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return std::nullopt;
    }
    return InstanceLock{LockAnswer::alone, {}, {}};
  }
  ::unlink(socket_path.c_str());
  ObjectPtr<GSocketService> service(g_socket_service_new());
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()),
                                     socket_address(socket_path).get(), G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr)) {
    return InstanceLock{LockAnswer::alone, {}, {}};
  }
  return InstanceLock{LockAnswer::held, std::move(file), std::move(service)};
}

gboolean on_incoming(GSocketService* /*service*/, GSocketConnection* connection,
                     GObject* /*source*/, gpointer data) {
  auto* socket = g_socket_connection_get_socket(connection);
  if (!peer_is_this_user(socket)) {
    return TRUE;
  }
  // The request follows the connection at once: one that does not keeps
  // the loop no longer than this.
  g_socket_set_timeout(socket, request_wait_seconds);
  const VariantPtr platform_data = receive_platform_data(socket);
  if (!platform_data) {
    return TRUE;
  }
  const auto& presenter = *static_cast<Presenter*>(data);
  auto* application_class = G_APPLICATION_GET_CLASS(presenter.application);
  application_class->before_emit(presenter.application, platform_data.get());
  const bool presented = presenter.present(presenter.data);
  application_class->after_emit(presenter.application, platform_data.get());
  if (presented) {
    const char reply = 1;
    g_socket_send(socket, &reply, 1, nullptr, nullptr);
  }
  return TRUE;
}

void free_presenter(gpointer data, GClosure* /*closure*/) {
  std::unique_ptr<Presenter> owned(static_cast<Presenter*>(data));
}

}  // namespace

std::optional<std::string> lock_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/' && is_users_alone(runtime)) {
    return std::string(runtime);
  }
  const auto cache = os::posix::SystemPaths().user_cache_directory();
  if (!cache) {
    return std::nullopt;
  }
  // Made the user's alone from the start; one that stands already is
  // checked, whoever made it.
  const std::string folder = *cache + "/" + fallback_folder_name;
  g_mkdir_with_parents(cache->c_str(), S_IRWXU);
  ::mkdir(folder.c_str(), S_IRWXU);
  return is_users_alone(folder) ? std::optional(folder) : std::nullopt;
}

InstanceLock take_instance_lock(const std::string& identifier, std::chrono::milliseconds wait,
                                GApplication* asking) {
  const auto folder = lock_folder();
  const std::string socket_path = folder.value_or("") + "/" + identifier + ".instance";
  if (!folder || socket_path.size() >= sizeof(sockaddr_un::sun_path)) {
    return InstanceLock{LockAnswer::alone, {}, {}};
  }
  const std::string lock_path = socket_path + ".lock";
  const auto deadline = Clock::now() + wait;
  for (;;) {
    if (auto held = try_to_hold(lock_path, socket_path)) {
      return std::move(*held);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    switch (ask_holder(socket_path, left, asking)) {
      case Reply::presented:
        return InstanceLock{LockAnswer::presented, {}, {}};
      case Reply::silent:
        return InstanceLock{LockAnswer::silent, {}, {}};
      case Reply::stranger:
        // Only root reaches into the user's own folder; no instance of
        // this user's can be found through it.
        return InstanceLock{LockAnswer::alone, {}, {}};
      case Reply::gone:
        break;
    }
    if (Clock::now() + pause >= deadline) {
      return InstanceLock{LockAnswer::silent, {}, {}};
    }
    g_usleep(std::chrono::microseconds(pause).count());
  }
}

void answer_instance_requests(GSocketService* service, GApplication* application,
                              bool (*present)(void*), void* data) {
  g_signal_connect_data(
      service, "incoming", G_CALLBACK(&on_incoming),
      std::make_unique<Presenter>(Presenter{application, present, data}).release(), &free_presenter,
      GConnectFlags{});
}

}  // namespace bramil::host::gtk
