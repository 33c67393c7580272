#include "host/window_fit.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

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

// The frame is centred, or else kept where it began (`kept`) as far as the
// work area lets it; it begins at the work area's start when it is longer.
Span fit_axis(int area_start, int area_length, int frame_before, int frame_after, int wanted,
              int minimum, std::optional<int> kept) {
  int room = area_length - frame_before - frame_after;
  // Shrinking each axis on its own keeps the most of the page in view; the
  // aspect is not the page's to keep.
  int inner = std::max(std::min(wanted, room), minimum);
  int outer = inner + frame_before + frame_after;
  int slack = std::max(0, area_length - outer);
  int start = kept ? std::clamp(*kept, area_start, area_start + slack) : area_start + slack / 2;
  return {start, inner};
}

}  // namespace

WindowPlacement fit_in_work_area(ScreenArea work_area, FrameExtents frame, double scale,
                                 LogicalSize inner, LogicalSize minimum) {
  int minimum_width = scaled(minimum.width, scale);
  int minimum_height = scaled(minimum.height, scale);
  int width = std::max(scaled(inner.width, scale), minimum_width);
  int height = std::max(scaled(inner.height, scale), minimum_height);
  Span across = fit_axis(work_area.x, work_area.width, frame.left, frame.right, width,
                         minimum_width, std::nullopt);
  Span down = fit_axis(work_area.y, work_area.height, frame.top, frame.bottom, height,
                       minimum_height, std::nullopt);
  return {across.start, down.start, {across.inner, down.inner}};
}

WindowPlacement keep_in_work_area(ScreenArea work_area, FrameExtents frame, ScreenArea window,
                                  LogicalSize minimum) {
  int width = std::max(window.width - frame.left - frame.right, minimum.width);
  int height = std::max(window.height - frame.top - frame.bottom, minimum.height);
  Span across = fit_axis(work_area.x, work_area.width, frame.left, frame.right, width,
                         minimum.width, window.x);
  Span down = fit_axis(work_area.y, work_area.height, frame.top, frame.bottom, height,
                       minimum.height, window.y);
  return {across.start, down.start, {across.inner, down.inner}};
}

}  // namespace bramil::host
