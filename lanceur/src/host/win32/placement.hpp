// Where and how large the main window opens: the host's window style, the
// frame Win32 gives it at a DPI, and the primary monitor's work area (the
// screen minus the taskbar and docked bars).
#pragma once

#include <windows.h>

#include "host/application.hpp"
#include "host/win32/geometry.hpp"

namespace bramil::host::win32 {

inline constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
inline constexpr DWORD window_ex_style = 0;

// The frame of a window of the host's style at `dpi`.
FrameExtents frame_at(UINT dpi);

// The window rectangle for an inner area of `inner` logical pixels, at
// least `minimum`, at `dpi`, centred in `work_area` and shrunk to fit it.
PixelRect window_in_work_area(LogicalSize inner, LogicalSize minimum, UINT dpi,
                              PixelRect work_area);

// The window rectangle after a change of DPI: the one Windows suggests,
// fitted to `work_area` (the monitor it lies on), the inner area at least
// `minimum` logical pixels at the new `dpi`.
PixelRect window_in_work_area_after_dpi_change(PixelRect suggested, LogicalSize minimum, UINT dpi,
                                               PixelRect work_area);

// A page's new window, fitted to what its page asked for in CSS pixels,
// scaled from 96 DPI to `dpi` as the engine scales the page, on `work_area`,
// what the page left out its opener's (`opener`, its frame): its rectangle,
// whether it moves (only where the page asked for a place), and its inner
// minimum in logical pixels.
struct PageWindowPlacement {
  PixelRect window;
  bool moved = false;
  LogicalSize minimum;
};

PageWindowPlacement page_window_in_work_area(const PageWindowFeatures& asked, PixelRect opener,
                                             LogicalSize minimum, UINT dpi, PixelRect work_area);

// The work area of the monitor that holds the most of `window`.
PixelRect work_area_under(PixelRect window);

struct PrimaryMonitor {
  PixelRect work_area;
  UINT dpi = standard_dpi;
};

PrimaryMonitor primary_monitor();

}  // namespace bramil::host::win32
