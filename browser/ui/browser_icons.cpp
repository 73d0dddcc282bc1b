/*
 * Draws the browser's icons from strokes and filled shapes, without image files. paint_icon finds
 * a name in a table and calls the matching function with a Pen, the centre and half the size. The
 * functions place their points as fractions of that half size `r`, with y growing downwards, while
 * stroke widths and corner radii are fixed and do not scale. The toggling icons use `on` to add a
 * filled body under their outline. Solid shapes that are not rectangles or circles go through
 * fill_polygon, which builds them from thin horizontal strips.
 */
#include "browser/ui/browser_icons.h"

#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <string_view>
#include <utility>

namespace velmorant::ui {

namespace {

constexpr double kPi = std::numbers::pi;

// Holds references only, so it must not outlive the paint_icon call that creates it.
struct Pen {
    const Painter& painter;
    const Color& colour;

    void line(std::initializer_list<Point> points, double width) const {
        const std::vector<Point> path(points);
        painter.renderer.polyline(path.data(), path.size(), colour, width);
    }
    // The outline through the points, back to the first one.
    void closed(std::vector<Point> points, double width) const {
        // front() on an empty vector would be undefined.
        if (points.empty()) return;
        points.push_back(points.front());
        painter.renderer.polyline(points.data(), points.size(), colour, width);
    }
    void fill(const Rect& rect, double radius) const { painter.renderer.fill(rect, radius, colour); }
};

using Drawing = void (*)(const Pen&, bool on, double cx, double cy, double r);

// The triangle reaches further right than left, so that its centre of mass, at cx - 0.1 r, stays
// close to the middle.
void play(const Pen& pen, bool, double cx, double cy, double r) {
    fill_polygon(pen.painter, {{cx - 0.65 * r, cy - r}, {cx + r, cy}, {cx - 0.65 * r, cy + r}}, pen.colour);
}

void stop(const Pen& pen, bool, double cx, double cy, double r) {
    pen.fill({cx - 0.75 * r, cy - 0.75 * r, 1.5 * r, 1.5 * r}, 1.5);
}

// Samples a closed heart curve at 28 angles. The loop stops before the full turn, since closed()
// adds the first point again.
void heart(const Pen& pen, bool on, double cx, double cy, double r) {
    std::vector<Point> points;
    for (int i = 0; i < 28; ++i) {
        const double t = 2.0 * kPi * i / 28.0;
        const double s = std::sin(t);
        // Dividing by 16 scales the curve to a width of 2 r. The added 2.0 lifts it towards the
        // centre: at i = 14 the cosine terms give -17, so the tip lies at cy + 15/16 r instead of
        // below the box.
        points.push_back(
            {cx + 16.0 * s * s * s * r / 16.0, cy - (13.0 * std::cos(t) - 5.0 * std::cos(2 * t) -
                                                     2.0 * std::cos(3 * t) - std::cos(4 * t) + 2.0) *
                                                        r / 16.0});
    }
    if (on) fill_polygon(pen.painter, points, pen.colour);
    pen.closed(std::move(points), 1.3);
}

// Ten points, 36 degrees apart, alternate between the outer and the inner radius. Starting at -90
// degrees puts the first tip straight up, at cy - 1.05 r.
void star(const Pen& pen, bool on, double cx, double cy, double r) {
    std::vector<Point> points;
    for (int i = 0; i < 10; ++i) {
        const double a = i * kPi / 5.0 - kPi / 2.0;
        const double radius = i % 2 == 0 ? 1.05 * r : 0.45 * r;
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    if (on) fill_polygon(pen.painter, points, pen.colour);
    // The points are moved away here, so the fill has to come first; that order also keeps the
    // outline on top.
    pen.closed(std::move(points), 1.3);
}

// The shaft ends exactly at the arrow's tip, cy + 0.35 r, which leaves a gap above the base line
// at cy + 0.9 r.
void download(const Pen& pen, bool, double cx, double cy, double r) {
    pen.line({{cx, cy - r}, {cx, cy + 0.35 * r}}, 1.6);
    pen.line({{cx - 0.55 * r, cy - 0.2 * r}, {cx, cy + 0.35 * r}, {cx + 0.55 * r, cy - 0.2 * r}}, 1.6);
    pen.line({{cx - 0.8 * r, cy + 0.9 * r}, {cx + 0.8 * r, cy + 0.9 * r}}, 1.6);
}

// On the diagonal the lens reaches about 0.26 r from the centre, so the handle starting at 0.3 r
// meets its rim.
void search(const Pen& pen, bool, double cx, double cy, double r) {
    pen.painter.renderer.arc(cx - 0.2 * r, cy - 0.2 * r, 0.65 * r, 0.0, 2.0 * kPi, pen.colour, 1.6);
    pen.line({{cx + 0.3 * r, cy + 0.3 * r}, {cx + r, cy + r}}, 1.6);
}

// The first point is repeated at the end because line() does not close its path.
void folder(const Pen& pen, bool, double cx, double cy, double r) {
    pen.line({{cx - r, cy + 0.7 * r},
              {cx - r, cy - 0.7 * r},
              {cx - 0.25 * r, cy - 0.7 * r},
              {cx, cy - 0.4 * r},
              {cx + r, cy - 0.4 * r},
              {cx + r, cy + 0.7 * r},
              {cx - r, cy + 0.7 * r}},
             1.4);
}

void right(const Pen& pen, bool, double cx, double cy, double r) {
    pen.line({{cx - 0.35 * r, cy - 0.65 * r}, {cx + 0.35 * r, cy}, {cx - 0.35 * r, cy + 0.65 * r}}, 1.6);
}

// The same chevron as `right` with x and y exchanged.
void down(const Pen& pen, bool, double cx, double cy, double r) {
    pen.line({{cx - 0.65 * r, cy - 0.35 * r}, {cx, cy + 0.35 * r}, {cx + 0.65 * r, cy - 0.35 * r}}, 1.6);
}

void close(const Pen& pen, bool, double cx, double cy, double r) {
    pen.line({{cx - 0.6 * r, cy - 0.6 * r}, {cx + 0.6 * r, cy + 0.6 * r}}, 1.6);
    pen.line({{cx + 0.6 * r, cy - 0.6 * r}, {cx - 0.6 * r, cy + 0.6 * r}}, 1.6);
}

// The head's right edge lies at cx + 0.05 r, so the stem at cx overlaps it and the two join.
void note(const Pen& pen, bool, double cx, double cy, double r) {
    pen.painter.renderer.circle(cx - 0.35 * r, cy + 0.55 * r, 0.4 * r, pen.colour);
    pen.line({{cx, cy + 0.55 * r}, {cx, cy - 0.9 * r}, {cx + 0.7 * r, cy - 0.55 * r}}, 1.6);
}

// Cells of r - 1 at a pitch of r + 1 leave a gap of 2 and fill the width 2 r: with r = 8 they span
// -8 to -1 and 1 to 8. Below r = 1 the cell size would be negative.
void grid(const Pen& pen, bool, double cx, double cy, double r) {
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            pen.fill({cx - r + column * (r + 1.0), cy - r + row * (r + 1.0), r - 1.0, r - 1.0}, 1.0);
}

void list(const Pen& pen, bool, double cx, double cy, double r) {
    for (double y : {cy - 0.7 * r, cy, cy + 0.7 * r}) pen.line({{cx - r, y}, {cx + r, y}}, 1.6);
}

void trend(const Pen& pen, bool, double cx, double cy, double r) {
    pen.line({{cx - r, cy + 0.6 * r},
              {cx - 0.25 * r, cy - 0.15 * r},
              {cx + 0.2 * r, cy + 0.25 * r},
              {cx + r, cy - 0.6 * r}},
             1.6);
    // The corner of the arrowhead must stay on the last point of the line above, (cx + r, cy - 0.6
    // r).
    pen.line({{cx + 0.4 * r, cy - 0.6 * r}, {cx + r, cy - 0.6 * r}, {cx + r, cy}}, 1.6);
}

// Each stroke is a full diameter, so four of them, 45 degrees apart, give eight rays.
void spark(const Pen& pen, bool, double cx, double cy, double r) {
    for (int step = 0; step < 4; ++step) {
        const double a = step * kPi / 4.0;
        const double dx = r * std::cos(a);
        const double dy = r * std::sin(a);
        pen.line({{cx - dx, cy - dy}, {cx + dx, cy + dy}}, 1.3);
    }
}

// All three bars end at cy + 0.9 r; a change to a top edge needs the matching change in height.
void top(const Pen& pen, bool, double cx, double cy, double r) {
    pen.fill({cx - r, cy + 0.1 * r, 0.5 * r, 0.8 * r}, 1.0);
    pen.fill({cx - 0.25 * r, cy - 0.9 * r, 0.5 * r, 1.8 * r}, 1.0);
    pen.fill({cx + 0.5 * r, cy - 0.3 * r, 0.5 * r, 1.2 * r}, 1.0);
}

// The shoulders are part of a larger circle whose top is at cy + 0.2 r, which is 0.15 r below the
// head's lowest point.
void user(const Pen& pen, bool, double cx, double cy, double r) {
    pen.painter.renderer.arc(cx, cy - 0.4 * r, 0.45 * r, 0.0, 2.0 * kPi, pen.colour, 1.5);
    pen.painter.renderer.arc(cx, cy + 1.15 * r, 0.95 * r, 1.12 * kPi, 1.88 * kPi, pen.colour, 1.5);
}

struct Named {
    std::string_view name;
    Drawing draw;
};

// The names are what callers pass to paint_icon. They need not match the functions: "new" draws
// `spark`.
constexpr Named kIcons[] = {
    {"play", play},     {"stop", stop},     {"heart", heart}, {"star", star},   {"download", download},
    {"search", search}, {"folder", folder}, {"right", right}, {"down", down},   {"close", close},
    {"note", note},     {"grid", grid},     {"list", list},   {"trend", trend}, {"new", spark},
    {"top", top},       {"user", user},
};

} // namespace

// An unknown name draws nothing and reports nothing. `size` is the full extent, so a size of 16
// gives the drawings r = 8.
void paint_icon(const Painter& painter, const std::string& name, const Color& colour, bool on, double cx,
                double cy, double size) {
    for (const Named& icon : kIcons)
        if (icon.name == name) {
            icon.draw(Pen{painter, colour}, on, cx, cy, size / 2.0);
            return;
        }
}

// Fills by the even-odd rule, so concave outlines such as the star work. The outline closes
// itself: the modulo below joins the last point to the first.
void fill_polygon(const Painter& painter, const std::vector<Point>& points, const Color& colour) {
    if (points.empty()) return;
    const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                 [](const Point& a, const Point& b) { return a.y < b.y; });
    const double y_min = low->y;
    const double y_max = high->y;
    // Written as a negation so that NaN heights are refused together with flat shapes.
    if (!(y_max > y_min)) return;
    const std::size_t n = points.size();
    std::vector<double> crossings;
    // A strip is drawn only when its middle lies inside the shape, so it can overhang the lowest
    // point by less than 0.25.
    for (double y = y_min; y < y_max; y += 0.5) {
        // Each strip is sampled at its middle; the half-open span test counts a vertex on the sample
        // line for one of the two edges meeting there, so crossings always pair up.
        const double ys = y + 0.25;
        crossings.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const Point& a = points[i];
            const Point& b = points[(i + 1) % n];
            // A horizontal edge passes neither test, so the division below never meets a zero
            // height. An edge from (0, 0) to (4, 2) sampled at 0.25 crosses at x = 0.5.
            if ((a.y <= ys && ys < b.y) || (b.y <= ys && ys < a.y))
                crossings.push_back(a.x + (ys - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        // Once sorted, the first and second crossing bound one inside span, the third and fourth
        // the next; the gaps between pairs stay empty.
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
            painter.renderer.fill({crossings[k], y, crossings[k + 1] - crossings[k], 0.5}, 0.0, colour);
    }
}

} // namespace velmorant::ui
