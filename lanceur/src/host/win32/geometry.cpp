#include "host/win32/geometry.hpp"

#include <algorithm>
#include <cstdint>

namespace bramil::host::win32 {

namespace {

int scale(int logical, unsigned dpi) {
  auto scaled = (std::int64_t{logical} * dpi + standard_dpi / 2) / standard_dpi;
  return static_cast<int>(scaled);
}

int fitted_length(int wanted, int minimum, int available) {
  return std::max(minimum, std::min(wanted, available));
}

int centred_start(int length, int area_start, int area_length) {
  return std::max(area_start, area_start + (area_length - length) / 2);
}

}  // namespace

PixelSize to_physical(LogicalSize size, unsigned dpi) {
  return {scale(size.width, dpi), scale(size.height, dpi)};
}

FrameThickness frame_around_empty(PixelRect adjusted) {
  return {-adjusted.left, -adjusted.top, adjusted.right, adjusted.bottom};
}

PixelSize outer_size(PixelSize inner, FrameThickness frame) {
  return {inner.width + frame.left + frame.right, inner.height + frame.top + frame.bottom};
}

PixelSize inner_size_within(PixelSize wanted, PixelSize minimum, FrameThickness frame,
                            PixelRect area) {
  return {fitted_length(wanted.width, minimum.width, area.width() - frame.left - frame.right),
          fitted_length(wanted.height, minimum.height, area.height() - frame.top - frame.bottom)};
}

PixelRect centred_in(PixelSize outer, PixelRect area) {
  int left = centred_start(outer.width, area.left, area.width());
  int top = centred_start(outer.height, area.top, area.height());
  return {left, top, left + outer.width, top + outer.height};
}

}  // namespace bramil::host::win32
