// The default window icon, decoded from the embedded mascot image.
#include <gtest/gtest.h>

#include "contenu_embarque.hpp"
#include "host/application.hpp"

namespace bramil::host {
namespace {

std::optional<WindowIcon> icon_from(std::string_view path) {
  auto table = contenu_embarque::table();
  return load_default_window_icon({table, path, 32512});
}

TEST(DefaultWindowIcon, is_the_mascot_in_straight_rgba_rows_top_to_bottom) {
  auto icon = icon_from("/bramil.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256U);
  EXPECT_EQ(icon->height, 256U);
  ASSERT_EQ(icon->rgba.size(), 256U * 256U * 4U);
  auto pixel = [&](std::size_t x, std::size_t y) {
    const auto* at = &icon->rgba[(y * 256 + x) * 4];
    return std::array<std::uint8_t, 4>{at[0], at[1], at[2], at[3]};
  };
  // The tile's corners outside its rounding are fully transparent; its
  // middle is opaque.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(255, 255)[3], 0);
  EXPECT_EQ(pixel(128, 128)[3], 255);
  // Straight alpha: a half-transparent rim pixel keeps colour channels that
  // a premultiplied image could not have.
  bool straight = false;
  for (std::size_t offset = 0; offset < icon->rgba.size(); offset += 4) {
    const auto* at = &icon->rgba[offset];
    if (at[3] > 0 && at[3] < 200 && std::max({at[0], at[1], at[2]}) > at[3]) {
      straight = true;
      break;
    }
  }
  EXPECT_TRUE(straight);
}

TEST(DefaultWindowIcon, is_nothing_when_the_image_is_missing_or_not_an_image) {
  EXPECT_FALSE(icon_from("/absent.png"));
  EXPECT_FALSE(icon_from("/chargement.css"));
}

}  // namespace
}  // namespace bramil::host
