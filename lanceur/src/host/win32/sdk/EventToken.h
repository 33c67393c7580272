// WebView2.h includes "EventToken.h", the Windows SDK's spelling; mingw-w64
// ships the same declaration as <eventtoken.h>, and its file system is case
// sensitive here.
#pragma once

#include <eventtoken.h>
