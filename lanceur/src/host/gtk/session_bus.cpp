#include "host/gtk/session_bus.hpp"

#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "host/gtk/glib_ownership.hpp"
#include "os/posix/own_environment.hpp"
#include "util/immortal.hpp"

namespace bramil::host::gtk {

namespace {

// Refuses every connection at once: a path that exists and is no socket.
constexpr const char* dead_bus_address = "unix:path=/dev/null";

using ContextPtr = Unique<GMainContext*, &g_main_context_unref>;
using Milliseconds = std::chrono::milliseconds;

std::set<int> open_sockets() {
  std::set<int> sockets;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    struct stat status {};
    const int fd = std::stoi(entry.path().filename().string());
    if (::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode)) {
      sockets.insert(fd);
    }
  }
  return sockets;
}

// Once the bus is abandoned, GIO reports every later subscription on its
// closed connection as a critical error, each the abandonment's own and no
// fault; the standard error stream is the fatal report's alone.
void keep_quiet_about_the_closed_bus(const gchar* domain, GLogLevelFlags level,
                                     const gchar* message, gpointer /*data*/) {
  if (g_str_has_suffix(message, "The connection is closed")) {
    return;
  }
  g_log_default_handler(domain, level, message, nullptr);
}

// Closes the connection for good: every call waiting on it fails at once,
// and so does every later one, which finds it closed.
void abandon(GDBusConnection* connection) {
  g_log_set_handler("GLib-GIO", G_LOG_LEVEL_CRITICAL, &keep_quiet_about_the_closed_bus, nullptr);
  g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
}

// The shared connection being made on a thread of its own, which may
// outlive the wait for it.
struct Connecting {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  GDBusConnection* connection = nullptr;

  bool wait(Milliseconds patience) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, patience, [this] { return done; });
  }
};

enum class Outcome { connected, unreachable, silent };

struct Connection {
  Outcome outcome;
  ObjectPtr<GDBusConnection> connection;
};

// Makes the process's shared session connection, the one every later
// g_bus_get finds, within `patience`. GLib waits for the bus's greeting
// without a limit of its own and without looking at a cancellable, and
// every other wait for that connection waits behind it: one the bus does
// not answer is ended by shutting its socket, which makes its making fail
// at once, and every later wait with it.
Connection connect_shared(Milliseconds patience) {
  const auto before = open_sockets();
  auto connecting = std::make_shared<Connecting>();
  try {
    std::thread([connecting] {
      GDBusConnection* made = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      {
        std::scoped_lock guard(connecting->lock);
        connecting->connection = made;
        connecting->done = true;
      }
      connecting->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return {Outcome::unreachable, {}};
  }
  if (connecting->wait(patience)) {
    std::scoped_lock guard(connecting->lock);
    ObjectPtr<GDBusConnection> made(std::exchange(connecting->connection, nullptr));
    return {made ? Outcome::connected : Outcome::unreachable, std::move(made)};
  }
  // Only the connection's own socket is new: nothing else of GLib's or the
  // toolkit's has started yet.
  for (const int fd : open_sockets()) {
    if (!before.contains(fd)) {
      ::shutdown(fd, SHUT_RDWR);
    }
  }
  if (connecting->wait(patience)) {
    std::scoped_lock guard(connecting->lock);
    ObjectPtr<GDBusConnection> late(std::exchange(connecting->connection, nullptr));
    if (late) {
      g_dbus_connection_set_exit_on_close(late.get(), FALSE);
      abandon(late.get());
    }
  }
  return {Outcome::silent, {}};
}

// One call on `connection` answered within `patience`, carried out on a
// main context of this thread's own.
struct Call {
  bool pending = true;
  VariantPtr reply;
  bool timed_out = false;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto& call = *static_cast<Call*>(data);
  GError* failure = nullptr;
  call.reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure));
  const ErrorPtr error(failure);
  call.timed_out = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  call.pending = false;
}

Call call_bounded(GDBusConnection* connection, const char* destination, const char* path,
                  const char* interface, const char* method, const GVariantType* reply_type,
                  Milliseconds patience) {
  const ContextPtr context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  Call call;
  g_dbus_connection_call(connection, destination, path, interface, method, nullptr, reply_type,
                         G_DBUS_CALL_FLAGS_NONE,
                         static_cast<int>(std::max<Milliseconds::rep>(patience.count(), 1)),
                         nullptr, &on_reply, &call);
  while (call.pending) {
    g_main_context_iteration(context.get(), TRUE);
  }
  g_main_context_pop_thread_default(context.get());
  return call;
}

// The bus daemon itself answers, whatever the services on the bus do.
bool answers(GDBusConnection* connection) {
  return !call_bounded(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.Peer", "Ping", nullptr, session_bus_watch_patience)
              .timed_out;
}

void stay_off_the_session_bus() {
  os::posix::replace_for_own_process("DBUS_SESSION_BUS_ADDRESS", dead_bus_address);
  os::posix::replace_for_own_process("NO_AT_BRIDGE", "1");
}

// Asks the bus daemon, on the shared connection, whether it still answers,
// at intervals while the start or the exit runs; the first question it
// leaves unanswered closes the connection for good.
class Watch {
 public:
  void begin(ObjectPtr<GDBusConnection> connection) {
    {
      std::scoped_lock guard(lock_);
      connection_ = std::move(connection);
      active_ = true;
    }
    try {
      std::thread(&Watch::run, this).detach();
    } catch (const std::system_error&) {
      std::scoped_lock guard(lock_);
      connection_.reset();
    }
  }

  void set_active(bool active) {
    {
      std::scoped_lock guard(lock_);
      active_ = active;
    }
    changed_.notify_all();
  }

 private:
  void run() {
    GDBusConnection* connection = nullptr;
    {
      std::scoped_lock guard(lock_);
      connection = connection_.get();
    }
    while (connection != nullptr && !g_dbus_connection_is_closed(connection)) {
      {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return active_; });
      }
      if (!answers(connection)) {
        abandon(connection);
        return;
      }
      std::unique_lock guard(lock_);
      changed_.wait_for(guard, session_bus_watch_interval, [this] { return !active_; });
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool active_ = false;
  ObjectPtr<GDBusConnection> connection_;
};

// Lives for the process, and is never destroyed: its thread may still run
// while the process exits.
Watch& watch() {
  static Immortal<Watch> instance;
  return instance.value;
}

}  // namespace

void reach_session_bus(Milliseconds patience) {
  auto reached = connect_shared(patience);
  if (reached.outcome == Outcome::unreachable) {
    return;
  }
  if (reached.outcome == Outcome::silent) {
    stay_off_the_session_bus();
    return;
  }
  GDBusConnection* connection = reached.connection.get();
  // By default the loss of the connection ends the process; a bus that
  // dies or is abandoned leaves the window as it is, and closing it still
  // stops the service.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  if (std::getenv("NO_AT_BRIDGE") == nullptr && std::getenv("AT_SPI_BUS_ADDRESS") == nullptr) {
    // The bus may have to start the accessibility bus first: a question
    // left unanswered is told from a bus that stopped by asking the bus
    // daemon itself, and the bridge then left to ask on its own.
    const Call asked =
        call_bounded(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                     G_VARIANT_TYPE("(s)"), session_bus_watch_patience);
    if (asked.timed_out && !answers(connection)) {
      abandon(connection);
      stay_off_the_session_bus();
      return;
    }
    const char* address = nullptr;
    if (asked.reply) {
      g_variant_get(asked.reply.get(), "(&s)", &address);
      os::posix::replace_for_own_process("AT_SPI_BUS_ADDRESS", address);
    } else if (!asked.timed_out) {
      // Without an accessibility bus the bridge has nothing to reach.
      os::posix::replace_for_own_process("NO_AT_BRIDGE", "1");
    }
  }
  watch().begin(std::move(reached.connection));
}

void rest_session_bus_watch() { watch().set_active(false); }

void resume_session_bus_watch() { watch().set_active(true); }

}  // namespace bramil::host::gtk
