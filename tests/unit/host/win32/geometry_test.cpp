// Window sizes in physical pixels, then the host's own placement with the
// frame Win32 gives its window style; the fitting rule itself is the host's
// one for every engine, tested with it.
#include "host/win32/geometry.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "host/win32/placement.hpp"

namespace bramil::host::win32 {
namespace {

// One DPI with the physical sizes expected there for the logical sizes 1100 x 820 (inner) and 380
// x 520 (minimum).
struct ScaleCase {
  unsigned dpi;
  PixelSize inner;
  PixelSize minimum;
};

TEST(WindowGeometry, inner_and_minimum_sizes_follow_the_scale_factor) {
  // The factor is dpi / 96, so 168 gives 1.75 and 820 becomes 1435. These products are all whole
  // numbers; what happens to fractions is left to the rounding test below.
  const ScaleCase cases[] = {
      {96, {1100, 820}, {380, 520}},     // 1
      {120, {1375, 1025}, {475, 650}},   // 1.25
      {144, {1650, 1230}, {570, 780}},   // 1.5
      {192, {2200, 1640}, {760, 1040}},  // 2
      {168, {1925, 1435}, {665, 910}},   // 1.75
  };
  for (const auto& scale : cases) {
    SCOPED_TRACE(scale.dpi);
    EXPECT_EQ(to_physical({1100, 820}, scale.dpi), scale.inner);
    EXPECT_EQ(to_physical({380, 520}, scale.dpi), scale.minimum);
  }
}

TEST(WindowGeometry, scaling_rounds_to_the_nearest_pixel) {
  // A half goes up and not to the even neighbour, which would turn 4.5 into 4.
  EXPECT_EQ(to_physical({1, 3}, 144), (PixelSize{2, 5}));  // 1.5 and 4.5 round up
  EXPECT_EQ(to_physical({1, 1}, 110), (PixelSize{1, 1}));  // 1.15 rounds down
}

TEST(WindowGeometry, outer_size_adds_the_frame_on_every_side) {
  // The frame is given as left, top, right, bottom: 570 + 12 + 12 = 594 and 780 + 45 + 12 = 837.
  EXPECT_EQ(outer_size({570, 780}, {12, 45, 12, 12}), (PixelSize{594, 837}));
}

// The placement tests below add and subtract these four values as sizes. An edge counted as a
// negative offset, as the left and top of a rectangle grown outwards from the origin are, would
// make the window too small.
TEST(WindowGeometry, frame_of_the_host_window_is_counted_as_positive_thicknesses) {
  for (UINT dpi : {96U, 144U}) {
    SCOPED_TRACE(dpi);
    auto frame = frame_at(dpi);
    EXPECT_GT(frame.top, frame.bottom) << "the caption is part of the top";
    EXPECT_GT(frame.left, 0);
    EXPECT_GT(frame.right, 0);
    EXPECT_GT(frame.bottom, 0);
  }
  // The frame has to be asked for at the DPI in question: one measured at 96 would leave too
  // little height for the caption at 144.
  EXPECT_GT(frame_at(144).top, frame_at(96).top);
}

// The area is given by its edges and not by its size: {0, 40, 1366, 768} is 728 pixels high, below
// a taskbar of 40.
struct WorkAreaCase {
  const char* name;
  UINT dpi;
  PixelRect area;
};

// The host's own placement, with the frame Win32 gives its window style:
// the whole window inside the work area, the inner area as large as fits
// and never below the minimum, centred where there is room.
TEST(WindowGeometry, host_window_lies_in_the_work_area_with_the_largest_inner_area_that_fits) {
  const LogicalSize inner{1100, 820};
  const LogicalSize minimum{380, 520};
  const WorkAreaCase cases[] = {
      {"150 % on a large screen", 144, {0, 0, 2560, 1440}},
      {"150 % on full hd", 144, {0, 0, 1920, 1080}},
      {"150 % on full hd, taskbar below", 144, {0, 0, 1920, 1032}},
      {"100 % on 1366 x 768, taskbar below", 96, {0, 0, 1366, 728}},
      {"100 % on 1366 x 768, taskbar on top", 96, {0, 40, 1366, 768}},
      {"125 % on 1280 x 800, taskbar on the left", 120, {62, 0, 1280, 800}},
  };
  for (const auto& placement : cases) {
    SCOPED_TRACE(placement.name);
    // Taken from Windows at run time, since its thickness depends on the system; the expected
    // sizes are therefore worked out from it instead of being written down.
    auto frame = frame_at(placement.dpi);
    auto wanted = to_physical(inner, placement.dpi);
    auto least = to_physical(minimum, placement.dpi);
    // What the work area leaves for the inner area once the frame is taken off.
    auto room = PixelSize{placement.area.width() - frame.left - frame.right,
                          placement.area.height() - frame.top - frame.bottom};
    auto window = window_in_work_area(inner, minimum, placement.dpi, placement.area);
    PixelSize got{window.width() - frame.left - frame.right,
                  window.height() - frame.top - frame.bottom};
    // Width and height are limited separately. On 1366 x 768 with the taskbar below, the height is
    // cut to 728 less the frame, while the width stays at 1100.
    EXPECT_EQ(
        got, (PixelSize{std::min(wanted.width, room.width), std::min(wanted.height, room.height)}));
    EXPECT_GE(got.width, least.width);
    EXPECT_GE(got.height, least.height);
    EXPECT_GE(window.left, placement.area.left);
    EXPECT_GE(window.top, placement.area.top);
    EXPECT_LE(window.right, placement.area.right);
    EXPECT_LE(window.bottom, placement.area.bottom);
    // The margins on both sides may differ by one pixel, because an odd remainder cannot be halved
    // evenly. Where the size was cut to the room there is, both margins are 0.
    EXPECT_LE(std::abs((window.left - placement.area.left) - (placement.area.right - window.right)),
              1);
    EXPECT_LE(std::abs((window.top - placement.area.top) - (placement.area.bottom - window.bottom)),
              1);
  }
}

TEST(WindowGeometry, at_150_percent_on_a_large_screen_the_inner_area_is_1650_by_1230) {
  auto frame = frame_at(144);
  auto window = window_in_work_area({1100, 820}, {380, 520}, 144, {0, 0, 2560, 1440});
  EXPECT_EQ(window.width(), 1650 + frame.left + frame.right);
  EXPECT_EQ(window.height(), 1230 + frame.top + frame.bottom);
}

// At 192 DPI the minimum is 760 x 1040, but the area is only 728 high. The minimum wins over the
// work area, and the window runs over the bottom edge so that its title bar can still be reached.
TEST(WindowGeometry, where_even_the_minimum_does_not_fit_the_title_bar_stays_on_screen) {
  const PixelRect area{0, 40, 1024, 768};
  auto window = window_in_work_area({1100, 820}, {380, 520}, 192, area);
  auto frame = frame_at(192);
  EXPECT_EQ(window.height() - frame.top - frame.bottom, 1040);
  EXPECT_EQ(window.top, area.top);
  EXPECT_GE(window.left, area.left);
}

// Both rectangles are given by their edges; the suggested one is the whole window, frame included.
struct DpiChangeCase {
  const char* name;
  UINT dpi;
  PixelRect suggested;
  PixelRect area;
};

// After a change of DPI, the rectangle Windows suggests is fitted to the
// monitor's work area with the frame of the new DPI: kept as it is where it
// fits, and never over the work area's edges where the minimum fits.
TEST(WindowGeometry, after_a_dpi_change_the_suggested_window_is_fitted_to_the_work_area) {
  const LogicalSize minimum{380, 520};
  // The first suggestion, 1934 x 1094, is larger than its area and has to shrink. The second is
  // 1025 high and would fit into 1032, but ends at 1225; the third is 1200 wide and ends at 4200,
  // past 3840.
  const DpiChangeCase cases[] = {
      {"suggested larger than full hd at 150 %", 144, {-7, -7, 1927, 1087}, {0, 0, 1920, 1080}},
      {"suggested past the taskbar at 125 %", 120, {300, 200, 1675, 1225}, {0, 0, 1920, 1032}},
      {"on a second monitor, past its right edge",
       96,
       {3000, 100, 4200, 1000},
       {1920, 0, 3840, 1040}},
  };
  for (const auto& change : cases) {
    SCOPED_TRACE(change.name);
    auto window =
        window_in_work_area_after_dpi_change(change.suggested, minimum, change.dpi, change.area);
    EXPECT_GE(window.left, change.area.left);
    EXPECT_GE(window.top, change.area.top);
    EXPECT_LE(window.right, change.area.right);
    EXPECT_LE(window.bottom, change.area.bottom);
    // Fitting may shrink or move the suggested window but not enlarge it.
    EXPECT_LE(window.width(), change.suggested.width());
    EXPECT_LE(window.height(), change.suggested.height());
  }
  // One that fits is left as Windows suggests it.
  const PixelRect fits{200, 100, 1400, 1000};
  // 1200 x 900 lies wholly inside 1920 x 1032 and leaves more than the minimum of 570 x 780 inside
  // its frame, so neither rule has a reason to change it.
  EXPECT_EQ(window_in_work_area_after_dpi_change(fits, minimum, 144, {0, 0, 1920, 1032}), fits);
}

// The minimum is 780 high at 144 DPI and the monitor only 600. The suggested top of 50 is given up
// for the monitor's own top edge, and the left of -20 is brought back to 0.
TEST(WindowGeometry, after_a_dpi_change_to_a_monitor_below_the_minimum_the_title_bar_stays_on_it) {
  const PixelRect area{0, 0, 800, 600};
  auto window = window_in_work_area_after_dpi_change({-20, 50, 900, 1200}, {380, 520}, 144, area);
  auto frame = frame_at(144);
  EXPECT_EQ(window.height() - frame.top - frame.bottom, 780);
  EXPECT_EQ(window.top, area.top);
  EXPECT_EQ(window.left, area.left);
}

TEST(WindowGeometry, a_real_host_window_placed_on_the_primary_monitor_has_the_wanted_inner_area) {
  auto primary = primary_monitor();
  ASSERT_GT(primary.work_area.width(), 0);
  // The same size serves as wanted size and as minimum, so the inner area comes out as 380 x 520
  // scaled however small the primary monitor is.
  auto placed = window_in_work_area({380, 520}, {380, 520}, primary.dpi, primary.work_area);
  // STATIC is a class Windows registers itself, so a window with the host's styles can be made
  // without a window procedure of its own.
  HWND window = CreateWindowExW(window_ex_style, L"STATIC", L"geometry", window_style, placed.left,
                                placed.top, placed.width(), placed.height(), nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  RECT inner{};
  GetClientRect(window, &inner);
  RECT outer{};
  GetWindowRect(window, &outer);
  DestroyWindow(window);
  // Holds the computed frame to the one Windows really draws: if the two differed, the client area
  // would miss the wanted size although the outer rectangle matched.
  EXPECT_EQ((PixelSize{inner.right - inner.left, inner.bottom - inner.top}),
            to_physical({380, 520}, primary.dpi));
  EXPECT_EQ((PixelRect{outer.left, outer.top, outer.right, outer.bottom}), placed);
}

}  // namespace
}  // namespace bramil::host::win32
