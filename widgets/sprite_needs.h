// What the widget tree tells the skin baker: the sprite sizes it will ask for, and the still cards
// and wells under the page that go into the baked background. Plain data, filled by the components'
// `sprite_needs` and `scene` and read by the bakers and the skin key.
#pragma once

#include "widgets/geometry.h"

#include <set>
#include <utility>
#include <vector>

namespace velmorant::ui {

// Sizes are whole logical pixels (truncated toward zero); the sets drop repeats, so forty equal
// buttons cost one set of sprites. Pairs are (width, height), ordered by width, then height.
struct SpriteNeeds {
    std::set<std::pair<int, int>> buttons;
    std::set<std::pair<int, int>> pills;
    std::set<std::pair<int, int>> cards; // cards that move (inside scrolling content), so not baked
    std::set<std::pair<int, int>> wells;
    std::set<int> knobs; // radii
    std::set<int> bars;  // slider track lengths
};

// Rectangles in logical pixels; entries may repeat.
struct StaticScene {
    std::vector<Rect> cards;
    std::vector<Rect> wells;
};

} // namespace velmorant::ui
