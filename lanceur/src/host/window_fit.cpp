#include "host/window_fit.hpp"

#include <algorithm>
#include <cmath>

namespace bramil::host {

namespace {

int scaled(int logical, double scale) {
  return static_cast<int>(std::lround(static_cast<double>(logical) * scale));
}

// One axis: the inner length that fits, and where the frame begins.
struct Span {
  int start = 0;
  int inner = 0;
};

Span fit_axis(int area_start, int area_length, int frame_before, int frame_after, int wanted,
              int minimum) {
  int room = area_length - frame_before - frame_after;
  // Shrinking each axis on its own keeps the most of the page in view; the
  // aspect is not the page's to keep.
  int inner = std::max(std::min(wanted, room), minimum);
  int outer = inner + frame_before + frame_after;
  return {area_start + std::max(0, (area_length - outer) / 2), inner};
}

}  // namespace

WindowPlacement fit_in_work_area(ScreenArea work_area, FrameExtents frame, double scale,
                                 LogicalSize inner, LogicalSize minimum) {
  int minimum_width = scaled(minimum.width, scale);
  int minimum_height = scaled(minimum.height, scale);
  int width = std::max(scaled(inner.width, scale), minimum_width);
  int height = std::max(scaled(inner.height, scale), minimum_height);
  Span across =
      fit_axis(work_area.x, work_area.width, frame.left, frame.right, width, minimum_width);
  Span down =
      fit_axis(work_area.y, work_area.height, frame.top, frame.bottom, height, minimum_height);
  return {across.start, down.start, {across.inner, down.inner}};
}

}  // namespace bramil::host
