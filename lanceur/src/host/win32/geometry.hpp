// Window sizes and placement in physical pixels: pure arithmetic, so the
// window procedure only feeds it what Win32 reports.
#pragma once

#include "host/application.hpp"

namespace bramil::host::win32 {

struct PixelSize {
  int width = 0;
  int height = 0;

  bool operator==(const PixelSize&) const = default;
};

struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
  bool operator==(const PixelRect&) const = default;
};

// The frame a window style adds around its inner area, as thicknesses.
struct FrameThickness {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

inline constexpr unsigned standard_dpi = 96;

// Logical pixels at `dpi` (96 is a scale factor of 1), rounded to nearest.
PixelSize to_physical(LogicalSize size, unsigned dpi);

// The frame from what AdjustWindowRectEx makes of an empty rectangle.
FrameThickness frame_around_empty(PixelRect adjusted);

// The outer size of a window whose inner area is `inner`.
PixelSize outer_size(PixelSize inner, FrameThickness frame);

// The inner size of a window that would have `wanted` inside `frame`, made
// to fit `area`: each side shrinks only as far as the area needs, and never
// below `minimum`, so a small screen costs height without costing width.
PixelSize inner_size_within(PixelSize wanted, PixelSize minimum, FrameThickness frame,
                            PixelRect area);

// The window rectangle of `outer` centred in `area`. A window larger than the
// area starts at the area's top-left corner, so its title bar stays in reach.
PixelRect centred_in(PixelSize outer, PixelRect area);

}  // namespace bramil::host::win32
