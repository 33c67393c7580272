// Downloads the user places: each one the page starts asks where to save it,
// in the desktop's own save dialog, before a byte is written.
#pragma once

#include <webkit2/webkit2.h>

namespace bramil::host::gtk {

// For every view of `context`. The dialog opens in the user's download
// folder (else the home folder) with the name the page suggests; cancelled,
// the download is cancelled and nothing is written.
void save_downloads_where_the_user_chooses(WebKitWebContext* context);

}  // namespace bramil::host::gtk
