/*
 * Checks which points a rectangle holds, the range a window size is clamped to, and the size that
 * a default Size carries.
 */
#include "widgets/geometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmorant::ui {
namespace {

TEST(RectContains, IsHalfOpen) {
    const Rect r{10, 20, 30, 40};
    const struct {
        double x, y;
        bool inside;
    } cases[] = {
        {10, 20, true},         // top-left corner
        {39.999, 59.999, true}, // just inside the far corner
        {40, 30, false},        // right edge
        {20, 60, false},        // bottom edge
        {9.999, 30, false},     // left of the left edge
        {20, 19.999, false},    // above the top edge
    };
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(RectContains, EmptyRectanglesHoldNothing) {
    EXPECT_FALSE((Rect{5, 5, 0, 10}.contains(5, 6)));
    EXPECT_FALSE((Rect{5, 5, 10, 0}.contains(6, 5)));
    // With a negative width, x 4 lies between the edges 5 and 1, yet it is not inside: the edges
    // are not swapped.
    EXPECT_FALSE((Rect{5, 5, -4, 10}.contains(4, 6)));
}

// Width and height are clamped separately, width to 1100..2000 and height to 800..1300, so {2500,
// 1400} gives {2000, 1300} and {2000, 799} changes only its height.
TEST(ClampSize, KeepsTheWindowInRange) {
    const struct {
        Size in, out;
    } cases[] = {
        {{1000, 700}, {1100, 800}},   {{2500, 1400}, {2000, 1300}}, {{1200, 800}, {1200, 800}},
        {{1100, 1300}, {1100, 1300}}, {{2000, 799}, {2000, 800}},   {{INT_MIN, INT_MAX}, {1100, 1300}},
    };
    for (const auto& c : cases) {
        const Size got = clamp_size(c.in);
        EXPECT_EQ(got.width, c.out.width) << c.in.width;
        EXPECT_EQ(got.height, c.out.height) << c.in.height;
    }
}

TEST(SizeDefault, IsTheDefaultWindow) {
    EXPECT_EQ(Size{}.width, 1200);
    EXPECT_EQ(Size{}.height, 800);
}

} // namespace
} // namespace velmorant::ui
