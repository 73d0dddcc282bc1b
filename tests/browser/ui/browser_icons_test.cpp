// The icons: every name draws and an unknown one does not, the heart and the star fill only when on
// and are always outlined closed, a few shapes where they are specified, and the strip fill of a
// polygon (area, edges, degenerate input).
#include "browser/ui/browser_icons.h"

#include "tests/browser/ui/ui_fixture.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

using namespace velmorant;
using velmorant::test::PaintFixture;

using BrowserIcons = PaintFixture;

constexpr const char* kNames[] = {"play",   "stop",  "heart", "star",  "download", "search",
                                  "folder", "right", "down",  "close", "note",     "grid",
                                  "list",   "trend", "new",   "top",   "user"};

TEST_F(BrowserIcons, EveryNameDrawsAndOthersDoNot) {
    const ui::Painter painter(r, skin);
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        r.clear_all();
        ui::paint_icon(painter, name, theme().text, false, 50, 50, 12);
        EXPECT_FALSE(r.calls.empty());
    }
    for (const char* name : {"", "Play", "play ", "gear"}) {
        r.clear_all();
        ui::paint_icon(painter, name, theme().text, true, 50, 50, 12);
        EXPECT_TRUE(r.calls.empty()) << name;
    }
}

TEST_F(BrowserIcons, HeartAndStarFillOnlyWhenOn) {
    const ui::Painter painter(r, skin);
    for (const char* name : {"heart", "star"}) {
        for (bool on : {false, true}) {
            SCOPED_TRACE(std::string(name) + (on ? " on" : " off"));
            r.clear_all();
            ui::paint_icon(painter, name, theme().primary, on, 40, 40, 20);
            EXPECT_EQ(r.of("fill").empty(), !on);
            ASSERT_EQ(r.lines.size(), 1u);
            const auto& outline = r.lines[0];
            ASSERT_EQ(outline.size(), std::string(name) == "heart" ? 29u : 11u);
            EXPECT_DOUBLE_EQ(outline.front().x, outline.back().x);
            EXPECT_DOUBLE_EQ(outline.front().y, outline.back().y);
            EXPECT_DOUBLE_EQ(r.of("polyline")[0].value, 1.3);
        }
    }
    // The star's first point is its top tip, 1.05 r above the centre.
    r.clear_all();
    ui::paint_icon(painter, "star", theme().text, false, 40, 40, 20);
    EXPECT_NEAR(r.lines[0][0].x, 40.0, 1e-9);
    EXPECT_NEAR(r.lines[0][0].y, 40.0 - 10.5, 1e-9);
}

TEST_F(BrowserIcons, ShapesSitWhereTheyAreSpecified) {
    const ui::Painter painter(r, skin);
    // grid: four squares of side r - 1, a pixel apart.
    ui::paint_icon(painter, "grid", theme().text, false, 30, 30, 10);
    const auto squares = r.of("fill");
    ASSERT_EQ(squares.size(), 4u);
    EXPECT_DOUBLE_EQ(squares[0].rect.x, 25.0);
    EXPECT_DOUBLE_EQ(squares[0].rect.w, 4.0);
    EXPECT_DOUBLE_EQ(squares[3].rect.x, 31.0);
    EXPECT_DOUBLE_EQ(squares[3].rect.y, 31.0);

    // user: a head ring and the shoulders' arc, both 1.5 wide.
    r.clear_all();
    ui::paint_icon(painter, "user", theme().text, false, 30, 30, 10);
    ASSERT_EQ(r.arcs.size(), 2u);
    EXPECT_DOUBLE_EQ(r.arcs[0].cy, 28.0);
    EXPECT_NEAR(r.arcs[1].start, 1.12 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(r.arcs[1].end, 1.88 * std::numbers::pi, 1e-12);
    EXPECT_DOUBLE_EQ(r.arcs[1].width, 1.5);

    // play: filled strips between the left edge at cx - 0.65 r and the tip at cx + r.
    r.clear_all();
    ui::paint_icon(painter, "play", theme().text, false, 30, 30, 10);
    const auto strips = r.of("fill");
    ASSERT_FALSE(strips.empty());
    for (const auto& s : strips) {
        EXPECT_NEAR(s.rect.x, 26.75, 1e-9);
        EXPECT_LE(s.rect.x + s.rect.w, 35.0 + 1e-9);
        EXPECT_DOUBLE_EQ(s.rect.h, 0.5);
    }

    // new: four strokes through the centre.
    r.clear_all();
    ui::paint_icon(painter, "new", theme().text, false, 30, 30, 10);
    ASSERT_EQ(r.lines.size(), 4u);
    for (const auto& line : r.lines) {
        EXPECT_NEAR((line[0].x + line[1].x) / 2, 30.0, 1e-9);
        EXPECT_NEAR((line[0].y + line[1].y) / 2, 30.0, 1e-9);
    }
}

TEST_F(BrowserIcons, PolygonsFillByHalfPixelStrips) {
    const ui::Painter painter(r, skin);
    // A 10 × 10 square: 20 strips of full width.
    ui::fill_polygon(painter, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, theme().text);
    auto strips = r.of("fill");
    ASSERT_EQ(strips.size(), 20u);
    for (std::size_t i = 0; i < strips.size(); ++i) {
        EXPECT_DOUBLE_EQ(strips[i].rect.x, 0.0);
        EXPECT_DOUBLE_EQ(strips[i].rect.w, 10.0);
        EXPECT_DOUBLE_EQ(strips[i].rect.y, 0.5 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(strips[i].value, 0.0) << "square strips";
    }

    // A triangle of area 50 covers close to it.
    r.clear_all();
    ui::fill_polygon(painter, {{0, 0}, {10, 10}, {0, 10}}, theme().text);
    double area = 0;
    for (const auto& s : r.of("fill")) area += s.rect.w * s.rect.h;
    EXPECT_NEAR(area, 50.0, 1.0);

    // Two squares side by side in one outline (a "U" shape) give two spans per strip in the arms.
    r.clear_all();
    ui::fill_polygon(painter, {{0, 0}, {2, 0}, {2, 4}, {4, 4}, {4, 0}, {6, 0}, {6, 6}, {0, 6}}, theme().text);
    strips = r.of("fill");
    ASSERT_EQ(strips.size(), 8u * 2u + 4u);
    EXPECT_DOUBLE_EQ(strips[0].rect.w, 2.0);
    EXPECT_DOUBLE_EQ(strips[1].rect.x, 4.0);

    for (const std::vector<ui::Point>& none : {std::vector<ui::Point>{}, std::vector<ui::Point>{{1, 1}},
                                               std::vector<ui::Point>{{0, 3}, {9, 3}, {5, 3}}}) {
        r.clear_all();
        ui::fill_polygon(painter, none, theme().text);
        EXPECT_TRUE(r.calls.empty()) << none.size() << " points";
    }
}

} // namespace
