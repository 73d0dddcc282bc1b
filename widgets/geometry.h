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

// Width limited to 1100..2000 and height to 800..1300; every stored window size obeys these.
Size clamp_size(Size size);

} // namespace velmorant::ui
