#include "host/win32/failure_text.hpp"

#include <algorithm>
#include <string>

#include "host/win32/geometry.hpp"

namespace bramil::host::win32 {

namespace {

// The loading page's column at most (32 times its 20-pixel text), and its
// text's size, in logical pixels.
constexpr int column_width = 640;
constexpr int text_size = 20;

// The system's message font at the window's scale, at the page's size.
OwnedFont font_for(HWND window) {
  UINT dpi = GetDpiForWindow(window);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return {};
  }
  metrics.lfMessageFont.lfHeight = -MulDiv(text_size, static_cast<int>(dpi), standard_dpi);
  return OwnedFont(CreateFontIndirectW(&metrics.lfMessageFont));
}

}  // namespace

FailureText show_failure_text(HWND window, std::wstring_view text) {
  FailureText shown;
  std::wstring label(text);
  shown.label =
      CreateWindowExW(0, L"STATIC", label.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX,
                      0, 0, 0, 0, window, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (shown.label == nullptr) {
    return shown;
  }
  shown.font = font_for(window);
  if (shown.font) {
    SendMessageW(shown.label, WM_SETFONT, reinterpret_cast<WPARAM>(shown.font.get()), FALSE);
  }
  place_failure_text(window, shown);
  return shown;
}

void place_failure_text(HWND window, const FailureText& shown) {
  if (shown.label == nullptr) {
    return;
  }
  RECT inner{};
  GetClientRect(window, &inner);
  auto dpi = static_cast<int>(GetDpiForWindow(window));
  int margin = MulDiv(text_size * 2, dpi, standard_dpi);
  int width = std::min<int>(inner.right - 2 * margin, MulDiv(column_width, dpi, standard_dpi));
  width = std::max(width, 1);
  // The text's own height at that width, to centre it as the page does.
  RECT needed{0, 0, width, 0};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(shown.label)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(shown.label, text.data(), static_cast<int>(text.size()))));
  HDC device = GetDC(shown.label);
  HGDIOBJ before = SelectObject(
      device, shown.font ? static_cast<HGDIOBJ>(shown.font.get()) : GetStockObject(SYSTEM_FONT));
  DrawTextW(device, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_CENTER | DT_WORDBREAK);
  SelectObject(device, before);
  ReleaseDC(shown.label, device);
  int height = std::min<int>(needed.bottom, inner.bottom);
  MoveWindow(shown.label, (inner.right - width) / 2, (inner.bottom - height) / 2, width, height,
             TRUE);
}

LRESULT colour_failure_text(HDC device, const std::optional<RgbColour>& background) {
  RgbColour page = background.value_or(RgbColour{255, 255, 255});
  // Dark on a light page, light on a dark one.
  int luminance = (299 * page.red + 587 * page.green + 114 * page.blue) / 1000;
  SetTextColor(device, luminance >= 128 ? RGB(0x20, 0x20, 0x20) : RGB(0xF0, 0xF0, 0xF0));
  SetBkColor(device, RGB(page.red, page.green, page.blue));
  // The device context's own brush: no GDI object to own and free.
  SetDCBrushColor(device, RGB(page.red, page.green, page.blue));
  return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

}  // namespace bramil::host::win32
