/* The smallest program that does what the launcher's window does on Linux,
 * as a yardstick: one 1100 x 820 GTK 3 window with a WebKitGTK 4.1 view,
 * either on the loading page served from a custom scheme or on a URL.
 *   bare_webview --content DIR   serves DIR's files as bare://page/...
 *                                and opens bare://page/index.html
 *   bare_webview --url URL       opens URL
 * Nothing else is set on the window or the view: engine defaults apply,
 * unless --no-acceleration comes first, which sets the view's hardware
 * acceleration policy to "never", to measure what that setting would change. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* content_dir;

static const char* content_type(const char* path) {
  const char* dot = strrchr(path, '.');
  if (dot && strcmp(dot, ".html") == 0) {
    return "text/html";
  }
  if (dot && strcmp(dot, ".css") == 0) {
    return "text/css";
  }
  if (dot && strcmp(dot, ".png") == 0) {
    return "image/png";
  }
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  const char* path = webkit_uri_scheme_request_get_path(request);
  gchar* file = g_build_filename(content_dir, path, NULL);
  gchar* bytes = NULL;
  gsize length = 0;
  GError* error = NULL;
  if (strstr(path, "..") || !g_file_get_contents(file, &bytes, &length, &error)) {
    if (!error) {
      error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    }
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(path));
  g_object_unref(stream);
  g_free(file);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gboolean no_acceleration = FALSE;
  if (argc > 1 && strcmp(argv[1], "--no-acceleration") == 0) {
    no_acceleration = TRUE;
    --argc;
    ++argv;
  }
  const char* uri = NULL;
  if (argc == 3 && strcmp(argv[1], "--content") == 0) {
    content_dir = argv[2];
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", serve, NULL,
                                           NULL);
    uri = "bare://page/index.html";
  } else if (argc == 3 && strcmp(argv[1], "--url") == 0) {
    uri = argv[2];
  } else {
    g_printerr("usage: bare_webview [--no-acceleration] --content DIR | --url URL\n");
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 820);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new();
  if (no_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
