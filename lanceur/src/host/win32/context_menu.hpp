// The page's context menu as an application's: without the history items
// (back, forward, stop), which would do nothing in a window that keeps its
// history to itself; editing, reload, link and emoji items stay.
#pragma once

#include <WebView2.h>

#include <string_view>

#include "host/win32/com.hpp"

namespace bramil::host::win32 {

// Whether the engine's item of this name moves through the history. The
// engine's names do not change with the language.
bool moves_through_history(std::wstring_view item_name);

// Main thread, before the web view's first navigation. A runtime without
// the event keeps its whole menu. The runtime drops the handler when the
// controller is closed.
HRESULT keep_history_out_of_the_menu(const ComPtr<ICoreWebView2>& web_view);

}  // namespace bramil::host::win32
