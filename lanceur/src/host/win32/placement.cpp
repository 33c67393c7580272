/*
 * Turns wanted inner sizes into outer window rectangles in physical pixels. Each placing function
 * takes the frame's extents at the given DPI, leaves the fitting to a shared rule that reckons in
 * inner sizes, then adds the frame back to get the rectangle. The monitor queries at the end give
 * work areas in those same pixels, so a work area and the DPI passed with it must belong to the
 * same monitor.
 */
#include "host/win32/placement.hpp"

#include <shellscalingapi.h>

#include <algorithm>

namespace bramil::host::win32 {

FrameExtents frame_at(UINT dpi) {
  // Grown from an empty rectangle, the result is the frame alone: left and top come out negative,
  // right and bottom positive. FALSE means no menu bar is counted.
  RECT frame{};
  if (!AdjustWindowRectExForDpi(&frame, window_style, FALSE, window_ex_style, dpi)) {
    return {};
  }
  return frame_around_empty({frame.left, frame.top, frame.right, frame.bottom});
}

PixelRect window_in_work_area(LogicalSize inner, LogicalSize minimum, UINT dpi,
                              PixelRect work_area) {
  FrameExtents frame = frame_at(dpi);
  // The cast keeps the scale fractional: 144 DPI over 96 is 1.5, where whole-number division would
  // give 1.
  auto placed =
      fit_in_work_area({work_area.left, work_area.top, work_area.width(), work_area.height()},
                       frame, static_cast<double>(dpi) / standard_dpi, inner, minimum);
  PixelSize outer = outer_size({placed.inner.width, placed.inner.height}, frame);
  return {placed.x, placed.y, placed.x + outer.width, placed.y + outer.height};
}

PixelRect window_in_work_area_after_dpi_change(PixelRect suggested, LogicalSize minimum, UINT dpi,
                                               PixelRect work_area) {
  FrameExtents frame = frame_at(dpi);
  // The suggested rectangle is already in physical pixels at the new DPI, so the minimum is
  // converted to match and no scale is passed on.
  PixelSize least = to_physical(minimum, dpi);
  auto placed = keep_in_work_area(
      {work_area.left, work_area.top, work_area.width(), work_area.height()}, frame,
      {suggested.left, suggested.top, suggested.width(), suggested.height()},
      {least.width, least.height});
  PixelSize outer = outer_size({placed.inner.width, placed.inner.height}, frame);
  return {placed.x, placed.y, placed.x + outer.width, placed.y + outer.height};
}

PageWindowPlacement page_window_in_work_area(const PageWindowFeatures& asked, PixelRect opener,
                                             LogicalSize minimum, UINT dpi, PixelRect work_area) {
  FrameExtents frame = frame_at(dpi);
  auto fitted =
      page_window_frame(asked, static_cast<double>(dpi) / standard_dpi,
                        {opener.left, opener.top, opener.width(), opener.height()}, frame, minimum,
                        {work_area.left, work_area.top, work_area.width(), work_area.height()});
  // Never below its minimum, which an opener smaller than the application's
  // (a page's popup) may be, where the page asked for no size.
  PixelSize outer = outer_size({std::max(fitted.inner.width, fitted.minimum.width),
                                std::max(fitted.inner.height, fitted.minimum.height)},
                               frame);
  // Without a position the rectangle still starts at the opener's corner; the false `moved` tells
  // the caller that the page chose no place.
  POINT corner = fitted.position ? POINT{fitted.position->x, fitted.position->y}
                                 : POINT{opener.left, opener.top};
  // MulDiv rounds to the nearest: at 144 DPI, 301 physical pixels are 200.67 logical and give 201.
  auto logical = [dpi](int physical) {
    return MulDiv(physical, static_cast<int>(standard_dpi), static_cast<int>(dpi));
  };
  return {{corner.x, corner.y, corner.x + outer.width, corner.y + outer.height},
          fitted.position.has_value(),
          {logical(fitted.minimum.width), logical(fitted.minimum.height)}};
}

PixelRect work_area_under(PixelRect window) {
  RECT area{window.left, window.top, window.right, window.bottom};
  MONITORINFO description{};
  // GetMonitorInfoW fails unless the size is set first.
  description.cbSize = sizeof description;
  // A window lying off every screen gets the nearest monitor.
  if (!GetMonitorInfoW(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &description)) {
    return primary_monitor().work_area;
  }
  return {description.rcWork.left, description.rcWork.top, description.rcWork.right,
          description.rcWork.bottom};
}

PrimaryMonitor primary_monitor() {
  PrimaryMonitor primary;
  // The monitor holding the origin is the primary one, by definition.
  HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO description{};
  description.cbSize = sizeof description;
  if (GetMonitorInfoW(monitor, &description)) {
    primary.work_area = {description.rcWork.left, description.rcWork.top, description.rcWork.right,
                         description.rcWork.bottom};
  } else {
    // The whole screen, taskbar included, stands in for the work area.
    primary.work_area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  // On failure `dpi` keeps its default of standard_dpi.
  if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x != 0) {
    primary.dpi = dpi_x;
  }
  return primary;
}

}  // namespace bramil::host::win32
