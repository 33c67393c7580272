/*
 * Holds the window placement rules to tables of worked numbers, without making a window. Each row
 * passes a work area, a frame and sizes to one of three functions: fit_in_work_area for a new main
 * window, keep_in_work_area for one already shown, and page_window_frame for one a page opens. In
 * the results the position is the outer corner of the frame, while the size is the inner area
 * without it. Where the work area can't hold the minimum, the minimum wins and the window starts
 * at the area's top-left corner. A sweep over many heights backs up the fixed rows.
 */
#include "host/window_fit.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace bramil::host {
namespace {

// The work area is x, y, width and height, not edges; the frame is left, top, right and bottom.
// The expected value is the frame's corner followed by the inner size.
struct Case {
  const char* what;
  ScreenArea work_area;
  FrameExtents frame;
  double scale;
  WindowPlacement expected;
};

// Both are in logical pixels and are multiplied by a row's scale: at 1.5 they become 1650 x 1230
// and 570 x 780.
constexpr LogicalSize main_window{1100, 820};
constexpr LogicalSize minimum{380, 520};

TEST(WindowFit, places_the_main_window_in_the_work_areas_people_have) {
  // First row: the outer size is 1100 + 16 = 1116 by 820 + 39 = 859, so x = (1920 - 1116) / 2 =
  // 402 and y = 181 / 2, rounded down to 90. Third row: 1032 - 45 - 12 leaves 975 for the height,
  // y becomes 0, and the width still fits and is centred at 123.
  const Case cases[] = {
      {"fits: the size asked for, frame and all centred",
       {0, 0, 1920, 1040},
       {8, 31, 8, 8},
       1.0,
       {402, 90, {1100, 820}}},
      {"fits at 150 % on a 2560 x 1440 monitor: 1650 x 1230 as ever",
       {0, 0, 2560, 1392},
       {12, 45, 12, 12},
       1.5,
       {443, 52, {1650, 1230}}},
      {"1920 x 1080 at 150 %, task bar below: the height shrinks to what is left",
       {0, 0, 1920, 1032},
       {12, 45, 12, 12},
       1.5,
       {123, 0, {1650, 975}}},
      {"1366 x 768 at 100 % with a panel on top: only the height shrinks",
       {0, 27, 1366, 741},
       {1, 37, 1, 1},
       1.0,
       {132, 27, {1100, 703}}},
      {"no window manager on 1366 x 768: no frame to allow for",
       {0, 0, 1366, 768},
       {},
       1.0,
       {133, 0, {1100, 768}}},
      {"a second monitor's work area: its own origin",
       {1920, 200, 1280, 680},
       {},
       1.0,
       {2010, 200, {1100, 680}}},
      {"scale 2 on 2560 x 1440, in logical pixels: both axes fit the half",
       {0, 0, 1280, 720},
       {},
       1.0,
       {90, 0, {1100, 720}}},
      {"narrower than the window: the width shrinks too",
       {0, 0, 800, 600},
       {2, 20, 2, 2},
       1.0,
       {0, 0, {796, 578}}},
      {"smaller than the minimum: the minimum, title bar on the work area",
       {100, 50, 300, 400},
       {4, 30, 4, 4},
       1.0,
       {100, 50, {380, 520}}},
      {"the minimum scaled too: 570 x 780 at 150 %", {0, 0, 500, 700}, {}, 1.5, {0, 0, {570, 780}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto placement = fit_in_work_area(c.work_area, c.frame, c.scale, main_window, minimum);
    EXPECT_EQ(placement.x, c.expected.x);
    EXPECT_EQ(placement.y, c.expected.y);
    EXPECT_EQ(placement.inner.width, c.expected.inner.width);
    EXPECT_EQ(placement.inner.height, c.expected.inner.height);
  }
}

// Walks through heights between the rows above and checks the bounds only, not exact places.
TEST(WindowFit, frame_and_all_stay_inside_any_work_area_that_holds_the_minimum) {
  const FrameExtents frame{3, 33, 3, 3};
  for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
    // Stops where the scaled minimum and its frame no longer fit, since the window may overhang
    // below that: at scale 2 the limit is 1040 + 36 = 1076, at scale 1 it is 556. The odd step
    // gives both even and odd heights, and so both kinds of remainder when centring.
    for (int height = 1100; height >= 520 * scale + frame.top + frame.bottom; height -= 7) {
      SCOPED_TRACE(testing::Message() << "height " << height << " at scale " << scale);
      // The origin is not zero, so a placement that forgot to add it would fall outside. From
      // scale 1.25 on, the wanted width of 1375 is too large as well, and both axes shrink.
      const ScreenArea area{10, 20, 1366, height};
      auto placement = fit_in_work_area(area, frame, scale, main_window, minimum);
      EXPECT_GE(placement.x, area.x);
      EXPECT_GE(placement.y, area.y);
      // The right edge of the whole window: the position already includes the left part of the
      // frame, so both sides are added to the inner width.
      EXPECT_LE(placement.x + frame.left + placement.inner.width + frame.right,
                area.x + area.width);
      EXPECT_LE(placement.y + frame.top + placement.inner.height + frame.bottom,
                area.y + area.height);
    }
  }
}

// Here the window is the outer rectangle as it stands on the screen, while the expected size is
// the inner one: 1200 x 900 less a frame of 24 by 57 gives 1176 x 843.
struct KeptCase {
  const char* what;
  ScreenArea work_area;
  ScreenArea window;
  WindowPlacement expected;
};

TEST(WindowFit, keeps_a_window_already_shown_where_it_stands_as_far_as_the_work_area_lets_it) {
  const FrameExtents frame{12, 45, 12, 12};
  // Already scaled, because keep_in_work_area takes no scale; passing the logical 380 x 520 would
  // allow too small a window at 150 %.
  const LogicalSize least{570, 780};  // the minimum at 150 %
  // Size comes before place. In the third row 800 x 900 fits, so only the position changes: 1920 -
  // 800 = 1120 and 1032 - 900 = 132. In the last row the inner size is 576 x 743 and the area
  // leaves just 476 x 643, so the minimum of 570 x 780 holds and the window moves to the area's
  // corner.
  const KeptCase cases[] = {
      {"fits: where it stands, at its size",
       {0, 0, 1920, 1032},
       {100, 50, 1200, 900},
       {100, 50, {1176, 843}}},
      {"scaled past a 1920 x 1080 work area: each side shrinks to it, frame and all",
       {0, 0, 1920, 1080},
       {-7, -7, 1934, 1094},
       {0, 0, {1896, 1023}}},
      {"past the right and bottom edges, small enough: moved back onto the work area",
       {0, 0, 1920, 1032},
       {1500, 400, 800, 900},
       {1120, 132, {776, 843}}},
      {"above and left of the work area: moved no further than its edges",
       {0, 40, 1920, 1032},
       {-300, -20, 800, 900},
       {0, 40, {776, 843}}},
      {"a second monitor's work area: kept on that one",
       {1920, 0, 2560, 1400},
       {1800, 100, 1000, 900},
       {1920, 100, {976, 843}}},
      {"smaller than the minimum: the minimum, its title bar at the top-left of the work area",
       {1366, 0, 500, 700},
       {1500, 100, 600, 800},
       {1366, 0, {570, 780}}},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto placement = keep_in_work_area(c.work_area, frame, c.window, least);
    EXPECT_EQ(placement.x, c.expected.x);
    EXPECT_EQ(placement.y, c.expected.y);
    EXPECT_EQ(placement.inner.width, c.expected.inner.width);
    EXPECT_EQ(placement.inner.height, c.expected.inner.height);
  }
}

// What is asked comes as left, top, width and height in CSS pixels, any of which may be absent. An
// empty position leaves the placing to the system. The last field is the minimum the new window
// gets, which can be below the application's own.
struct PageCase {
  const char* what;
  PageWindowFeatures asked;
  double scale;
  ScreenArea work_area;
  FrameExtents frame;
  std::optional<ScreenPoint> position;
  LogicalSize inner;
  LogicalSize minimum;
};

TEST(WindowFit, gives_a_page_s_new_window_the_size_and_place_it_asks_for_kept_on_the_work_area) {
  const ScreenArea full_hd{0, 0, 1920, 1040};
  // Its four values all differ, so a row that falls back on the opener shows which one was taken:
  // a left of 30 alone gives (30, 100).
  const ScreenArea opener{400, 100, 1100, 820};
  // A size below the application's minimum is granted and lowers the new window's minimum with it,
  // down to a floor of 100 by 100: 200 x 150 stays, 10 x 0 becomes 100 x 100. Positions are pulled
  // back after the size is settled: 3000, 2000 with 420 x 560 ends at 1920 - 420 = 1500 and 1040 -
  // 560 = 480. In the last row INT_MAX times 2 does not fit an int, so the scaling has to be
  // limited before it is converted.
  const PageCase cases[] = {
      {"nothing asked: the opener's size, placed by the system",
       {},
       1.0,
       full_hd,
       {},
       std::nullopt,
       {1100, 820},
       {380, 520}},
      {"size and place: as asked",
       {100, 80, 420, 560},
       1.0,
       full_hd,
       {},
       ScreenPoint{100, 80},
       {420, 560},
       {380, 520}},
      {"a size alone: that size, placed by the system",
       {std::nullopt, std::nullopt, 420, 560},
       1.0,
       full_hd,
       {},
       std::nullopt,
       {420, 560},
       {380, 520}},
      {"a width alone: the opener's height",
       {std::nullopt, std::nullopt, 600, std::nullopt},
       1.0,
       full_hd,
       {},
       std::nullopt,
       {600, 820},
       {380, 520}},
      {"a place alone: the opener's size there",
       {100, 80, std::nullopt, std::nullopt},
       1.0,
       full_hd,
       {},
       ScreenPoint{100, 80},
       {1100, 820},
       {380, 520}},
      {"a left alone: the opener's top",
       {30, std::nullopt, 420, 560},
       1.0,
       full_hd,
       {},
       ScreenPoint{30, 100},
       {420, 560},
       {380, 520}},
      {"smaller than the application's minimum: as asked, and no smaller after",
       {100, 80, 200, 150},
       1.0,
       full_hd,
       {},
       ScreenPoint{100, 80},
       {200, 150},
       {200, 150}},
      {"tinier than any popup: the smallest a browser gives",
       {100, 80, 10, 0},
       1.0,
       full_hd,
       {},
       ScreenPoint{100, 80},
       {100, 100},
       {100, 100}},
      {"larger than the screen: the work area, from its corner",
       {50, 50, 5000, 4000},
       1.0,
       full_hd,
       {},
       ScreenPoint{0, 0},
       {1920, 1040},
       {380, 520}},
      {"larger than the screen, placed by the system: the size shrinks all the same",
       {std::nullopt, std::nullopt, 5000, 4000},
       1.0,
       full_hd,
       {},
       std::nullopt,
       {1920, 1040},
       {380, 520}},
      {"past the right and bottom edges: moved back onto the work area",
       {3000, 2000, 420, 560},
       1.0,
       full_hd,
       {},
       ScreenPoint{1500, 480},
       {420, 560},
       {380, 520}},
      {"above and left of the work area under a panel: moved to its edges",
       {-200, 0, 420, 560},
       1.0,
       {0, 27, 1920, 1013},
       {},
       ScreenPoint{0, 27},
       {420, 560},
       {380, 520}},
      {"a frame: the inner size asked, the frame's corner where asked",
       {100, 80, 420, 560},
       1.0,
       full_hd,
       {8, 31, 8, 8},
       ScreenPoint{100, 80},
       {420, 560},
       {380, 520}},
      {"a frame, larger than the screen: frame and all on the work area",
       {100, 80, 5000, 4000},
       1.0,
       full_hd,
       {8, 31, 8, 8},
       ScreenPoint{0, 0},
       {1904, 1001},
       {380, 520}},
      {"at 150 %: CSS pixels and the minimum scaled",
       {100, 80, 420, 560},
       1.5,
       {0, 0, 2560, 1392},
       {},
       ScreenPoint{150, 120},
       {630, 840},
       {570, 780}},
      {"a second monitor's work area: kept on that one",
       {2000, 100, 420, 560},
       1.0,
       {1920, 0, 1280, 1024},
       {},
       ScreenPoint{2000, 100},
       {420, 560},
       {380, 520}},
      {"figures no screen holds: no overflow, kept on the work area",
       {INT_MAX, INT_MIN, INT_MAX, INT_MAX},
       2.0,
       full_hd,
       {},
       ScreenPoint{0, 0},
       {1920, 1040},
       {760, 1040}},
  };
  // The opener and the application's minimum are the same for all rows; scale, frame and work area
  // change with the row.
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = page_window_frame(c.asked, c.scale, opener, c.frame, minimum, c.work_area);
    // Has to stop the test on a mismatch, because the position is dereferenced next and may be
    // empty.
    ASSERT_EQ(made.position.has_value(), c.position.has_value());
    if (c.position) {
      EXPECT_EQ(made.position->x, c.position->x);
      EXPECT_EQ(made.position->y, c.position->y);
    }
    // Compared even when the system places the window, as the size is limited to the work area in
    // that case too.
    EXPECT_EQ(made.inner.width, c.inner.width);
    EXPECT_EQ(made.inner.height, c.inner.height);
    EXPECT_EQ(made.minimum.width, c.minimum.width);
    EXPECT_EQ(made.minimum.height, c.minimum.height);
  }
}

}  // namespace
}  // namespace bramil::host
