// What WebView2 tells of a window's engine and page: a process that failed
// and what it calls for, and each navigation's end, told to the host for the
// window's restoration, whose steps the host carries out (a reload, a new
// controller in the same window, the failure page).
#pragma once

#include <WebView2.h>
#include <windows.h>

#include <cstdint>
#include <memory>

namespace bramil::host::win32 {

struct MainThreadWindow;
class Dispatcher;

// What the host does about one failed engine process.
enum class EngineRepair {
  none,      // the runtime recovers it, or only a frame lost its content
  reload,    // the page's process died or hangs: load the page again
  recreate,  // the browser process died and every web view with it
};

EngineRepair repair_for(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// Main thread, on each new web view of `window`, before its first
// navigation: its process failures and its loads are watched. A repair is
// posted through `dispatcher`, so that it runs from the loop and not inside
// the runtime's event.
HRESULT watch_engine(MainThreadWindow& window, const std::shared_ptr<Dispatcher>& dispatcher);

// Main thread, before the window's web view is let go.
void stop_watching_engine(MainThreadWindow& window);

}  // namespace bramil::host::win32
