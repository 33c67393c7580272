// How a window closes, as a browser's app window does: the user's close
// asks the page first, so that a page with unsaved work has the engine ask
// the user, and the window stays if the user stays. WebView2 has no close
// that runs the page's beforeunload handlers, and closing the controller
// runs none: the host sends the page to an address of its own instead, a
// navigation which beforeunload may hold back, and which the host cancels
// as soon as it starts, closing the window then. The address never shows.
// A page that closes itself closes its window.
#pragma once

#include <WebView2.h>

#include <memory>
#include <string_view>

namespace bramil::host::win32 {

struct MainThreadWindow;
class Dispatcher;

// Under the private origin, which no page may reach once the companion
// shows: never answered, as no navigation to it is ever let through.
inline constexpr std::wstring_view close_address = L"https://bramil.invalid/fermeture";

// Main thread, on each new web view: window.close() from its page closes
// the window, from the loop.
HRESULT close_when_the_page_closes(MainThreadWindow& window,
                                   const std::shared_ptr<Dispatcher>& dispatcher);

// Main thread, on each new web view of `window`, before its first
// navigation: the close's own navigation closes the window, from the loop.
HRESULT close_when_the_page_agrees(MainThreadWindow& window,
                                   const std::shared_ptr<Dispatcher>& dispatcher);

// Main thread, on the user's close. True when the page was asked; false
// when there is no page of the application's to ask (none yet, the loading
// page, one coming back from a failure), and the window closes now.
bool ask_the_page_to_close(MainThreadWindow& window);

}  // namespace bramil::host::win32
