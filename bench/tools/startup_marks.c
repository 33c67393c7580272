/* Preloaded into a program and the engine processes it starts, it writes a
 * line for each start-up milestone: when the process's libraries are linked
 * (this library's constructor), the GTK and engine calls that lead to the
 * page's process, the uniqueness step's own calls on the session bus (GLib's
 * calls from inside its library do not pass through here), each process
 * spawned, the GL driver's loading, each request to a custom scheme and each
 * connection to the service's port (the supervisor's probes). bench/timeline.sh puts them on one
 * time line with the window's map and the page's paint. A diagnosis, not a figure.
 *
 * Line: CLOCK_MONOTONIC in ns, pid, process name, mark. The file is named by
 * STARTUP_MARKS_FILE; every process appends to it with O_APPEND. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static int marks = -1;
static char process_name[32];

static void mark(const char* what, const char* detail) {
  if (marks < 0) {
    return;
  }
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[512];
  int length = snprintf(line, sizeof line, "%lld %d %s %s%s%s\n",
                        (long long)now.tv_sec * 1000000000LL + now.tv_nsec, (int)getpid(),
                        process_name, what, detail ? " " : "", detail ? detail : "");
  if (length > 0) {
    (void)!write(marks, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
  }
}

__attribute__((constructor)) static void linked(void) {
  const char* path = getenv("STARTUP_MARKS_FILE");
  if (path == NULL) {
    return;
  }
  marks = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  FILE* name = fopen("/proc/self/comm", "r");
  if (name != NULL) {
    if (fgets(process_name, sizeof process_name, name) != NULL) {
      process_name[strcspn(process_name, "\n")] = '\0';
    }
    fclose(name);
  }
  mark("linked", NULL);
}

/* The function this library stands in front of, found once; copied, as ISO C
 * converts no object pointer to a function pointer. */
#define NEXT(function)                              \
  static __typeof__(function)* next_##function;     \
  if (next_##function == NULL) {                    \
    void* found = dlsym(RTLD_NEXT, #function);      \
    memcpy(&next_##function, &found, sizeof found); \
  }

gboolean gtk_init_check(int* argc, char*** argv) {
  NEXT(gtk_init_check)
  mark("gtk_init_check", "begins");
  gboolean result = next_gtk_init_check(argc, argv);
  mark("gtk_init_check", "ends");
  return result;
}

gboolean g_application_register(GApplication* application, GCancellable* cancellable,
                                GError** error) {
  NEXT(g_application_register)
  mark("g_application_register", "begins");
  gboolean result = next_g_application_register(application, cancellable, error);
  mark("g_application_register", "ends");
  return result;
}

GtkWidget* webkit_web_view_new(void) {
  NEXT(webkit_web_view_new)
  mark("webkit_web_view_new", "begins");
  GtkWidget* view = next_webkit_web_view_new();
  mark("webkit_web_view_new", "ends");
  return view;
}

GtkWidget* webkit_web_view_new_with_context(WebKitWebContext* context) {
  NEXT(webkit_web_view_new_with_context)
  mark("webkit_web_view_new_with_context", "begins");
  GtkWidget* view = next_webkit_web_view_new_with_context(context);
  mark("webkit_web_view_new_with_context", "ends");
  return view;
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  NEXT(webkit_web_view_load_uri)
  mark("webkit_web_view_load_uri begins", uri);
  next_webkit_web_view_load_uri(view, uri);
  mark("webkit_web_view_load_uri", "ends");
}

const gchar* webkit_uri_scheme_request_get_uri(WebKitURISchemeRequest* request) {
  NEXT(webkit_uri_scheme_request_get_uri)
  const gchar* uri = next_webkit_uri_scheme_request_get_uri(request);
  mark("scheme request", uri);
  return uri;
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  NEXT(posix_spawn)
  mark("spawns", path);
  return next_posix_spawn(pid, path, actions, attributes, argv, envp);
}

/* Only the GL driver's loading: the engine's other modules load quickly. */
void* dlopen(const char* file, int mode) {
  NEXT(dlopen)
  int driver = file != NULL && strstr(file, "dri/") != NULL;
  if (driver) {
    mark("GL driver loading begins", file);
  }
  void* handle = next_dlopen(file, mode);
  if (driver) {
    mark("GL driver loading", handle ? "ends" : "fails");
  }
  return handle;
}

/* The service's port: the supervisor's first probe is when supervision began. */
int connect(int socket, __CONST_SOCKADDR_ARG address, socklen_t length) {
  NEXT(connect)
  int result = next_connect(socket, address, length);
  const struct sockaddr* to_address = address.__sockaddr__;
  if (to_address != NULL && to_address->sa_family == AF_INET &&
      length >= sizeof(struct sockaddr_in)) {
    struct sockaddr_in to;
    memcpy(&to, to_address, sizeof to);
    if (ntohs(to.sin_port) == 8765) {
      int saved = errno;
      mark("connects to 127.0.0.1:8765", result == 0            ? "connected"
                                         : saved == EINPROGRESS ? "in progress"
                                                                : "refused");
      errno = saved;
    }
  }
  return result;
}

/* The uniqueness step's calls on the session bus. */
GDBusConnection* g_bus_get_sync(GBusType bus_type, GCancellable* cancellable, GError** error) {
  NEXT(g_bus_get_sync)
  mark("g_bus_get_sync", "begins");
  GDBusConnection* connection = next_g_bus_get_sync(bus_type, cancellable, error);
  mark("g_bus_get_sync", "ends");
  return connection;
}

GVariant* g_dbus_connection_call_sync(GDBusConnection* connection, const gchar* bus_name,
                                      const gchar* object_path, const gchar* interface_name,
                                      const gchar* method_name, GVariant* parameters,
                                      const GVariantType* reply_type, GDBusCallFlags flags,
                                      gint timeout_msec, GCancellable* cancellable,
                                      GError** error) {
  NEXT(g_dbus_connection_call_sync)
  mark("D-Bus call begins", method_name);
  GVariant* reply = next_g_dbus_connection_call_sync(
      connection, bus_name, object_path, interface_name, method_name, parameters, reply_type, flags,
      timeout_msec, cancellable, error);
  mark("D-Bus call ends", method_name);
  return reply;
}
