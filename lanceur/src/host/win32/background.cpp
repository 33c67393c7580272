#include "host/win32/background.hpp"

namespace bramil::host::win32 {

bool erase_in_page_colour(HWND window, HDC device, const std::optional<RgbColour>& colour) {
  if (!colour || device == nullptr) {
    return false;
  }
  // The device context's own brush: no GDI object to own and free.
  RECT inner{};
  GetClientRect(window, &inner);
  SetDCBrushColor(device, RGB(colour->red, colour->green, colour->blue));
  FillRect(device, &inner, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  return true;
}

COREWEBVIEW2_COLOR engine_colour(RgbColour colour) {
  // The engine takes only opaque or fully transparent colours.
  return {255, colour.red, colour.green, colour.blue};
}

HRESULT paint_until_the_page_does(const ComPtr<ICoreWebView2Controller>& controller,
                                  const std::optional<RgbColour>& colour) {
  if (!colour) {
    return S_OK;
  }
  auto painting = controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2);
  if (!painting) {
    return S_OK;
  }
  return painting->put_DefaultBackgroundColor(engine_colour(*colour));
}

}  // namespace bramil::host::win32
