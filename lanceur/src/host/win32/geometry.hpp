// Window sizes in physical pixels: pure arithmetic, so the window procedure
// only feeds it what Win32 reports. Where the window opens is the host's one
// rule for every engine (host/window_fit.hpp).
#pragma once

#include "host/application.hpp"
#include "host/window_fit.hpp"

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

inline constexpr unsigned standard_dpi = 96;

// Logical pixels at `dpi` (96 is a scale factor of 1), rounded to nearest.
PixelSize to_physical(LogicalSize size, unsigned dpi);

// The frame from what AdjustWindowRectEx makes of an empty rectangle.
FrameExtents frame_around_empty(PixelRect adjusted);

// The outer size of a window whose inner area is `inner`.
PixelSize outer_size(PixelSize inner, FrameExtents frame);

}  // namespace bramil::host::win32
