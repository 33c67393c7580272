/*
 * Scales logical sizes to physical pixels and adds the window frame, in integer arithmetic.
 */
#include "host/win32/geometry.hpp"

#include <cstdint>

namespace bramil::host::win32 {

namespace {

int scale(int logical, unsigned dpi) {
  // Adding half of 96 first rounds to nearest: 3 at 144 dpi gives 480 / 96 = 5, not 4.
  auto scaled = (std::int64_t{logical} * dpi + standard_dpi / 2) / standard_dpi;
  return static_cast<int>(scaled);
}

}  // namespace

PixelSize to_physical(LogicalSize size, unsigned dpi) {
  return {scale(size.width, dpi), scale(size.height, dpi)};
}

FrameExtents frame_around_empty(PixelRect adjusted) {
  // AdjustWindowRectEx grows an empty rectangle into negative left and top, hence the signs.
  return {-adjusted.left, -adjusted.top, adjusted.right, adjusted.bottom};
}

PixelSize outer_size(PixelSize inner, FrameExtents frame) {
  return {inner.width + frame.left + frame.right, inner.height + frame.top + frame.bottom};
}

}  // namespace bramil::host::win32
