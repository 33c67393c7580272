// A window left without a web view, its engine beyond making, still says
// what its failure page says: the page's text in a static control of the
// system's, centred on the page's colour, which screen readers read too.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "host/application.hpp"
#include "util/owner.hpp"

namespace bramil::host::win32 {

using OwnedFont = Unique<HFONT, &DeleteObject>;

struct FailureText {
  HWND label = nullptr;  // a child of the window, destroyed with it
  OwnedFont font;
};

// Shows `text` in `window`; an empty label when the system makes none.
FailureText show_failure_text(HWND window, std::wstring_view text);

// After the window's size changed.
void place_failure_text(HWND window, const FailureText& shown);

// The answer to WM_CTLCOLORSTATIC for the label: its colours on `device`,
// the page's background and a text legible on it.
LRESULT colour_failure_text(HDC device, const std::optional<RgbColour>& background);

}  // namespace bramil::host::win32
