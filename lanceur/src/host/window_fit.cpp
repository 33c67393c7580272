#include "host/window_fit.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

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

// A feature is the page's to give: kept within what any screen could hold
// before it is scaled, so that no figure overflows.
int scaled_feature(int css, double scale) {
  constexpr int furthest = 1 << 20;
  return scaled(std::clamp(css, -furthest, furthest), scale);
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

PageWindowFrame page_window_frame(const PageWindowFeatures& asked, double scale, ScreenArea opener,
                                  FrameExtents frame, LogicalSize minimum, ScreenArea work_area) {
  LogicalSize least{scaled(minimum.width, scale), scaled(minimum.height, scale)};
  LogicalSize opener_inner{opener.width - frame.left - frame.right,
                           opener.height - frame.top - frame.bottom};
  if (!asked.left && !asked.top && !asked.width && !asked.height) {
    return {std::nullopt, opener_inner, least};
  }
  // One axis: the inner length wanted and the least it may shrink to.
  auto length = [scale](std::optional<int> wanted, int smallest, int opener_length,
                        int application_least) {
    if (!wanted) {
      return std::pair{opener_length, application_least};
    }
    int asked_length = std::max(scaled_feature(*wanted, scale), scaled(smallest, scale));
    return std::pair{asked_length, std::min(application_least, asked_length)};
  };
  auto [width, least_width] =
      length(asked.width, smallest_page_window.width, opener_inner.width, least.width);
  auto [height, least_height] =
      length(asked.height, smallest_page_window.height, opener_inner.height, least.height);
  LogicalSize page_least{least_width, least_height};
  bool placed = asked.left || asked.top;
  // Where no place is asked, the size alone is fitted, as if at the work
  // area's corner; the system then places the window.
  auto start = [&](std::optional<int> wanted, int opener_start, int area_start) {
    if (!placed) {
      return area_start;
    }
    return wanted ? scaled_feature(*wanted, scale) : opener_start;
  };
  ScreenArea window{start(asked.left, opener.x, work_area.x),
                    start(asked.top, opener.y, work_area.y), width + frame.left + frame.right,
                    height + frame.top + frame.bottom};
  auto kept = keep_in_work_area(work_area, frame, window, page_least);
  std::optional<ScreenPoint> position;
  if (placed) {
    position = ScreenPoint{kept.x, kept.y};
  }
  return {position, kept.inner, page_least};
}

}  // namespace bramil::host
