/*
 * Checks the values a skin starts with, the palette and serial numbers that flat_skin hands out,
 * and the pixels that sprite_canvas and composite_asset produce. Serials come from state shared by
 * the whole process, so one test starts a fresh process and another draws them from several
 * threads at once. The drawing tests make a canvas first, composite a template onto it and then
 * read single pixels, where the top byte is alpha.
 */
#include "render/skin.h"

#include "tests/render/asset_recipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

namespace velmorant::ui {
namespace {

TEST(Skin, NewSkinHoldsTheDefaults) {
    const Skin skin;
    EXPECT_EQ(skin.scale, 100);
    EXPECT_EQ(skin.size.width, 1200);
    EXPECT_EQ(skin.size.height, 800);
    // Zero marks a skin that has not been given a serial; those from flat_skin start at 1.
    EXPECT_EQ(skin.serial, 0u);
    EXPECT_TRUE(skin.sprites.empty());
    EXPECT_EQ(to_hex(skin.theme.spec.primary), to_hex(ThemeSpec{}.primary));
}

// A fresh process, so no other test's skins have drawn serials before.
TEST(Skin, FirstSkinOfTheProcessHasSerialOne) {
    // This style runs the test binary again for the child, so the serial count starts afresh
    // there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(flat_skin(ThemeSpec{}, 100, {})->serial == 1 ? 0 : 1), testing::ExitedWithCode(0),
                "");
}

TEST(Skin, FlatSkinHasThePaletteAndNoSprites) {
    const ThemeSpec spec = builtin_themes()[2].spec;
    const std::shared_ptr<const Skin> skin = flat_skin(spec, 125, Size{1400, 900});
    const Theme expected = derive_theme(spec);
    EXPECT_TRUE(skin->theme.light);
    EXPECT_EQ(to_hex(skin->theme.panel), to_hex(expected.panel));
    EXPECT_EQ(to_hex(skin->theme.primary), to_hex(expected.primary));
    EXPECT_EQ(skin->scale, 125);
    EXPECT_EQ(skin->size.width, 1400);
    EXPECT_EQ(skin->size.height, 900);
    EXPECT_TRUE(skin->sprites.empty());
    EXPECT_GT(flat_skin(spec, 125, {})->serial, skin->serial);
}

TEST(SkinConcurrency, SerialsFromSeveralThreadsNeverRepeat) {
    constexpr int kThreads = 4;
    constexpr int kSkins = 200;
    // Holds each thread until all four are running, so that their calls overlap.
    std::latch start(kThreads);
    std::vector<std::vector<std::uint64_t>> serials(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread appends only to its own inner vector, so no lock is needed, and the
            // lists are read only after the joins.
            for (int n = 0; n < kSkins; ++n)
                serials[static_cast<std::size_t>(i)].push_back(flat_skin(ThemeSpec{}, 100, {})->serial);
        });
    for (std::thread& thread : threads) thread.join();
    std::vector<std::uint64_t> all;
    for (const auto& s : serials) all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    // After sorting, equal serials would be neighbours.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kSkins));
    EXPECT_GT(all.front(), 0u);
}

TEST(SpriteCanvas, RoundsUpLessAMillionthAndIsTransparent) {
    const struct {
        double scale, w, h;
        int width, height;
    } cases[] = {
        {1.25, 40, 24, 50, 30},
        {1.25, 33, 17, 42, 22},
        {1, 36, 36, 36, 36},
        {1.5, 24.2, 10, 37, 15},
        {1.25, 0, 5, 0, 7},
        // Beyond cairo's largest surface, or not a number: no pixels rather than a throwing allocation.
        {1, 40000, 10, 0, 10},
        {1, 10, 1e300, 10, 0},
        {1.25, std::nan(""), 4, 0, 5},
    };
    // For example, 33 x 1.25 is 41.25 and becomes 42, while 40 x 1.25 stays at 50. A side that
    // cannot be used becomes 0 by itself and the other is computed as usual: 4 x 1.25 is still 5.
    for (const auto& c : cases) {
        const Image canvas = sprite_canvas(c.scale, c.w, c.h);
        EXPECT_EQ(canvas.width, c.width) << c.w << " x " << c.scale;
        EXPECT_EQ(canvas.height, c.height) << c.h << " x " << c.scale;
        EXPECT_EQ(canvas.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
        EXPECT_TRUE(
            std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](std::uint32_t p) { return p == 0; }));
    }
}

// A bar template filling its whole box: opaque exactly where composite_asset put it.
Vars solid_box(double w, double h) {
    Vars v = recipes::bar(derive_theme(ThemeSpec{}), w, 1);
    v.set("W", w).set("H", h).set("x", 0).set("y", 0).set("w", w).set("h", h).set("r", 0).set("edge_a", 0);
    return v;
}

TEST(CompositeAsset, LandsAtTheScaledPositionRoundedHalfAwayFromZero) {
    const struct {
        double scale, x, y;
        int left, top;
    } cases[] = {{1.5, 24, 24, 36, 36}, {1.5, 1, 3, 2, 5}, {1.25, 2, 6, 3, 8}, {1, 0, 0, 0, 0}};
    // At scale 1.25, x = 2 gives 2.5 and lands on 3, where rounding half to even would give 2. At
    // 1.5, y = 3 gives 4.5 and lands on 5.
    for (const auto& c : cases) {
        Image canvas = sprite_canvas(1, 100, 100);
        composite_asset(canvas, "bar", solid_box(10, 8), c.scale, c.x, c.y, 10, 8);
        // The drawn size is rounded up as for a canvas: 10 x 1.25 is 12.5, so 13 columns must be
        // opaque.
        const int w = static_cast<int>(std::ceil(10 * c.scale - 1e-6));
        const int h = static_cast<int>(std::ceil(8 * c.scale - 1e-6));
        const auto alpha = [&](int x, int y) {
            return canvas.pixels[static_cast<std::size_t>(y) * 100 + x] >> 24;
        };
        SCOPED_TRACE(std::to_string(c.x) + " at " + std::to_string(c.scale));
        EXPECT_EQ(alpha(c.left, c.top), 255u);
        EXPECT_EQ(alpha(c.left + w - 1, c.top + h - 1), 255u);
        // At position 0 there is no pixel before the edge, and the index would fall outside the
        // canvas or in another row.
        if (c.left > 0) {
            EXPECT_EQ(alpha(c.left - 1, c.top), 0u);
        }
        if (c.top > 0) {
            EXPECT_EQ(alpha(c.left, c.top - 1), 0u);
        }
        EXPECT_EQ(alpha(c.left + w, c.top + h - 1), 0u);
        EXPECT_EQ(alpha(c.left + w - 1, c.top + h), 0u);
    }
}

TEST(CompositeAsset, ATemplateThatCannotRenderDrawsNothing) {
    Image canvas = sprite_canvas(1.25, 40, 40);
    // One pixel that is not transparent, so clearing the canvas would be noticed as well as
    // drawing on it.
    canvas.pixels[7] = 0x80402010u;
    const ImagePixels before = canvas.pixels;
    testing::internal::CaptureStderr();
    composite_asset(canvas, "nope", Vars{}, 1.25, 0, 0, 40, 40);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "velmorant ui: cannot expand asset 'nope'\n");
    // Comparing inside EXPECT_TRUE keeps a failure from printing 2500 pixels.
    EXPECT_TRUE(canvas.pixels == before);
}

} // namespace
} // namespace velmorant::ui
