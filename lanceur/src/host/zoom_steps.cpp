#include "host/zoom_steps.hpp"

#include <algorithm>
#include <array>

namespace bramil::host {

namespace {

constexpr std::array levels{0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                            1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
// Levels come back from the engine as doubles that need not equal a step.
constexpr double tolerance = 0.001;

}  // namespace

double next_zoom_level(double level, ZoomStep step) {
  if (step == ZoomStep::in) {
    const auto* above = std::find_if(levels.begin(), levels.end(),
                                     [level](double l) { return l > level + tolerance; });
    return above != levels.end() ? *above : levels.back();
  }
  auto below = std::find_if(levels.rbegin(), levels.rend(),
                            [level](double l) { return l < level - tolerance; });
  return below != levels.rend() ? *below : levels.front();
}

}  // namespace bramil::host
