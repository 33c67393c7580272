// Window sizes and placement: the arithmetic, then the frame as Win32 itself
// reports it.
#include "host/win32/geometry.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace bramil::host::win32 {
namespace {

struct ScaleCase {
  unsigned dpi;
  PixelSize inner;
  PixelSize minimum;
};

TEST(WindowGeometry, inner_and_minimum_sizes_follow_the_scale_factor) {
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
  EXPECT_EQ(to_physical({1, 3}, 144), (PixelSize{2, 5}));  // 1.5 and 4.5 round up
  EXPECT_EQ(to_physical({1, 1}, 110), (PixelSize{1, 1}));  // 1.15 rounds down
}

TEST(WindowGeometry, outer_size_adds_the_frame_on_every_side) {
  EXPECT_EQ(outer_size({570, 780}, {12, 45, 12, 12}), (PixelSize{594, 837}));
}

struct CentringCase {
  const char* name;
  PixelSize outer;
  PixelRect area;
  PixelRect placed;
};

TEST(WindowGeometry, window_is_centred_in_the_work_area) {
  const CentringCase cases[] = {
      {"full hd", {1116, 859}, {0, 0, 1920, 1040}, {402, 90, 1518, 949}},
      {"taskbar on top", {1116, 859}, {0, 40, 1920, 1080}, {402, 130, 1518, 989}},
      {"primary not at the origin", {100, 100}, {-1280, 0, 0, 1024}, {-690, 462, -590, 562}},
      {"odd leftover", {101, 100}, {0, 0, 200, 201}, {49, 50, 150, 150}},
      {"larger than the area", {1674, 1290}, {0, 0, 1366, 728}, {0, 0, 1674, 1290}},
      {"wider only", {2000, 500}, {10, 20, 1930, 1060}, {10, 290, 2010, 790}},
  };
  for (const auto& centring : cases) {
    SCOPED_TRACE(centring.name);
    EXPECT_EQ(centred_in(centring.outer, centring.area), centring.placed);
  }
}

// The window style the host uses; the frame thickness comes from Win32.
constexpr DWORD host_style = WS_OVERLAPPEDWINDOW;

FrameThickness real_frame(UINT dpi) {
  RECT adjusted{};
  EXPECT_TRUE(AdjustWindowRectExForDpi(&adjusted, host_style, FALSE, 0, dpi));
  return frame_around_empty({adjusted.left, adjusted.top, adjusted.right, adjusted.bottom});
}

TEST(WindowGeometry, frame_from_win32_is_counted_as_positive_thicknesses) {
  for (UINT dpi : {96U, 144U}) {
    auto frame = real_frame(dpi);
    EXPECT_GT(frame.top, frame.bottom) << "the caption is part of the top";
    EXPECT_GE(frame.left, 0);
    EXPECT_GE(frame.right, 0);
    EXPECT_GE(frame.bottom, 0);
  }
}

TEST(WindowGeometry, a_real_window_of_the_outer_size_has_the_wanted_inner_area) {
  auto outer = outer_size(to_physical({380, 520}, standard_dpi), real_frame(standard_dpi));
  HWND window = CreateWindowExW(0, L"STATIC", L"geometry", host_style, 0, 0, outer.width,
                                outer.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  RECT inner{};
  GetClientRect(window, &inner);
  DestroyWindow(window);
  EXPECT_EQ(inner.right - inner.left, 380);
  EXPECT_EQ(inner.bottom - inner.top, 520);
}

}  // namespace
}  // namespace bramil::host::win32
