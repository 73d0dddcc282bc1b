/*
 * Runs row and column over one table of track lists and compares the rectangles they return with
 * hand-computed spans. Each case is solved twice, once along x and once along y, so both functions
 * must agree on the same numbers. The area does not start at zero, which shows whether positions
 * are counted from its origin.
 */
#include "widgets/tracks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

struct Span {
    double at, size;
};

TEST(Tracks, SolveTheExamples) {
    const struct {
        std::string what;
        double extent;
        // Each pair is a fixed size and a weight. For {30, 0}, {0, 1}, {0, 1} in 100 with gap 5,
        // 100 - 30 - 10 leaves 60, so the flexible tracks get 30 each. For {20, 1}, {0, 1} the 20
        // is set aside and the other 80 is split 40 and 40.
        std::vector<Track> tracks;
        double gap;
        std::vector<Span> spans; // offset from the area's start, size
    } cases[] = {
        {"no tracks", 100, {}, 5, {}},
        {"fixed then two flexible", 100, {{30, 0}, {0, 1}, {0, 1}}, 5, {{0, 30}, {35, 30}, {70, 30}}},
        {"floors first, remainder last", 101, {{0, 1}, {0, 1}, {0, 1}}, 0, {{0, 33}, {33, 33}, {66, 35}}},
        {"a flexible track's fixed size is reserved, not added",
         100,
         {{20, 1}, {0, 1}},
         0,
         {{0, 40}, {40, 40}}},
        {"overrun: nothing scales down", 50, {{40, 0}, {0, 1}, {30, 0}}, 5, {{0, 40}, {45, 0}, {50, 30}}},
        {"only fixed tracks ignore spare space", 500, {{10, 0}, {20, 0}}, 4, {{0, 10}, {14, 20}}},
        {"weights share by ratio", 100, {{0, 1}, {0, 3}}, 0, {{0, 25}, {25, 75}}},
        {"a zero weight is fixed", 100, {{0, 0}, {0, 2}}, 10, {{0, 0}, {10, 90}}},
    };
    for (const auto& c : cases) {
        for (const bool horizontal : {true, false}) {
            const Rect area{7, 11, horizontal ? c.extent : 33, horizontal ? 33 : c.extent};
            const auto got = horizontal ? row(area, c.tracks, c.gap) : column(area, c.tracks, c.gap);
            // Must stop the test on a mismatch, as the loop below indexes both lists with one
            // counter.
            ASSERT_EQ(got.size(), c.spans.size()) << c.what;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const Rect& r = got[i];
                if (horizontal) {
                    EXPECT_EQ(r.x, area.x + c.spans[i].at) << c.what << " track " << i;
                    EXPECT_EQ(r.w, c.spans[i].size) << c.what << " track " << i;
                    EXPECT_EQ(r.y, area.y);
                    EXPECT_EQ(r.h, area.h);
                } else {
                    EXPECT_EQ(r.y, area.y + c.spans[i].at) << c.what << " track " << i;
                    EXPECT_EQ(r.h, c.spans[i].size) << c.what << " track " << i;
                    EXPECT_EQ(r.x, area.x);
                    EXPECT_EQ(r.w, area.w);
                }
            }
        }
    }
}

} // namespace
} // namespace velmorant::ui
