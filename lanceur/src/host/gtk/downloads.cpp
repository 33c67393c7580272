/*
 * Puts a save dialog between a download's start and its first write. The context's signal hooks
 * each new download, and that download's own signal then runs the dialog, which ends in either a
 * destination or a cancellation.
 */
#include "host/gtk/downloads.hpp"

#include <gtk/gtk.h>

#include <string>

#include "host/gtk/glib_ownership.hpp"

namespace bramil::host::gtk {

namespace {

using CharsPtr = Unique<gchar*, &g_free>;

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  // A download need not come from a view; the dialog then opens without a parent.
  if (view == nullptr) {
    return nullptr;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // GTK returns the topmost ancestor even when it is no window, such as a view outside any, so
  // this is checked before the cast.
  return gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

const char* download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // The folder is null where none is configured, and a configured one may no longer exist. GLib
  // owns both strings; callers must not free them.
  return folder != nullptr && g_file_test(folder, G_FILE_TEST_IS_DIR) ? folder : g_get_home_dir();
}

// The page names the file; only its last component is taken, so that a
// name cannot point the dialog at another folder.
std::string offered_name(const gchar* suggested) {
  if (suggested == nullptr || *suggested == '\0') {
    return "téléchargement";
  }
  CharsPtr base(g_path_get_basename(suggested));
  std::string name = base.get();
  // "../../notes.txt" has become "notes.txt" by here, but "/" and ".." come through unchanged and
  // name no file.
  return name == "/" || name == "." || name == ".." ? "téléchargement" : name;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer /*data*/) {
  // The portal's dialog where the desktop has one, else GTK's own.
  ObjectPtr<GtkFileChooserNative> dialog(
      gtk_file_chooser_native_new("Enregistrer le fichier", window_of(download),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, "_Enregistrer", "_Annuler"));
  auto* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, download_folder());
  gtk_file_chooser_set_current_name(chooser, offered_name(suggested).c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  // Runs a nested main loop until the user answers, so the destination is settled before this
  // handler returns.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
    CharsPtr uri(gtk_file_chooser_get_uri(chooser));
    if (uri) {
      // The dialog has asked before replacing a file.
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, uri.get());
      return TRUE;
    }
  }
  // Reached on a refusal, and also when an accepted choice yields no URI. TRUE still marks the
  // signal as handled, so WebKit's default does not pick a destination.
  webkit_download_cancel(download);
  return TRUE;
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download,
                         gpointer /*data*/) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
}

}  // namespace

void save_downloads_where_the_user_chooses(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

}  // namespace bramil::host::gtk
