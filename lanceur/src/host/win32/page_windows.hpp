// Windows a page opens (window.open, a link with a target of its own): one
// to an address the window may show opens as a window of the application,
// in the same environment and so with the same browsing data, and the page
// gets it back as a window object; any other goes where a link to it would.
// A page's window follows its page's title.
#pragma once

#include <WebView2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "host/application.hpp"
#include "host/win32/com.hpp"
#include "host/win32/placement.hpp"

namespace bramil::host::win32 {

struct MainThreadWindow;
class Dispatcher;

// A page's request for a window of its own, held open by its deferral
// until the host has answered it. Dropped unanswered, it tells the engine
// that no window opens: the page's window.open gives null.
class PageWindowRequest {
 public:
  // `opener` is the window whose page asked, there while the request is
  // answered; `uri` the address the request gave.
  PageWindowRequest(ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args,
                    ComPtr<ICoreWebView2Deferral> deferral, HWND opener, std::wstring uri);
  PageWindowRequest(const PageWindowRequest&) = delete;
  PageWindowRequest& operator=(const PageWindowRequest&) = delete;
  ~PageWindowRequest();

  // The address the page asked for, empty for an empty window.
  [[nodiscard]] const std::wstring& uri() const { return uri_; }
  // The frame of the page's window, for the window to be made at: what the
  // page asked for, fitted to its opener's monitor, the rest its opener's;
  // its minimum the application's, lowered to what the page asked.
  [[nodiscard]] PageWindowPlacement frame(LogicalSize application_minimum) const;
  // The engine loads the page's window in `web_view`.
  HRESULT answer(ICoreWebView2* web_view);

 private:
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args_;
  ComPtr<ICoreWebView2Deferral> deferral_;
  HWND opener_;
  std::wstring uri_;
};

// Main thread, on each new web view of `window`, before its first
// navigation. A window is made from the loop, through `dispatcher`, not
// inside the engine's event.
HRESULT open_page_windows(MainThreadWindow& window, const std::shared_ptr<Dispatcher>& dispatcher);

// Main thread, on the web view of a page's window.
HRESULT follow_the_page_title(MainThreadWindow& window);

}  // namespace bramil::host::win32
