// What the window and its web view show until the first page paints: the
// loading page's own colour, so that opening shows no flash of the system's
// window colour or of the engine's white.
#pragma once

#include <WebView2.h>
#include <windows.h>

#include <optional>

#include "host/application.hpp"
#include "host/win32/com.hpp"

namespace bramil::host::win32 {

// Erases the window's inner area in `colour`, as WM_ERASEBKGND asks; false
// without a colour, when the window class's own brush is left to do it.
bool erase_in_page_colour(HWND window, HDC device, const std::optional<RgbColour>& colour);

// The engine's colour for it, opaque.
COREWEBVIEW2_COLOR engine_colour(RgbColour colour);

// Has the controller paint `colour` until the page does. Engines without
// the setting keep their own; S_OK then, as with no colour.
HRESULT paint_until_the_page_does(const ComPtr<ICoreWebView2Controller>& controller,
                                  const std::optional<RgbColour>& colour);

}  // namespace bramil::host::win32
