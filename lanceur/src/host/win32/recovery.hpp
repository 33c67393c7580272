// A window outlives its engine's crashes: a page process that died or hangs
// is reloaded, a dead browser process is replaced by a new controller in the
// same window, and what the application asked of the page since its last
// navigation is asked again once the page is back.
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
