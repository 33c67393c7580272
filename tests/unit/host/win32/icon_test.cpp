// The default window icon: the pixel conversion on fixture data, then real
// icons loaded from this test program's own resources.
#include "host/win32/icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace bramil::host::win32 {
namespace {

// Fixture icons compiled into this program (see make_icons.py).
constexpr int alpha_icon = 101;
// Its colour data has zero alpha throughout and its mask is set on the top half.
constexpr int masked_icon = 102;
// No resource has this number, so that looking it up fails.
constexpr int missing_icon = 999;
// Width and height of the fixture icons, in pixels.
constexpr std::uint32_t side = 32;

using Pixel = std::array<std::uint8_t, 4>;

// Rows run from the top, four bytes to a pixel: at width 32, (1, 2) starts at byte (2 * 32 + 1) *
// 4 = 260. The position is not checked, so callers compare the icon's size first.
Pixel pixel_at(const WindowIcon& icon, std::uint32_t x, std::uint32_t y) {
  const auto* at = &icon.rgba[(std::size_t{y} * icon.width + x) * 4];
  return {at[0], at[1], at[2], at[3]};
}

// The colour every fixture icon has at (x, y), straight RGB.
Pixel fixture_colour(std::uint32_t x, std::uint32_t y, std::uint8_t alpha) {
  // With x and y up to 31 the products end at 248 and fit a byte. Each position has a colour of
  // its own, so swapped axes, flipped rows or exchanged channels show up as a mismatch.
  return {static_cast<std::uint8_t>(8 * x), static_cast<std::uint8_t>(8 * y), 0x40, alpha};
}

// Sizes below one, zero included, are replaced; from 1 upwards the value is kept as it is.
TEST(DefaultWindowIcon, system_icon_side_below_one_counts_as_32) {
  EXPECT_EQ(icon_side(0), 32);
  EXPECT_EQ(icon_side(-4), 32);
  EXPECT_EQ(icon_side(1), 1);
  EXPECT_EQ(icon_side(48), 48);
}

TEST(DefaultWindowIcon, colour_with_alpha_keeps_its_alpha_and_ignores_the_mask) {
  // Two pixels, BGRA: half-transparent red, opaque green; the mask would
  // make both transparent.
  const std::vector<std::uint8_t> colour = {0x00, 0x00, 0xff, 0x80, 0x00, 0xff, 0x00, 0xff};
  // Set for both pixels, so the expected 0x80 and 0xff can only come from the colour data.
  const std::vector<std::uint8_t> mask = {0xff, 0xff, 0xff, 0x00, 0xff, 0xff, 0xff, 0x00};
  auto rgba = straight_rgba(colour, mask, 2, 1);
  ASSERT_TRUE(rgba);
  EXPECT_EQ(*rgba, (std::vector<std::uint8_t>{0xff, 0x00, 0x00, 0x80, 0x00, 0xff, 0x00, 0xff}));
}

// With the alpha byte zero in all pixels, the alpha can't be meant as transparency, or the whole
// icon would vanish. A pixel the mask hides still keeps its colour: 0x60, 0x50, 0x40 with alpha 0.
TEST(DefaultWindowIcon, colour_without_alpha_takes_transparency_from_the_mask) {
  // Clear (black) mask pixels are opaque, set (white) ones transparent.
  const std::vector<std::uint8_t> colour = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x00};
  const std::vector<std::uint8_t> mask = {0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00};
  auto rgba = straight_rgba(colour, mask, 2, 1);
  ASSERT_TRUE(rgba);
  EXPECT_EQ(*rgba, (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0xff, 0x60, 0x50, 0x40, 0x00}));
}

TEST(DefaultWindowIcon, short_pixel_rows_give_nothing) {
  // Two pixels by one need 8 bytes; this is one short.
  const std::vector<std::uint8_t> colour(7, 0x00);
  EXPECT_FALSE(straight_rgba(colour, {}, 2, 1));
  const std::vector<std::uint8_t> whole_colour(8, 0x00);
  // The colour is now long enough but has no alpha, so the mask is needed, and its 4 bytes cover
  // one pixel of the two.
  const std::vector<std::uint8_t> short_mask(4, 0x00);
  EXPECT_FALSE(straight_rgba(whole_colour, short_mask, 2, 1));
}

TEST(DefaultWindowIcon, icon_with_real_alpha_is_read_straight_and_top_down) {
  auto icon = read_icon_resource(GetModuleHandleW(nullptr), alpha_icon, 32, 32);
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->width, side);
  ASSERT_EQ(icon->height, side);
  ASSERT_EQ(icon->rgba.size(), std::size_t{side} * side * 4);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      // The right half shows that colours are not premultiplied: at x = 16 red must stay 128,
      // where premultiplying by 0x80 would give 64. Green growing with y shows that the top row
      // comes first.
      std::uint8_t alpha = x < side / 2 ? 0xff : 0x80;
      ASSERT_EQ(pixel_at(*icon, x, y), fixture_colour(x, y, alpha)) << x << "," << y;
    }
  }
}

TEST(DefaultWindowIcon, icon_with_zero_alpha_takes_its_transparency_from_the_mask) {
  auto icon = read_icon_resource(GetModuleHandleW(nullptr), masked_icon, 32, 32);
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->width, side);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      Pixel pixel = pixel_at(*icon, x, y);
      // The mask is set on the top half: transparent there, opaque below.
      ASSERT_EQ(pixel[3], y < side / 2 ? 0x00 : 0xff) << x << "," << y;
      // Only opaque pixels are compared by colour; for the hidden ones the alpha alone counts.
      if (y >= side / 2) {
        ASSERT_EQ(pixel, fixture_colour(x, y, 0xff)) << x << "," << y;
      }
    }
  }
}

TEST(DefaultWindowIcon, system_size_of_zero_reads_the_icon_at_32_pixels) {
  // A size of 0 must not reach the caller as an empty icon; it follows the same rule as icon_side.
  auto icon = read_icon_resource(GetModuleHandleW(nullptr), alpha_icon, 0, 0);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32U);
  EXPECT_EQ(icon->height, 32U);
}

// An unknown number, a null module and a null icon handle all end in an empty result, which a
// caller has to check before using the icon.
TEST(DefaultWindowIcon, missing_resource_or_module_gives_no_icon) {
  EXPECT_FALSE(read_icon_resource(GetModuleHandleW(nullptr), missing_icon, 32, 32));
  EXPECT_FALSE(read_icon_resource(nullptr, alpha_icon, 32, 32));
  EXPECT_FALSE(read_icon(nullptr));
}

// Goes from pixels to a system icon and back. The half-transparent right side makes this strict: a
// change of alpha form or row order in one direction only would alter the bytes.
TEST(DefaultWindowIcon, icon_made_for_a_window_holds_the_same_pixels) {
  auto original = read_icon_resource(GetModuleHandleW(nullptr), alpha_icon, 32, 32);
  ASSERT_TRUE(original);
  OwnedIcon made = make_icon(*original);
  ASSERT_NE(made.get(), nullptr);
  auto read_back = read_icon(made.get());
  ASSERT_TRUE(read_back);
  EXPECT_EQ(read_back->width, original->width);
  EXPECT_EQ(read_back->height, original->height);
  EXPECT_EQ(read_back->rgba, original->rgba);
}

TEST(DefaultWindowIcon, no_icon_is_made_from_short_pixels) {
  // 2 x 2 pixels need 16 bytes, so 15 are refused before they could be read past their end.
  EXPECT_EQ(make_icon(WindowIcon{2, 2, std::vector<std::uint8_t>(15)}).get(), nullptr);
  // An icon with nothing filled in is refused in the same way, with a null handle.
  EXPECT_EQ(make_icon(WindowIcon{}).get(), nullptr);
}

}  // namespace
}  // namespace bramil::host::win32
