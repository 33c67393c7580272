/*
 * Checks how next_zoom_level moves along the ladder in steps, first by feeding results back in
 * until the far end is reached, then by single calls from levels beyond, between and almost on the
 * steps. The walks compare exactly, so a result must be the very double in the ladder.
 */
#include "host/zoom_steps.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace bramil::host {
namespace {

const std::vector<double> steps{0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

TEST(ZoomSteps, walk_every_level_from_25_to_500_percent_and_back) {
  std::vector<double> up{0.25};
  // The size limit ends the walk if a call stops advancing, so a stuck level fails the comparison
  // and does not loop forever.
  while (up.back() < 5.0 && up.size() < 40) {
    up.push_back(next_zoom_level(up.back(), ZoomStep::in));
  }
  EXPECT_EQ(up, steps);
  std::vector<double> down{5.0};
  while (down.back() > 0.25 && down.size() < 40) {
    down.push_back(next_zoom_level(down.back(), ZoomStep::out));
  }
  EXPECT_EQ(down, std::vector<double>(steps.rbegin(), steps.rend()));
}

TEST(ZoomSteps, hold_at_the_ends_and_land_on_a_step_from_between_two) {
  struct Case {
    double level;
    ZoomStep step;
    double expected;
  };
  // 0.9999999 counts as 1.0, so out gives 0.9, while 1.2 lies between steps and out gives its
  // lower neighbour, 1.1.
  const Case cases[] = {
      {5.0, ZoomStep::in, 5.0},
      {0.25, ZoomStep::out, 0.25},
      {9.0, ZoomStep::in, 5.0},
      {0.1, ZoomStep::out, 0.25},
      {1.2, ZoomStep::in, 1.25},
      {1.2, ZoomStep::out, 1.1},
      {1.0000001, ZoomStep::in, 1.1},
      {0.9999999, ZoomStep::out, 0.9},
      {0.1, ZoomStep::in, 0.25},
      // A level the engine hands back a hair off a step counts as that step.
      {1.0999999, ZoomStep::in, 1.25},
      {1.1000001, ZoomStep::out, 1.0},
      {0.2500001, ZoomStep::out, 0.25},
      {4.9999999, ZoomStep::in, 5.0},
      // Halfway between two steps is no step.
      {1.05, ZoomStep::in, 1.1},
      {1.05, ZoomStep::out, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << (c.step == ZoomStep::in ? " in" : " out"));
    EXPECT_DOUBLE_EQ(next_zoom_level(c.level, c.step), c.expected);
  }
}

}  // namespace
}  // namespace bramil::host
