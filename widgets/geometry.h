// Positions and sizes in logical pixels, copied by value everywhere, and the window-size limits.
#pragma once

#include <cstdint>

namespace velmorant::ui {

// (x, y) is the top-left corner, y grows downwards; w or h of 0 or less means no area.
struct Rect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;

    // Half-open, so rectangles that share an edge never both claim a point on it.
    bool contains(double px, double py) const { return x <= px && px < x + w && y <= py && py < y + h; }
};

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// The editor window's logical size.
struct Size {
    std::int32_t width = 1200;
    std::int32_t height = 800;
};

// Every stored window size lies within these, on each axis.
inline constexpr Size kMinWindowSize{1100, 800};
inline constexpr Size kMaxWindowSize{2000, 1300};

// Each axis limited to kMinWindowSize..kMaxWindowSize.
Size clamp_size(Size size);

} // namespace velmorant::ui
