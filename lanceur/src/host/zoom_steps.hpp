// The page zoom levels a window steps through, those of WebView2 so that
// both platforms zoom alike: 25 % to 500 %, 100 % the page's own size.
#pragma once

namespace bramil::host {

enum class ZoomStep { in, out };

// The next level from `level` (a factor, 1 for 100 %): the nearest step
// beyond it, so a level between two steps lands on one; the ends hold.
double next_zoom_level(double level, ZoomStep step);

}  // namespace bramil::host
