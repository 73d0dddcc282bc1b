/*
 * Follows a named SVG template to pixels: numbers and colours become text in a Vars map, expansion
 * puts that text into the markup, and render_asset rasterises the result at a scale into
 * premultiplied 32-bit pixels. The embedded logo takes a separate path, from its PNG through a
 * decoded image that is kept, to a resampled copy. The tests read results through small pixel
 * helpers, and errors through return values, empty images and captured stderr. The last two tests
 * release several threads at once and compare what each one got.
 */
#include "render/assets.h"

#include "tests/render/asset_recipes.h"

#include "render/skin.h"

#include <gtest/gtest.h>

#include <cmath>

#include <latch>
#include <thread>
#include <vector>

namespace velmorant::ui {
namespace {

namespace r = recipes;

// The themes are picked by position in the built-in table, so reordering that table changes what
// the loops over dark() and light() cover.
Theme dark() {
    return derive_theme(builtin_themes()[0].spec);
}
Theme light() {
    return derive_theme(builtin_themes()[2].spec);
}

// Alpha is the top byte: 0x80402010 gives 0x80, which is 128.
std::uint32_t alpha(std::uint32_t p) {
    return p >> 24;
}
// Shift 16 reads red, 8 green and 0 blue. The value is premultiplied, so divide it by alpha to
// compare it with a theme colour.
std::uint32_t channel(std::uint32_t p, int shift) {
    return (p >> shift) & 0xFFu;
}
// Rows follow each other without padding. Nothing is checked here, so x and y must lie inside the
// image.
std::uint32_t at(const Image& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

TEST(Vars, NumbersAreWrittenInThousandthsRoundedHalfAwayFromZero) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.500"},
        {14, "14.000"},
        {-1.5, "-1.500"},
        {-0.0004, "0.000"},
        {-0.0005, "-0.001"},
        {0.0005, "0.001"},
        {0, "0.000"},
        {1234.5678, "1234.568"},
        {-22.0999, "-22.100"},
        {0.0994, "0.099"},
        {1e-9, "0.000"},
        // Past any artwork, where the count of thousandths would not fit its integer, or not a number.
        {1e12, "1000000000000.000"},
        {1e300, "1000000000000.000"},
        {-1e300, "-1000000000000.000"},
        {HUGE_VAL, "1000000000000.000"},
        {-HUGE_VAL, "-1000000000000.000"},
        {std::nan(""), "0.000"},
    };
    // -0.0004 rounds to no thousandths and must also lose its sign, while -0.0005 is exactly half
    // a thousandth and moves away from zero to -0.001.
    for (const auto& c : cases) {
        Vars vars;
        vars.set("x", c.value);
        EXPECT_EQ(vars["x"], c.text) << c.value;
    }
}

TEST(Vars, SetInsertsOrReplacesAndChains) {
    Vars vars;
    // The second "a" replaces the first, which is why three calls leave two entries.
    vars.set("a", 1).set("b", Color{1, 0, 0.2, 0.25}).set("a", 2.5);
    EXPECT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars["a"], "2.500");
    EXPECT_EQ(vars["b"], to_hex(Color{1, 0, 0.2, 1})); // alpha never travels with a colour
    // Seven characters hold a hash and six hex digits, with no room for alpha.
    EXPECT_EQ(vars["b"].size(), 7u);
}

TEST(ExpandTemplate, FillsPlaceholdersAndStopsAtTheFirstItCannotFill) {
    Vars vars;
    vars["x"] = "1";
    // The value looks like a placeholder itself, so expanding it a second time would show up as a
    // 1 in the output.
    vars["loop"] = "{{x}}";
    vars["empty"] = "";
    const struct {
        const char* svg;
        bool ok;
        // Literal text between the last filled placeholder and the failing one is left out too: "a
        // {{x}} {{missing}} b" leaves "a 1" without the space after it.
        const char* out; // on failure, what was expanded before the placeholder
    } cases[] = {
        {"a {{x}} b", true, "a 1 b"},
        {"no placeholders", true, "no placeholders"},
        {"{x} {{x}} }}", true, "{x} 1 }}"},      // single braces are text
        {"{{x}}{{loop}}{{x}}", true, "1{{x}}1"}, // a replacement is never scanned again
        {"<{{empty}}>", true, "<>"},
        {"a {{x}} {{missing}} b", false, "a 1"},
        {"a {{x}} {{x", false, "a 1"}, // no closing braces
        {"a {{x}} {{", false, "a 1"},  // nothing follows the braces
        {"a {{x}} {{x}", false, "a 1"},
        {"{{}}", false, ""},
    };
    for (const auto& c : cases) {
        // The old content has to be gone even when expansion fails at once, as "{{}}" does with an
        // empty result.
        std::string out = "stale";
        EXPECT_EQ(expand_template(c.svg, vars, &out), c.ok) << c.svg;
        EXPECT_EQ(out, c.out) << c.svg;
    }
}

TEST(ExpandAsset, KnowsTheEmbeddedTemplatesByExactName) {
    const Theme t = dark();
    std::string out = "kept";
    // An unknown name fails before the output is touched, unlike a missing variable, which leaves
    // partial text behind. In neither case does false come with a usable result.
    EXPECT_FALSE(expand_asset("nope", r::panel(t, 10, 10), &out));
    EXPECT_FALSE(expand_asset("Panel", r::panel(t, 10, 10), &out));
    EXPECT_EQ(out, "kept");

    Vars without_veil = r::panel(t, 10, 10);
    without_veil.erase("veil");
    EXPECT_FALSE(expand_asset("panel", without_veil, &out));
    EXPECT_NE(out, "kept"); // cleared, then filled up to the missing placeholder

    ASSERT_TRUE(expand_asset("panel", r::panel(t, 240, 120), &out));
    EXPECT_EQ(out.find("{{"), std::string::npos);
    // Sizes reach the markup through Vars, hence the three decimals.
    EXPECT_NE(out.find("width=\"240.000\""), std::string::npos);

    // The path data contains the name of a variable the icon really has. It must come out
    // verbatim, since values are inserted without being scanned.
    Vars braces = r::icon("M1 1 L{{color}} 2", t.text, 1);
    ASSERT_TRUE(expand_asset("icon", braces, &out));
    EXPECT_NE(out.find("d=\"M1 1 L{{color}} 2\""), std::string::npos);
}

// Every channel at most its alpha: what composite and cairo expect of the pixels.
void expect_premultiplied(const Image& image) {
    // Bad pixels are counted and checked once, so a broken image gives one failure instead of
    // thousands.
    std::size_t bad = 0;
    for (std::uint32_t p : image.pixels)
        if (channel(p, 16) > alpha(p) || channel(p, 8) > alpha(p) || channel(p, 0) > alpha(p)) ++bad;
    EXPECT_EQ(bad, 0u);
}

TEST(RenderAsset, EveryTemplateInBothThemesAtBothScales) {
    for (const Theme& t : {dark(), light()}) {
        for (double scale : {1.0, 1.25}) {
            for (const r::Use& use : r::every_template(t)) {
                SCOPED_TRACE(std::string(use.name) + (t.light ? " light " : " dark ") +
                             std::to_string(scale));
                // Capture covers the render alone, and any output at all fails the case, because
                // render_asset reports its errors on stderr.
                testing::internal::CaptureStderr();
                const Image image = render_asset(use.name, use.vars, use.w, use.h, scale);
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
                // Partial pixels round up: 10 units at 1.25 are 12.5, so 13 pixels. Taking off a
                // millionth keeps a product that floating point leaves just above a whole number
                // from adding a pixel.
                EXPECT_EQ(image.width, static_cast<int>(std::ceil(use.w * scale - 1e-6)));
                EXPECT_EQ(image.height, static_cast<int>(std::ceil(use.h * scale - 1e-6)));
                ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
                std::size_t drawn = 0;
                for (std::uint32_t p : image.pixels) drawn += alpha(p) > 0;
                EXPECT_GT(drawn, 20u); // the knob pointer is the smallest shape
                expect_premultiplied(image);
            }
        }
    }
}

TEST(RenderAsset, SizesRoundUpLessAMillionth) {
    const Theme t = dark();
    const struct {
        double w, h, scale;
        // 33 x 17 at 1.5 is 49.5 x 25.5 and rounds up to 50 x 26, while 40 x 24 at 1.25 is exactly
        // 50 x 30 and must not grow.
        int width, height;
    } cases[] = {{10, 10, 1.25, 13, 13}, {10, 10, 1, 10, 10}, {40, 24, 1.25, 50, 30}, {33, 17, 1.5, 50, 26}};
    for (const auto& c : cases) {
        const Image image = render_asset("well", r::well(t, c.w, c.h), c.w, c.h, c.scale);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
    // A zero side is a valid request for an empty image.
    const Image none = render_asset("well", r::well(t, 0, 10), 0, 10, 1.25);
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.pixels.empty());
}

TEST(RenderAsset, WellCentreCarriesTheWellColour) {
    for (const Theme& t : {dark(), light()}) {
        const Image image = render_asset("well", r::well(t, 160, 60), 160, 60, 1.25);
        const std::uint32_t p = at(image, image.width / 2, image.height / 2);
        // Halfway down the fill fades between op_top and op_bottom.
        const double opacity = (r::pick(t, 0.8, 0.82) + r::pick(t, 0.92, 0.66)) / 2;
        // The first value of each pair averages to 0.86, an alpha near 219; the second to 0.74,
        // near 189.
        EXPECT_NEAR(alpha(p), opacity * 255, 4);
        const double a = alpha(p);
        // Colour and alpha are both on a 0 to 255 scale, so their quotient is the straight colour
        // from 0 to 1.
        EXPECT_NEAR(channel(p, 16) / a, t.well.r, 0.03);
        EXPECT_NEAR(channel(p, 8) / a, t.well.g, 0.03);
        EXPECT_NEAR(channel(p, 0) / a, t.well.b, 0.03);
    }
}

TEST(RenderAsset, ButtonMarginStaysTransparentForTheBakersShadow) {
    const Theme t = light();
    for (double scale : {1.0, 1.25, 1.5}) {
        for (int state = 0; state < 8; ++state) {
            // A 120 x 30 button sits in a 140 x 50 document, which leaves 10 units on each side.
            const Image image = render_asset("button", r::button(t, 120, 30, state), 140, 50, scale);
            // At 1.25 the button's edge falls at 12.5 pixels. margin is 11, so columns 0 to 11
            // must be clear and column 12, which the edge may partly cover, counts as inside.
            const int margin = static_cast<int>(std::floor(10 * scale)) - 1;
            std::size_t drawn_in_margin = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    const bool inside = x > margin && x < image.width - 1 - margin && y > margin &&
                                        y < image.height - 1 - margin;
                    if (!inside) drawn_in_margin += alpha(at(image, x, y)) > 0;
                }
            EXPECT_EQ(drawn_in_margin, 0u) << scale << " state " << state;
            // Without this a completely blank image would pass the margin check.
            EXPECT_GT(alpha(at(image, image.width / 2, image.height / 2)), 0u);
        }
    }
}

// 10 x 7 at 1.25 is 13 x 9 pixels, an aspect the document does not have: the picture is stretched
// to fill them, so a shape covering the whole document covers every pixel.
TEST(RenderAsset, StretchesToTheLastColumnAndRowRatherThanLetterboxing) {
    const Theme t = dark();
    Vars solid = r::bar(t, 10, 1);
    // These values replace the ones the recipe worked out, so the bar becomes a square-cornered
    // rectangle as large as the document.
    solid.set("W", 10).set("H", 7).set("x", 0).set("y", 0).set("w", 10).set("h", 7).set("r", 0).set("edge_a",
                                                                                                    0);
    // Keeping the aspect would scale by the smaller of 13/10 and 9/7, about 1.286, and fill only
    // 12.86 of the 13 columns. Some edge pixels would then be less than opaque.
    const Image image = render_asset("bar", solid, 10, 7, 1.25);
    ASSERT_EQ(image.width, 13);
    ASSERT_EQ(image.height, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_EQ(alpha(at(image, x, y)), 255u) << x << "," << y;

    const Image well = render_asset("well", r::well(t, 10, 7), 10, 7, 1.25);
    ASSERT_EQ(well.width, 13);
    // The last column and then the last row are probed, for a template that is not a plain
    // rectangle.
    EXPECT_GT(alpha(at(well, 12, 4)), 0u);
    EXPECT_GT(alpha(at(well, 6, 8)), 0u);
}

TEST(RenderAsset, FailuresWriteOneLineAndGiveAnEmptyImage) {
    const Theme t = dark();
    Vars without_veil = r::panel(t, 100, 50);
    without_veil.erase("veil");
    Vars broken = r::icon(r::kGear, t.text, 1);
    // The quote ends the attribute and what follows opens a tag that never closes. Expansion
    // succeeds, so the failure comes from the parser and gives the other message.
    broken["color"] = "\"/><oops";
    const struct {
        const char* name;
        Vars vars;
        const char* line;
    } cases[] = {
        {"panel", without_veil, "velmorant ui: cannot expand asset 'panel'\n"},
        {"nope", Vars{}, "velmorant ui: cannot expand asset 'nope'\n"},
        {"icon", broken, "velmorant ui: cannot parse asset 'icon'\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const Image image = render_asset(c.name, c.vars, 100, 50, 1.25);
        // Comparing the whole capture also proves that no second line was written.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(Logo, Is480By240AndOnlyTheLogoExists) {
    int w = 0;
    int h = 0;
    ASSERT_TRUE(png_size("logo", &w, &h));
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 240);
    EXPECT_FALSE(png_size("logo2", &w, &h));
    EXPECT_EQ(decoded_png("background"), nullptr);
    // Equal pointers mean that the image is decoded once and kept.
    EXPECT_EQ(decoded_png("logo"), decoded_png("logo"));

    const Image& logo = *decoded_png("logo");
    expect_premultiplied(logo);
    EXPECT_EQ(alpha(at(logo, 0, 0)), 0u); // a mark on a transparent ground
    std::size_t opaque = 0;
    for (std::uint32_t p : logo.pixels) opaque += alpha(p) == 255;
    // The logo has 115,200 pixels, so more than 11,520 must be fully opaque.
    EXPECT_GT(opaque, logo.pixels.size() / 10);
}

TEST(Logo, RenderPngAtItsOwnSizeReproducesTheDecodedPixels) {
    const Image* logo = decoded_png("logo");
    ASSERT_NE(logo, nullptr);
    // Source and target sizes agree, so resampling has to be exact to the bit.
    const Image same = render_png("logo", 480, 240, 1);
    EXPECT_EQ(same.width, 480);
    EXPECT_EQ(same.height, 240);
    EXPECT_TRUE(same.pixels == logo->pixels);
}

TEST(Logo, RenderPngAreaAveragesToTheScaledSize) {
    // 104 x 52 at 1.25 is 130 x 65, so each output pixel averages about 3.7 source pixels each
    // way.
    const Image small = render_png("logo", 104, 52, 1.25);
    EXPECT_EQ(small.width, 130);
    EXPECT_EQ(small.height, 65);
    expect_premultiplied(small);
    // Averaging keeps the coverage: the mean alpha of the small image is that of the source.
    const auto mean_alpha = [](const Image& image) {
        double sum = 0;
        for (std::uint32_t p : image.pixels) sum += alpha(p);
        return sum / static_cast<double>(image.pixels.size());
    };
    EXPECT_NEAR(mean_alpha(small), mean_alpha(*decoded_png("logo")), 1.5);

    // A zero side, a negative side and an unknown name all end in an empty image.
    EXPECT_TRUE(render_png("logo", 0, 52, 1.25).pixels.empty());
    EXPECT_TRUE(render_png("logo", 104, -3, 1).pixels.empty());
    EXPECT_TRUE(render_png("nope", 104, 52, 1).pixels.empty());
}

// Named for the thread sanitizer job, which runs the concurrency tests.
TEST(AssetsConcurrency, FirstCallsOfDecodedPngShareOnePointer) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    // Each thread writes only its own element, and the vector is read after the joins, so it needs
    // no lock.
    std::vector<const Image*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // The latch holds every thread until the last one arrives, which makes the calls
            // overlap.
            start.arrive_and_wait();
            seen[static_cast<std::size_t>(i)] = decoded_png("logo");
        });
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(seen[0], nullptr);
    for (const Image* image : seen) EXPECT_EQ(image, seen[0]);
}

// Parallel renders agree. Not under the thread sanitizer: librsvg, GLib and cairo are not
// instrumented, so their lock-free pools look racy to it.
TEST(RenderAsset, RendersOnSeveralThreadsAtOnce) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the rasteriser's libraries synchronise where the thread sanitizer cannot see";
#endif
    const Theme t = dark();
    // Rendered before any thread starts, so the threads are measured against a result made without
    // contention.
    const Image reference = render_asset("knob_body", r::knob_body(t, 24, false), 68, 68, 1.25);
    constexpr int kThreads = 4;
    std::latch start(kThreads);
    std::vector<bool> same(kThreads, false);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            bool all = true;
            // Several rounds keep the threads overlapping after the common start. Once one
            // differs, the rest are skipped.
            for (int round = 0; round < 5; ++round)
                all = all && render_asset("knob_body", r::knob_body(t, 24, false), 68, 68, 1.25).pixels ==
                                 reference.pixels;
            same[static_cast<std::size_t>(i)] = all;
        });
    for (std::thread& thread : threads) thread.join();
    for (bool s : same) EXPECT_TRUE(s);
}

} // namespace
} // namespace velmorant::ui
