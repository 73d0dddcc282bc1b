// Track layout: a rectangle split along one axis into fixed and flexible tracks with a constant gap.
// Pure functions; callable from any thread.
#pragma once

#include "widgets/geometry.h"

#include <vector>

namespace velmorant::ui {

// A track reserves `fixed` logical pixels along the axis; with `flex` above 0 it also takes that
// weight's share of the space left over (the share alone is its size, its `fixed` stays reserved).
struct Track {
    double fixed = 0.0;
    double flex = 0.0;
};

// One rectangle per track, in track order. Flexible shares are floored except the last flexible
// track's, which takes the remainder, so the flexible sizes add up to the free space exactly. When
// fixed sizes and gaps exceed the extent nothing is scaled down: the rectangles run past the area.
std::vector<Rect> solve_tracks(const Rect& area, const std::vector<Track>& tracks, bool horizontal,
                               double gap);

// Left to right.
std::vector<Rect> row(const Rect& area, const std::vector<Track>& tracks, double gap);
// Top to bottom.
std::vector<Rect> column(const Rect& area, const std::vector<Track>& tracks, double gap);

} // namespace velmorant::ui
