/*
 * Turns a Windows icon into straight RGBA pixels and builds an icon back from such pixels. Reading
 * splits the icon into colour and mask bitmaps, copies both out as 32-bit top-down rows through
 * the screen's device context, and merges them into one buffer. Building swaps the channels back
 * into a DIB section and pairs it with a mask. Handles go into owners as soon as they are
 * obtained, so the early returns need no clean-up of their own. A failed step gives an empty
 * result, without a reason.
 */
#include "host/win32/icon.hpp"

#include <algorithm>
#include <cstddef>

namespace bramil::host::win32 {

namespace {

constexpr std::size_t bytes_per_pixel = 4;

void delete_bitmap(HBITMAP bitmap) { DeleteObject(bitmap); }
using BitmapOwner = Unique<HBITMAP, &delete_bitmap>;

// The null window has to match the GetDC(nullptr) in read_icon: a context is released for the
// window it was obtained for.
void release_screen_context(HDC context) { ReleaseDC(nullptr, context); }
// The screen's device context, which GetDIBits reads through.
using ScreenContext = Unique<HDC, &release_screen_context>;

BITMAPINFO top_down_bgra(std::uint32_t width, std::uint32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  // A negative height asks for the top row first; a positive one would turn the image upside down.
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a row is a whole number of DWORDs, so rows follow each other without padding and
  // pixel i starts at byte i * 4.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// All rows of `bitmap` as top-down BGRA; nothing on a short read.
std::optional<std::vector<std::uint8_t>> read_rows(HDC context, HBITMAP bitmap, std::uint32_t width,
                                                   std::uint32_t height) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * bytes_per_pixel);
  auto info = top_down_bgra(width, height);
  // GetDIBits also converts: a one-bit mask comes out as black or white pixels in the same 32-bit
  // layout as the colour image.
  int rows = GetDIBits(context, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  if (rows != static_cast<int>(height)) {
    return std::nullopt;
  }
  return pixels;
}

}  // namespace

int icon_side(int reported) { return reported < 1 ? 32 : reported; }

std::optional<std::vector<std::uint8_t>> straight_rgba(std::span<const std::uint8_t> colour_bgra,
                                                       std::span<const std::uint8_t> mask_bgra,
                                                       std::uint32_t width, std::uint32_t height) {
  std::size_t pixel_count = std::size_t{width} * height;
  if (colour_bgra.size() < pixel_count * bytes_per_pixel) {
    return std::nullopt;
  }
  bool has_alpha = false;
  for (std::size_t pixel = 0; pixel < pixel_count; ++pixel) {
    // One non-zero alpha byte anywhere makes the whole image's alpha count. If all are 0, taking
    // them as alpha would make the icon invisible.
    has_alpha = has_alpha || colour_bgra[pixel * bytes_per_pixel + 3] != 0;
  }
  // A short mask matters only when it is going to be read; with alpha present its length is
  // ignored.
  if (!has_alpha && !mask_bgra.empty() && mask_bgra.size() < pixel_count * bytes_per_pixel) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> rgba(pixel_count * bytes_per_pixel);
  for (std::size_t pixel = 0; pixel < pixel_count; ++pixel) {
    const std::uint8_t* from = &colour_bgra[pixel * bytes_per_pixel];
    std::uint8_t* to = &rgba[pixel * bytes_per_pixel];
    // Blue and red change places: BGRA 10, 20, 30, 255 becomes RGBA 30, 20, 10, 255.
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
    if (has_alpha) {
      to[3] = from[3];
    } else if (mask_bgra.empty()) {
      to[3] = 0xff;
    } else {
      const std::uint8_t* mask = &mask_bgra[pixel * bytes_per_pixel];
      bool clear = mask[0] == 0 && mask[1] == 0 && mask[2] == 0;
      to[3] = clear ? 0xff : 0x00;
    }
  }
  return rgba;
}

std::optional<WindowIcon> read_icon(HICON icon) {
  ICONINFO parts{};
  if (icon == nullptr || !GetIconInfo(icon, &parts)) {
    return std::nullopt;
  }
  // GetIconInfo makes new bitmaps that the caller must delete, so both are owned before the next
  // return. A monochrome icon has no colour bitmap and stops at the check below.
  BitmapOwner colour(parts.hbmColor);
  BitmapOwner mask(parts.hbmMask);
  if (!colour) {
    return std::nullopt;
  }
  BITMAP shape{};
  if (GetObjectW(colour.get(), sizeof shape, &shape) != sizeof shape || shape.bmWidth <= 0 ||
      shape.bmHeight <= 0) {
    return std::nullopt;
  }
  auto width = static_cast<std::uint32_t>(shape.bmWidth);
  auto height = static_cast<std::uint32_t>(shape.bmHeight);
  ScreenContext screen(GetDC(nullptr));
  if (screen.get() == nullptr) {
    return std::nullopt;
  }
  auto colour_rows = read_rows(screen.get(), colour.get(), width, height);
  if (!colour_rows) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> mask_rows;
  // Without a mask, mask_rows stays empty, which straight_rgba takes as fully opaque when there is
  // no alpha either.
  if (mask) {
    auto rows = read_rows(screen.get(), mask.get(), width, height);
    if (!rows) {
      return std::nullopt;
    }
    mask_rows = std::move(*rows);
  }
  auto rgba = straight_rgba(*colour_rows, mask_rows, width, height);
  if (!rgba) {
    return std::nullopt;
  }
  return WindowIcon{width, height, std::move(*rgba)};
}

std::optional<WindowIcon> read_icon_resource(HMODULE module, int resource_id, int reported_width,
                                             int reported_height) {
  if (module == nullptr) {
    return std::nullopt;
  }
  // Loaded without LR_SHARED, the icon is this function's to destroy, which happens after
  // read_icon has copied the pixels. A failed load gives null, which read_icon turns into nothing.
  OwnedIcon icon(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(resource_id), IMAGE_ICON,
                                               icon_side(reported_width),
                                               icon_side(reported_height), LR_DEFAULTCOLOR)));
  return read_icon(icon.get());
}

OwnedIcon make_icon(const WindowIcon& icon) {
  std::size_t pixel_count = std::size_t{icon.width} * icon.height;
  if (pixel_count == 0 || icon.rgba.size() < pixel_count * bytes_per_pixel) {
    return {};
  }
  auto info = top_down_bgra(icon.width, icon.height);
  void* bits = nullptr;
  BitmapOwner colour(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || bits == nullptr) {
    return {};
  }
  // This memory belongs to the DIB section and is valid only while `colour` lives.
  auto* bgra = static_cast<std::uint8_t*>(bits);
  for (std::size_t pixel = 0; pixel < pixel_count; ++pixel) {
    const std::uint8_t* from = &icon.rgba[pixel * bytes_per_pixel];
    std::uint8_t* to = &bgra[pixel * bytes_per_pixel];
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
    to[3] = from[3];
  }
  // With a 32-bit colour image the alpha decides; the mask only has to exist.
  std::size_t mask_row_bytes = (std::size_t{icon.width} + 15) / 16 * 2;  // rows of whole words
  // CreateBitmap expects word-aligned rows: a width of 16 takes 2 bytes, a width of 17 takes (17 +
  // 15) / 16 * 2 = 4. The vector starts zeroed, and a 0 bit means opaque.
  std::vector<std::uint8_t> opaque_mask(mask_row_bytes * icon.height);
  BitmapOwner mask(CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1,
                                opaque_mask.data()));
  if (!mask) {
    return {};
  }
  ICONINFO parts{};
  parts.fIcon = TRUE;
  parts.hbmColor = colour.get();
  parts.hbmMask = mask.get();
  // CreateIconIndirect copies both bitmaps, so their owners may delete them on return.
  return OwnedIcon(CreateIconIndirect(&parts));
}

}  // namespace bramil::host::win32

namespace bramil::host {

std::optional<WindowIcon> load_default_window_icon(const DefaultIconSource& source) {
  return win32::read_icon_resource(GetModuleHandleW(nullptr), source.resource_id,
                                   GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

}  // namespace bramil::host
