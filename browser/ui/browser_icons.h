// The browser's icons, drawn as vectors from a few renderer calls so they need no sprites, and the
// polygon fill they use (the renderer has none).
#pragma once

#include "render/color.h"
#include "widgets/geometry.h"

#include <string>
#include <vector>

namespace velmorant::ui {

struct Painter;

// Draws the named icon ("play", "stop", "heart", "star", "download", "search", "folder", "right",
// "down", "close", "note", "grid", "list", "trend", "new", "top", "user") centred at (cx, cy) within
// `size`; `on` fills the heart and the star. Any other name draws nothing.
void paint_icon(const Painter& painter, const std::string& name, const Color& colour, bool on, double cx,
                double cy, double size);

// Fills the polygon with horizontal strips half a pixel high, even-odd; fewer than two distinct
// heights draw nothing.
void fill_polygon(const Painter& painter, const std::vector<Point>& points, const Color& colour);

} // namespace velmorant::ui
