// One instance per session, on the session bus: the application's identifier
// is its bus name, and a launch that finds it taken asks the owner to present
// its window instead of opening one.
#include "host/gtk/instance.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/gtk/glib_ownership.hpp"
#include "host/gtk/instance_lock.hpp"
#include "util/immortal.hpp"

namespace bramil::host::gtk {

namespace {

using Clock = std::chrono::steady_clock;

// How long a launch waits for an instance that is ending to go, or for a
// busy one to answer.
constexpr std::chrono::milliseconds patience{5000};
// Between two tries when the instance asked has just gone.
constexpr std::chrono::milliseconds pause{50};

enum class Answer { presented, nobody, gone, silent };

// An application registered while another launch held the name. GLib
// unregisters one only at the end of g_application_run, and one destroyed
// registered writes a warning on the standard error, which is the fatal
// report's alone: these are kept for the process's life.
void keep_registered_elsewhere(ObjectPtr<GtkApplication> application) {
  static Immortal<std::vector<ObjectPtr<GtkApplication>>> kept;
  kept.value.push_back(std::move(application));
}

// The path the desktop's activation convention gives an application's object.
std::string object_path_of(const std::string& identifier) {
  std::string path = "/" + identifier;
  std::ranges::replace(path, '.', '/');
  std::ranges::replace(path, '-', '_');
  return path;
}

// Asks whoever owns the application's name to present its window, and waits
// for the answer. Neither GLib's registration nor its activation of a remote
// instance can be bounded in time or tell an instance that answers from one
// that is ending. An ending instance runs its loop no more and answers
// nothing; its name goes with its process, and the call then fails.
Answer ask_to_present(GDBusConnection* bus, GApplication* application,
                      std::chrono::milliseconds wait) {
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
  // GTK's own part of an activation: this launch's startup notification,
  // which lets the window manager give the presented window the focus.
  G_APPLICATION_GET_CLASS(application)->add_platform_data(application, &platform_data);
  const char* identifier = g_application_get_application_id(application);
  GError* failure = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus, identifier, object_path_of(identifier).c_str(), "org.freedesktop.Application",
      "Activate", g_variant_new("(a{sv})", &platform_data), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(std::max<std::int64_t>(wait.count(), 1)),
      nullptr, &failure));
  ErrorPtr error(failure);
  if (reply) {
    return Answer::presented;
  }
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return Answer::silent;
  }
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    return Answer::nobody;
  }
  return Answer::gone;
}

}  // namespace

namespace {

HostError not_registered(ErrorPtr error) {
  return HostError{
      HostFailure::instance_not_registered,
      std::string("g_application_register: ") + (error ? error.get()->message : "no reason given")};
}

// This launch holds the user's lock: it is the instance, and takes the name
// on the bus beside it. A name held all the same belongs to an instance
// that found no lock of its own; it is asked to present its window, and
// when it does not, or the bus cannot give the name, this one runs without
// the name.
Expected<Instance, HostError> run_as_the_instance(const std::string& identifier,
                                                  GDBusConnection* bus, InstanceLock lock,
                                                  std::chrono::milliseconds left) {
  ObjectPtr<GtkApplication> application(
      gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  // A bus that broke or was abandoned meanwhile fails the name's request:
  // the lock holds the instance alone then.
  auto* as_application = G_APPLICATION(application.get());
  if (g_application_register(as_application, nullptr, nullptr)) {
    if (!g_application_get_is_remote(as_application)) {
      return Instance{std::move(application), false, std::move(lock)};
    }
    if (ask_to_present(bus, as_application, left) == Answer::presented) {
      return Instance{std::move(application), true, {}};
    }
    keep_registered_elsewhere(std::move(application));
  }
  GError* failure = nullptr;
  ObjectPtr<GtkApplication> alone(
      gtk_application_new(identifier.c_str(), G_APPLICATION_NON_UNIQUE));
  if (!g_application_register(G_APPLICATION(alone.get()), nullptr, &failure)) {
    return Unexpected{not_registered(ErrorPtr(failure))};
  }
  return Instance{std::move(alone), false, std::move(lock)};
}

// No folder of the user's own holds a lock: the bus name alone tells the
// instance, and without a bus nothing does.
Expected<Instance, HostError> become_instance_by_bus_name(const std::string& identifier,
                                                          GDBusConnection* bus,
                                                          Clock::time_point deadline) {
  for (;;) {
    ObjectPtr<GtkApplication> application(
        gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    auto* as_application = G_APPLICATION(application.get());
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (bus == nullptr) {
      GError* failure = nullptr;
      if (!g_application_register(as_application, nullptr, &failure)) {
        return Unexpected{not_registered(ErrorPtr(failure))};
      }
      return Instance{std::move(application), false, {}};
    }
    switch (ask_to_present(bus, as_application, left)) {
      case Answer::presented:
        return Instance{std::move(application), true, {}};
      case Answer::silent:
        return Unexpected{HostError{HostFailure::instance_unresponsive,
                                    "the instance owning the bus name does not answer Activate"}};
      case Answer::nobody:
        // Another launch may take the name first; it is then asked in turn.
        if (g_application_register(as_application, nullptr, nullptr)) {
          if (!g_application_get_is_remote(as_application)) {
            return Instance{std::move(application), false, {}};
          }
          keep_registered_elsewhere(std::move(application));
        }
        break;
      case Answer::gone:
        break;
    }
    if (Clock::now() + pause >= deadline) {
      return Unexpected{HostError{HostFailure::instance_not_ending,
                                  "the bus name's owner neither answers nor goes"}};
    }
    g_usleep(std::chrono::microseconds(pause).count());
  }
}

}  // namespace

Expected<Instance, HostError> become_instance(const std::string& identifier) {
  const auto deadline = Clock::now() + patience;
  ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (bus) {
    // The process's one session connection, the application's too. By
    // default its loss ends the process; a bus that dies after the start
    // leaves the window as it is, and closing it still stops the service.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  }
  ObjectPtr<GtkApplication> asking(
      gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  auto lock = take_instance_lock(identifier, patience, G_APPLICATION(asking.get()));
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  switch (lock.answer) {
    case LockAnswer::held:
      return run_as_the_instance(identifier, bus.get(), std::move(lock), left);
    case LockAnswer::presented:
      return Instance{std::move(asking), true, {}};
    case LockAnswer::silent:
      return Unexpected{HostError{HostFailure::instance_unresponsive,
                                  "the instance holding the user's lock does not answer"}};
    case LockAnswer::alone:
      break;
  }
  return become_instance_by_bus_name(identifier, bus.get(), deadline);
}

}  // namespace bramil::host::gtk
