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

struct PrimaryMonitor {
  PixelRect work_area;
  UINT dpi = standard_dpi;
};

PrimaryMonitor primary_monitor();

}  // namespace bramil::host::win32
