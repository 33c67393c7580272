// Where a window opens on a monitor: the size it asks for where that fits
// the monitor's work area (the monitor less its panels and task bars), else
// the largest inner size that fits, never below the window's minimum; and
// centred in the work area, with its frame's top-left corner, where the
// title bar is, kept on it when even the minimum does not fit. A window
// already shown (moved to a monitor of another scale, say) keeps its place
// as far as the work area lets it, under the same rule for its size.
#pragma once

#include <optional>

#include "host/application.hpp"

namespace bramil::host {

// In the units the platform places windows in: physical pixels on Windows,
// GTK's logical pixels on Linux.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What the window manager or the system draws around the inner area.
struct FrameExtents {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct WindowPlacement {
  // The frame's top-left corner.
  int x = 0;
  int y = 0;
  LogicalSize inner;  // in the work area's units, despite the type's name
};

// `scale` turns the description's logical sizes into the work area's units
// (the monitor's DPI over 96 on Windows, 1 where the toolkit scales).
WindowPlacement fit_in_work_area(ScreenArea work_area, FrameExtents frame, double scale,
                                 LogicalSize inner, LogicalSize minimum);

// `window` is the frame's rectangle as it stands (or as the system would
// have it), `minimum` the inner minimum, both in the work area's units: its
// inner area shrunk where the work area needs, and the frame moved no
// further than needed to lie on it.
WindowPlacement keep_in_work_area(ScreenArea work_area, FrameExtents frame, ScreenArea window,
                                  LogicalSize minimum);

// What a page asks of a window it opens (window.open's features), in CSS
// pixels, each maybe absent: the inner size, as browsers read `width` and
// `height`, and the frame's top-left corner on the screen (`left`, `top`).
struct PageWindowFeatures {
  std::optional<int> left;
  std::optional<int> top;
  std::optional<int> width;
  std::optional<int> height;
};

// As small as browsers let a page's popup be: a page that asks for a small
// window (a picker, a sign-in) gets it, where the application's own minimum
// would blow it up past what the page laid out.
inline constexpr LogicalSize smallest_page_window{100, 100};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

struct PageWindowFrame {
  // The frame's top-left corner; none where the system places the window.
  std::optional<ScreenPoint> position;
  LogicalSize inner;
  // The least the user may shrink it to: the application's minimum, or the
  // size the page asked for where that is smaller.
  LogicalSize minimum;
};

// A page's new window: what it asked for, at least `smallest_page_window`,
// kept on `work_area` by the rule above; what it did not ask for is the
// opener's (its inner size, the place of its frame on an axis where only the
// other was asked), and with no place asked at all the system places it.
// `opener` is the opener's frame rectangle, `frame` what a window's frame
// adds, both in the work area's units; `scale` turns CSS and logical pixels
// (the features, the application's `minimum`) into those units.
PageWindowFrame page_window_frame(const PageWindowFeatures& asked, double scale, ScreenArea opener,
                                  FrameExtents frame, LogicalSize minimum, ScreenArea work_area);

}  // namespace bramil::host
