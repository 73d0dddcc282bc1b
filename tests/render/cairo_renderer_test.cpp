/*
 * Draws through CairoRenderer into in-memory cairo surfaces and compares the pixels with values
 * worked out by hand or drawn another way. Target owns such a surface and reads it back, and most
 * tests run over kSurfaces, which pairs two pixel formats with a whole and a fractional scale.
 * Cached layers and stored blurs are checked by drawing again and seeing what was reused. Bad
 * input is followed by an ordinary fill, because an error left in a cairo object would silence
 * later drawing. The fallbacks of the Renderer base and the surfaces made by create_pixel_surface
 * are checked as well.
 */
#include "render/cairo_renderer.h"
#include "tests/support/mappings.h"
#include "tests/support/recording_renderer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace velmorant::ui {
namespace {

// Targets start out black, so with white the value of a pixel directly shows how far it was
// covered.
const Color kWhite{1, 1, 1, 1};
const Color kBlack{0, 0, 0, 1};

TEST(RendererDefaults, TextWidthGradientAndOpacity) {
    test::RecordingRenderer r;
    TextStyle normal;
    normal.size = 10;
    // The two bytes are one character, é, so the default width counts characters and not bytes:
    // 0.57 of the size each, 5.7 at size 10.
    EXPECT_DOUBLE_EQ(r.text_width("\xC3\xA9", normal), 5.7);
    EXPECT_EQ(r.text_width("", normal), 0.0);
    TextStyle bold = normal;
    bold.weight = 1;
    // The bold width is 0.64 of the size, and the five bytes are three characters, 19.2 in all.
    // The literal is split because "b" is a hex digit and would otherwise become part of the \xAC
    // escape.
    EXPECT_DOUBLE_EQ(r.text_width("a\xE2\x82\xAC"
                                  "b",
                                  bold),
                     3 * 6.4);

    // The default gradient is one flat fill with the mean of both colours. Red, blue and alpha
    // each average 1 and 0 to 0.5, and the corner radius is passed on.
    r.gradient({1, 2, 3, 4}, 2, {1, 0, 0, 1}, {0, 0, 1, 0});
    ASSERT_EQ(r.ops(), std::vector<std::string>{"fill"});
    const Color c = r.calls[0].color;
    EXPECT_EQ(c.r, 0.5);
    EXPECT_EQ(c.g, 0.0);
    EXPECT_EQ(c.b, 0.5);
    EXPECT_EQ(c.a, 0.5);
    EXPECT_EQ(r.calls[0].value, 2.0);

    r.calls.clear();
    // By default groups are ignored: they record no operation, and the fill keeps its full alpha.
    r.begin_opacity();
    r.fill({0, 0, 5, 5}, 0, kWhite);
    r.end_opacity(0.25);
    r.end_opacity(0.25); // without a group
    ASSERT_EQ(r.ops(), std::vector<std::string>{"fill"});
    EXPECT_EQ(r.calls[0].color.a, 1.0);
}

// An image surface of a given format and logical size at a scale, cleared to opaque black.
struct Target {
    // Owned: the destructor gives up the single reference, and so copying is disabled.
    cairo_surface_t* surface;
    cairo_format_t format;
    int width, height;

    Target(cairo_format_t f, int w, int h)
        : surface(cairo_image_surface_create(f, w, h)), format(f), width(w), height(h) {
        // The background is painted with plain cairo, so the starting state does not depend on the
        // renderer under test. A new ARGB32 surface would be transparent, not opaque black.
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ~Target() { cairo_surface_destroy(surface); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // The pixel's colour channels, and for ARGB32 its alpha too (an RGB24 pixel's top byte means nothing).
    std::uint32_t at(int x, int y) const {
        // Cairo asks for a flush before its pixels are read directly, so that pending drawing has
        // arrived.
        cairo_surface_flush(surface);
        // Rows are a stride apart, which may be more than four bytes per pixel times the width.
        const auto* row =
            cairo_image_surface_get_data(surface) + std::size_t(y) * cairo_image_surface_get_stride(surface);
        std::uint32_t p;
        // Copying the bytes reads the pixel as a native 32-bit value without an aliasing cast.
        std::memcpy(&p, row + x * 4, 4);
        return format == CAIRO_FORMAT_RGB24 ? p & 0xFFFFFFu : p;
    }
    // Turns a plain colour into what at() returns for this format: 0x808080 stays as it is for
    // RGB24 and becomes 0xFF808080 for ARGB32.
    std::uint32_t opaque(std::uint32_t rgb) const {
        return format == CAIRO_FORMAT_RGB24 ? rgb : rgb | 0xFF000000u;
    }
};

struct Surface {
    cairo_format_t format;
    double scale;
    std::string name() const {
        return std::string(format == CAIRO_FORMAT_RGB24 ? "RGB24" : "ARGB32") + " at " +
               std::to_string(scale);
    }
};

// At 1.25 many logical edges fall between device pixels, which scale 1 with whole coordinates
// never shows.
const Surface kSurfaces[] = {{CAIRO_FORMAT_ARGB32, 1.0},
                             {CAIRO_FORMAT_ARGB32, 1.25},
                             {CAIRO_FORMAT_RGB24, 1.0},
                             {CAIRO_FORMAT_RGB24, 1.25}};

TEST(CairoRenderer, ClipsFillsAndOpacityGroups) {
    for (const Surface& s : kSurfaces) {
        SCOPED_TRACE(s.name());
        const Rect all{0, 0, 100, 100};
        {
            Target t(s.format, 80, 60);
            CairoRenderer r(t.surface, s.scale);
            // A clip of no rectangles is an empty clip, not a missing one: fills and even clear
            // must leave the target alone until it is popped.
            r.push_clip(nullptr, 0);
            r.fill(all, 0, kWhite);
            r.clear(kWhite);
            r.pop_clip();
            for (int y = 0; y < t.height; y += 7)
                for (int x = 0; x < t.width; x += 7) ASSERT_EQ(t.at(x, y), t.opaque(0)) << x << ", " << y;
            // Zero width, zero height and negative width all draw nothing, with or without a
            // corner radius.
            r.fill({10, 10, 0, 30}, 0, kWhite);
            r.fill({10, 10, 30, 0}, 4, kWhite);
            r.fill({10, 10, -5, 30}, 0, kWhite);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x) ASSERT_EQ(t.at(x, y), t.opaque(0)) << x << ", " << y;
        }
        {
            Target t(s.format, 80, 60);
            CairoRenderer r(t.surface, s.scale);
            const Rect left{0, 0, 20, 100}; // a clip of one rectangle keeps only it
            r.push_clip(&left, 1);
            r.clear(kWhite);
            r.pop_clip();
            // The clip ends at device column 20 or 25. One column is read on either side, skipping
            // the edge itself.
            EXPECT_EQ(t.at(int(20 * s.scale) - 1, 5), t.opaque(0xFFFFFF));
            EXPECT_EQ(t.at(int(20 * s.scale) + 1, 5), t.opaque(0));
        }
        {
            Target t(s.format, 80, 60);
            CairoRenderer r(t.surface, s.scale);
            r.begin_opacity();
            r.fill(all, 0, kWhite);
            r.end_opacity(0.5);
            r.end_opacity(0.5); // unbalanced: ignored
            // Half of white over black is 127.5 and rounds up to 0x80.
            EXPECT_EQ(t.at(0, 0), t.opaque(0x808080));
            EXPECT_EQ(t.at(t.width - 1, t.height - 1), t.opaque(0x808080));
            // Nested groups multiply, and pixels a group left alone keep their value.
            Target u(s.format, 80, 60);
            CairoRenderer q(u.surface, s.scale);
            q.begin_opacity();
            q.fill({0, 0, 20, 100}, 0, kWhite);
            q.begin_opacity();
            q.fill({0, 0, 20, 100}, 0, {1, 0, 0, 1});
            // Opacity 0 discards the red of the inner group and leaves the white drawn by the
            // outer one, which then ends at full strength.
            q.end_opacity(0);
            q.end_opacity(1);
            EXPECT_EQ(u.at(2, 2), u.opaque(0xFFFFFF));
            EXPECT_EQ(u.at(u.width - 1, 2), u.opaque(0));
        }
    }
}

// What a row of white drawn over black comes to with weight e.
std::uint32_t faded(std::uint32_t e) {
    // Weights run from 0 to 256, and 128 is added to round: 0 gives 0, 128 gives 128 and 256 gives
    // 255.
    const std::uint32_t v = (255 * e + 128) >> 8;
    return v << 16 | v << 8 | v;
}

TEST(CairoRenderer, FadeRowsCarryTheirWeights) {
    for (const Surface& s : kSurfaces) {
        for (double band : {0.0, 10.0}) {
            SCOPED_TRACE(s.name() + " band " + std::to_string(band));
            Target t(s.format, 40, 120);
            CairoRenderer r(t.surface, s.scale);
            // The fractional start puts the edges of the area between rows at both scales: 12.875
            // and 87.875 at 1.25.
            const Rect area{0, 10.3, 40, 60};
            r.begin_fade(area, band);
            r.fill({0, 0, 100, 200}, 0, kWhite);
            r.end_fade();
            // The band is measured in device pixels and is never thinner than one, so band 0 still
            // gives a ramp one pixel high.
            const double b = std::max(band * s.scale, 1.0);
            const double top = area.y * s.scale, bottom = (area.y + area.h) * s.scale;
            for (int y = 0; y < t.height; ++y) {
                // Rows outside the area keep what was drawn, at full weight. The top ramp begins
                // one row above the floored edge, where the clamp yields 0.
                std::uint32_t e = 256;
                if (y >= std::floor(top) - 1 && y < std::ceil(top + b))
                    e = std::uint32_t(std::lround(256 * std::clamp((y - top) / b, 0.0, 1.0)));
                if (y >= std::floor(bottom - b) && y < std::ceil(bottom) + 1)
                    e = std::uint32_t(std::lround(256 * std::clamp((bottom - y - 1) / b, 0.0, 1.0)));
                ASSERT_EQ(t.at(3, y), t.opaque(faded(e))) << "row " << y << " weight " << e;
            }
            r.end_fade(); // nothing pending
        }
    }
    // A second begin_fade drops the first region unapplied.
    Target t(CAIRO_FORMAT_ARGB32, 20, 100);
    CairoRenderer r(t.surface, 1);
    r.begin_fade({0, 0, 20, 40}, 5);
    // Only one fade region can be pending. Had the first been applied too, row 0 would be black,
    // as row 60 is at the start of the second.
    r.begin_fade({0, 60, 20, 40}, 5);
    r.fill({0, 0, 20, 100}, 0, kWhite);
    r.end_fade();
    EXPECT_EQ(t.at(5, 0), 0xFFFFFFFFu);
    EXPECT_EQ(t.at(5, 60), 0xFF000000u);
}

TEST(CairoRenderer, BackdropCopiesBytesAndSubRenderersUseWindowCoordinates) {
    for (const Surface& s : kSurfaces) {
        SCOPED_TRACE(s.name());
        Target t(s.format, 30, 20);
        CairoRenderer r(t.surface, s.scale);
        Image image{10, 4, ImagePixels(40, 0x80402010u)};
        // A zero pixel tells copying from blending: blended it would leave the black background,
        // copied it clears even the alpha.
        image.pixels[0] = 0;
        r.backdrop(image);
        EXPECT_EQ(t.at(0, 0), 0u);
        EXPECT_EQ(t.at(9, 3), s.format == CAIRO_FORMAT_RGB24 ? 0x402010u : 0x80402010u);
        // The image covers exactly 10 x 4 device pixels at either scale, so the next column and
        // row stay black.
        EXPECT_EQ(t.at(10, 3), t.opaque(0));
        EXPECT_EQ(t.at(9, 4), t.opaque(0));
        // An empty image must leave the previous backdrop in place.
        r.backdrop(Image{});
        EXPECT_EQ(t.at(9, 3), s.format == CAIRO_FORMAT_RGB24 ? 0x402010u : 0x80402010u);

        // A 40 × 30 region of the window whose pixel (0, 0) is window device pixel (100, 50).
        Target region(s.format, 40, 30);
        CairoRenderer sub(region.surface, s.scale, 100, 50);
        // Dividing by the scale places the square at window device pixels 110 to 120 across and 60
        // to 70 down. Less the origin (100, 50), that is 10 to 20 both ways in the region.
        sub.fill({110 / s.scale, 60 / s.scale, 10 / s.scale, 10 / s.scale}, 0, kWhite);
        EXPECT_EQ(region.at(10, 10), region.opaque(0xFFFFFF));
        EXPECT_EQ(region.at(19, 19), region.opaque(0xFFFFFF));
        EXPECT_EQ(region.at(9, 10), region.opaque(0));
        EXPECT_EQ(region.at(20, 19), region.opaque(0));
        // The position is logical, but each image pixel takes one device pixel, so the 2 x 2 image
        // covers (30, 20) to (31, 21) at both scales.
        sub.image(Image{2, 2, {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u}}, 130 / s.scale,
                  70 / s.scale, 1);
        EXPECT_EQ(region.at(30, 20), region.opaque(0xFF0000));
        EXPECT_EQ(region.at(31, 21), region.opaque(0xFF0000));
        EXPECT_EQ(region.at(32, 22), region.opaque(0));
    }
}

// Row by row from the top, so pixel (x, y) is at index y * width + x.
std::vector<std::uint32_t> all_pixels(const Target& t) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) out.push_back(t.at(x, y));
    return out;
}

TEST(CairoRenderer, RightAlignedTextEndsAtItsX) {
    for (const Surface& s : kSurfaces) {
        SCOPED_TRACE(s.name());
        Target right(s.format, 160, 40), left(s.format, 160, 40), centre(s.format, 160, 40);
        CairoRenderer a(right.surface, s.scale), b(left.surface, s.scale), c(centre.surface, s.scale);
        TextStyle style;
        style.size = 13;
        style.color = kWhite;
        style.align = 2;
        a.text(100, 20, "Velmorant", style);
        style.align = 0;
        // The left-aligned drawing starts where the measured width says the right-aligned one
        // must, so text and text_width have to agree exactly for the pixels to match.
        const double width = b.text_width("Velmorant", style);
        // With a width of zero the three alignments would coincide and the comparisons would prove
        // nothing.
        EXPECT_GT(width, 0.0);
        b.text(100 - width, 20, "Velmorant", style);
        EXPECT_EQ(all_pixels(right), all_pixels(left));
        style.align = 1;
        c.text(100 - width / 2, 20, "Velmorant", style);
        EXPECT_EQ(all_pixels(centre), all_pixels(left)); // centred: half the advance to the left
        style.weight = 1;
        EXPECT_GT(b.text_width("Velmorant", style), width);
    }
}

TEST(CairoRenderer, MalformedTextDrawsAndLeavesTheRendererWorking) {
    // Names come from preset files and the network; a bad byte must not stop all later drawing.
    Target t(CAIRO_FORMAT_ARGB32, 120, 40), clean(CAIRO_FORMAT_ARGB32, 120, 40);
    CairoRenderer r(t.surface, 1), c(clean.surface, 1);
    TextStyle style;
    style.size = 12;
    style.color = kWhite;
    style.align = 2;
    // In order: a byte that UTF-8 never uses, a lone lead byte, a sequence cut short, a surrogate,
    // an overlong slash and a code point above U+10FFFF.
    for (const char* bad : {"ab\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"}) {
        r.text(100, 20, bad, style);
        EXPECT_GT(r.text_width(bad, style), 0.0) << bad;
    }
    // A bad byte counts as one replacement character, U+FFFD, which the second string spells out.
    EXPECT_DOUBLE_EQ(r.text_width("ab\xFF", style), c.text_width("ab\xEF\xBF\xBD", style));
    // Cairo contexts keep their first error and ignore later calls, so a fill that still arrives
    // shows that no bad string reached that state.
    r.fill({110, 30, 5, 5}, 0, kWhite);
    EXPECT_EQ(t.at(112, 32), 0xFFFFFFFFu);
}

TEST(CairoRenderer, OversizedLayersAndImagesDrawNothingAndLeaveTheRendererWorking) {
    Target t(CAIRO_FORMAT_ARGB32, 40, 40);
    CairoRenderer r(t.surface, 1.25);
    int draws = 0;
    // 50000 units at 1.25 are 62500 device pixels, beyond the 32767 that cairo allows for an image
    // side. No layer can be made, and its white must not reach the target by another way.
    r.cached(1, {0, 0, 50000, 10}, 1, [&draws](Renderer& layer) {
        ++draws;
        layer.clear(kWhite);
    });
    EXPECT_EQ(t.at(5, 5), 0xFF000000u);
    // Also over cairo's limit, this time as a source, and handed to each of the image calls.
    const Image wide{40000, 1, ImagePixels(40000, 0xFFFFFFFFu)};
    r.image(wide, 0, 0, 1);
    r.image_scaled(wide, {0, 0, 10, 10}, 0);
    r.image_rotated(wide, 5, 5, 1);
    r.backdrop(wide);
    // 16 pixels are promised and 3 are there. Drawing it would read past the end, so it has to be
    // refused.
    const Image mismatched{4, 4, ImagePixels(3, 0xFFFFFFFFu)};
    r.image(mismatched, 0, 0, 1);
    EXPECT_EQ(t.at(1, 1), 0xFF000000u);
    r.fill({20, 20, 8, 8}, 0, kWhite);
    EXPECT_EQ(t.at(27, 27), 0xFFFFFFFFu);
}

// Runs `draw` in a child process: false when it crashed or did not end within `seconds`, so a
// drawing call that never returns fails the case instead of hanging the run.
bool ends_cleanly(const std::function<void()>& draw, int seconds) {
    // The child works on a copy of the process, so the parent sees none of its drawing and has to
    // draw again to look at pixels.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        draw();
        ::_exit(0);
    }
    int status = 0;
    // A hundred polls of 10 ms make up one second.
    for (int waited = 0; waited < seconds * 100; ++waited) {
        // With WNOHANG the call returns 0 while the child still runs. A child ended by a signal
        // fails WIFEXITED and so counts as a crash.
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // Reached only after the time ran out. The child has been killed and waited for by then, so no
    // zombie remains.
    return false;
}

// Radii, centres, corners and angles far out of range or not numbers: each call ends at once,
// covers what the shape it stands for covers, and leaves the renderer drawing.
TEST(CairoRenderer, FarAndNonNumberGeometryDrawsPromptlyAndSanely) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kTurn = 2 * std::numbers::pi;
    // all means that each of the 256 pixels is white, none that not one is, and some that at least
    // one is.
    enum Covers { all, none, some };
    const Image opaque{16, 16, ImagePixels(256, 0xFFFFFFFFu)};
    const struct {
        const char* name;
        std::function<void(CairoRenderer&)> draw;
        Covers covers;
    } cases[] = {
        {"circle of radius 1e30", [](CairoRenderer& r) { r.circle(8, 8, 1e30, kWhite); }, all},
        {"circle of radius 1e300", [](CairoRenderer& r) { r.circle(8, 8, 1e300, kWhite); }, all},
        {"circle of infinite radius", [](CairoRenderer& r) { r.circle(8, 8, kInf, kWhite); }, all},
        {"circle of NaN radius", [](CairoRenderer& r) { r.circle(8, 8, kNan, kWhite); }, none},
        {"circle centred far away", [](CairoRenderer& r) { r.circle(1e300, -1e300, 4, kWhite); }, none},
        {"circle centred at NaN", [](CairoRenderer& r) { r.circle(kNan, kNan, 4, kWhite); }, some},
        {"ring of radius 1e300", [](CairoRenderer& r) { r.arc(8, 8, 1e300, 0, kTurn, kWhite, 2); }, none},
        {"ring over 1e300 radians", [](CairoRenderer& r) { r.arc(8, 8, 5, 0, 1e300, kWhite, 2); }, some},
        {"ring from -1e300 to 1e300", [](CairoRenderer& r) { r.arc(8, 8, 5, -1e300, 1e300, kWhite, 2); },
         some},
        {"ring starting at 1e300", [](CairoRenderer& r) { r.arc(8, 8, 5, 1e300, 1e300 + 1, kWhite, 2); },
         some},
        {"ring of infinite span", [](CairoRenderer& r) { r.arc(8, 8, 5, 0, kInf, kWhite, 2); }, none},
        {"ring of NaN angles", [](CairoRenderer& r) { r.arc(8, 8, 5, kNan, kNan, kWhite, 2); }, none},
        {"wedge of radius 1e300",
         [&opaque](CairoRenderer& r) { r.image_wedge(opaque, 0, 0, 0, 0, 1e300, 0, kTurn / 4); }, all},
        {"wedge of NaN angle", [&opaque](CairoRenderer& r) { r.image_wedge(opaque, 0, 0, 0, 0, 8, 0, kNan); },
         none},
        {"rounded rectangle of 1e300",
         [](CairoRenderer& r) {
             // A radius of half the side makes this a disc around the origin, far larger than the
             // window.
             r.fill({-1e300, -1e300, 2e300, 2e300}, 1e300, kWhite);
         },
         all},
        // Its corner is a circle of radius 5e29 around (5e29, 5e29), which misses the window.
        {"rounded rectangle of 1e30",
         [](CairoRenderer& r) {
             r.fill({0, 0, 1e30, 1e30}, 1e30, kWhite);
         },
         none},
        {"square corner of 1e30",
         [](CairoRenderer& r) {
             // Without rounding the corner at the origin is filled, unlike in the case before.
             r.fill({0, 0, 1e30, 1e30}, 0, kWhite);
         },
         all},
        {"gradient over 1e300",
         [](CairoRenderer& r) {
             r.gradient({-1e300, -1e300, 2e300, 2e300}, 1e300, kWhite, kWhite);
         },
         all},
        {"outline of 1e300",
         [](CairoRenderer& r) {
             // The line runs along the border of the huge shape, nowhere near the window.
             r.stroke({-1e300, -1e300, 2e300, 2e300}, 1e300, kWhite, 2);
         },
         none},
    };
    for (const auto& c : cases) {
        // Shared by the child and the parent, so that both draw exactly the same thing on a target
        // of their own.
        const auto run = [&c](Target& t) {
            CairoRenderer r(t.surface, 1);
            c.draw(r);
        };
        const bool ended = ends_cleanly(
            [&run] {
                Target t(CAIRO_FORMAT_ARGB32, 16, 16);
                run(t);
            },
            20);
        EXPECT_TRUE(ended) << c.name << ": did not end, or crashed";
        // Drawing it in this process would hang or crash the whole run.
        if (!ended) continue;
        Target t(CAIRO_FORMAT_ARGB32, 16, 16);
        run(t);
        int lit = 0;
        // Only fully white pixels count. A soft edge is taken neither as covered nor as a stray
        // mark.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) lit += t.at(x, y) == 0xFFFFFFFFu;
        if (c.covers == all) {
            EXPECT_EQ(lit, 256) << c.name;
        } else if (c.covers == none) {
            EXPECT_EQ(lit, 0) << c.name;
        } else {
            EXPECT_GT(lit, 0) << c.name;
        }
        EXPECT_EQ(cairo_surface_status(t.surface), CAIRO_STATUS_SUCCESS) << c.name;
        // A new renderer on the same surface shows that the surface itself was not left in an
        // error.
        CairoRenderer after(t.surface, 1);
        after.fill({0, 0, 16, 16}, 0, kBlack);
        // With radius 2 this is a disc around (6, 6). The far corner of pixel (6, 6) is 1.41 away,
        // so the pixel is fully covered.
        after.fill({4, 4, 4, 4}, 2, kWhite);
        EXPECT_EQ(t.at(6, 6), 0xFFFFFFFFu) << c.name << ": the renderer keeps drawing";
    }
}

TEST(CairoRenderer, CachedLayersRedrawOnHashOrPhaseOnly) {
    Target t(CAIRO_FORMAT_ARGB32, 120, 100);
    CairoRenderer r(t.surface, 1.25);
    int draws = 0;
    const auto content = [&](Renderer& layer) {
        ++draws;
        // Larger than the layer on purpose: the layer's own bounds must cut it off.
        layer.fill({0, 0, 200, 200}, 0, {1, 0, 0, 1});
    };
    const struct {
        const char* what;
        double x;
        std::uint64_t hash;
        // The running total of content calls after the step, not the calls made by it.
        int draws;
    } steps[] = {
        {"first draw", 10, 7, 1},
        {"same place", 10, 7, 1},
        {"by 4: 5 device pixels", 14, 7, 1},
        {"by 0.5: a new phase", 14.5, 7, 2},
        {"a new hash", 14.5, 8, 3},
        {"the same again", 14.5, 8, 3},
    };
    for (const auto& step : steps) {
        r.clear(kBlack);
        // What counts is the fraction of the device position: 10 and 14 land on 12.5 and 17.5 and
        // share a layer, while 14.5 lands on 18.125 and needs a new one.
        r.cached(1, {step.x, 10, 20, 20}, step.hash, content);
        EXPECT_EQ(draws, step.draws) << step.what;
        // A layer covers every device pixel it touches. At 12.5 it starts in column 12, fully red,
        // and with its end at 37.5 column 38 is the first one clear.
        const int x0 = int(std::floor(step.x * 1.25));
        EXPECT_EQ(t.at(x0, 13), 0xFFFF0000u) << step.what;
        EXPECT_EQ(t.at(x0 - 1, 13), 0xFF000000u) << step.what;
        EXPECT_EQ(t.at(int(std::ceil((step.x + 20) * 1.25)), 13), 0xFF000000u) << step.what;
    }

    // An empty function draws nothing and throws nothing, also over an existing layer.
    r.clear(kBlack);
    r.cached(1, {14.5, 10, 20, 20}, 8, {});
    r.cached(2, {14.5, 10, 20, 20}, 8, {});
    EXPECT_EQ(t.at(20, 15), 0xFF000000u);
    // Position and hash are those of the last step, yet the content is drawn again: the call with
    // the empty function did not leave the old layer for reuse.
    r.cached(1, {14.5, 10, 20, 20}, 8, content);
    EXPECT_EQ(draws, 4);
    EXPECT_EQ(t.at(20, 15), 0xFFFF0000u);

    // A layer inside a layer's content draws at window coordinates too.
    r.clear(kBlack);
    r.cached(3, {40, 40, 40, 40}, 1, [](Renderer& outer) {
        outer.cached(4, {60, 60, 8, 8}, 1, [](Renderer& inner) { inner.fill({60, 60, 8, 8}, 0, kWhite); });
    });
    // The inner square covers device pixels 75 to 84, and the outer layer 50 to 99. Were the
    // offset of the outer layer lost or added twice, the white would be elsewhere.
    EXPECT_EQ(t.at(76, 76), 0xFFFFFFFFu);
    EXPECT_EQ(t.at(74, 76), 0xFF000000u); // the outer layer is transparent around it
    EXPECT_EQ(t.at(86, 86), 0xFF000000u);
}

TEST(CairoRenderer, ShownLayersMatchCairoUnderEveryClip) {
    // The same translucent layer over the same background, once under a one-rectangle clip and once
    // under the same area split in two, which only cairo's own clipping can show.
    for (const Surface& s : kSurfaces) {
        SCOPED_TRACE(s.name());
        Target a(s.format, 90, 70), b(s.format, 90, 70);
        CairoRenderer ra(a.surface, s.scale), rb(b.surface, s.scale);
        const auto content = [](Renderer& layer) {
            layer.circle(30, 30, 18, {1, 0.4, 0.2, 0.6});
            layer.fill({14, 26, 40, 8}, 3, {0.2, 0.8, 1, 0.85});
        };
        // The layer runs down to 52.4 and the clip ends at 45, so the clip really cuts it.
        const Rect whole{5, 5, 50, 40};
        const Rect halves[] = {{5, 5, 25, 40}, {30, 5, 25, 40}};
        for (CairoRenderer* r : {&ra, &rb})
            r->gradient({0, 0, 80, 60}, 0, {0.1, 0.1, 0.3, 1}, {0.9, 0.9, 0.2, 1});
        ra.push_clip(&whole, 1);
        rb.push_clip(halves, 2);
        // 8.4 is a fractional device position at both scales, 8.4 and 10.5, so both paths must
        // place the layer with the same phase.
        ra.cached(1, {8.4, 8.4, 44, 44}, 1, content);
        rb.cached(1, {8.4, 8.4, 44, 44}, 1, content);
        ra.pop_clip();
        rb.pop_clip();
        ra.pop_clip(); // unbalanced: ignored, drawing goes on
        // This square lies outside the old clip, so it appears only if the clip is gone and the
        // extra pop did no harm.
        ra.fill({60, 50, 10, 10}, 0, kWhite);
        rb.fill({60, 50, 10, 10}, 0, kWhite);
        EXPECT_EQ(all_pixels(a), all_pixels(b));
        EXPECT_EQ(a.at(int(65 * s.scale), int(55 * s.scale)), a.opaque(0xFFFFFF));
    }
}

TEST(CairoRenderer, BlurRegionReusesItsResultForTheSameKeyAndSize) {
    Target t(CAIRO_FORMAT_ARGB32, 200, 120);
    CairoRenderer r(t.surface, 1.25);
    r.fill({20, 20, 30, 30}, 0, kWhite);
    const Rect glass{10, 10, 100, 60};
    // The last argument is the key. Whoever calls this has to change it when the pixels underneath
    // change, or the stored blur comes back.
    r.blur_region(glass, 0, 8, 1);
    const std::vector<std::uint32_t> first = all_pixels(t);
    // The white square begins at device pixel 25, so pixel 24 is lit only by the blur.
    EXPECT_NE(t.at(24, 24), 0xFFFFFFFFu); // blurred edge: neither white nor black
    EXPECT_NE(t.at(24, 24), 0xFF000000u);

    r.clear({0, 0, 1, 1});
    r.blur_region(glass, 0, 8, 1);
    // The index is row 30 of a target 200 pixels wide, plus column 30.
    EXPECT_EQ(t.at(30, 30), first[30 * 200 + 30]) << "the stored blur, not the new blue";
    EXPECT_EQ(t.at(190, 110), 0xFF0000FFu) << "outside the region";
    r.clear({0, 0, 1, 1});
    r.blur_region(glass, 0, 8, 2);
    // Blurring an evenly blue area gives the same blue, so this pixel shows that the new content
    // was read.
    EXPECT_EQ(t.at(30, 30), 0xFF0000FFu) << "a new key blurs the new pixels";
    r.blur_region({500, 500, 10, 10}, 0, 8, 3); // outside the surface: nothing
}

TEST(CairoRenderer, TargetsWithoutPixelsActAsTheDefaults) {
    // A recording surface has no pixel data: opacity groups and fades draw plainly.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    {
        CairoRenderer r(recording, 1);
        r.begin_opacity();
        r.begin_fade({0, 0, 10, 10}, 2);
        r.fill({0, 0, 10, 10}, 0, kWhite);
        r.end_fade();
        r.end_opacity(0.5);
        r.blur_region({0, 0, 10, 10}, 0, 4, 1);
    }
    // Replaying the recording onto an image makes its result readable.
    Target t(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(t.surface);
    cairo_set_source_surface(cr, recording, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Row 0 would have weight 0 under the fade and half strength under the group, so full white
    // means that neither was applied.
    EXPECT_EQ(t.at(5, 0), 0xFFFFFFFFu);
    cairo_surface_destroy(recording);

    // A surface that failed to be made: every operation is a no-op.
    cairo_surface_t* failed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, -1);
    {
        // For the negative size cairo returns a surface in an error state, not null. Nothing can
        // be read back from it, so the calls only have to return.
        CairoRenderer r(failed, 1.5);
        r.begin_opacity();
        r.fill({0, 0, 10, 10}, 0, kWhite);
        r.end_opacity(0.5);
        r.begin_fade({0, 0, 10, 10}, 2);
        r.end_fade();
        r.cached(1, {0, 0, 4, 4}, 1, [](Renderer& layer) { layer.clear(kWhite); });
        r.blur_region({0, 0, 10, 10}, 0, 4, 1);
        TextStyle style;
        r.text(0, 10, "x", style);
    }
    // The renderer went out of scope in the block above, before the surface is given up.
    cairo_surface_destroy(failed);
}

// A window-sized surface is laid out as cairo's own, starts black and transparent, and its pixels
// are a mapping of their own that goes with the surface; small ones are cairo's.
TEST(PixelSurface, LargeSurfacesMatchCairosAndGiveTheirPixelsBack) {
    struct Case {
        cairo_format_t format;
        int width, height;
        // Whether the pixels should have a mapping of their own. 1200 x 800 takes 3.84 MB, the
        // small case only 240,000 bytes.
        bool mapped;
    };
    const Case cases[] = {{CAIRO_FORMAT_RGB24, 1200, 800, true},
                          {CAIRO_FORMAT_ARGB32, 2400, 1600, true},
                          {CAIRO_FORMAT_ARGB32, 300, 200, false}};
    for (const Case& c : cases) {
        cairo_surface_t* ours = create_pixel_surface(c.format, c.width, c.height);
        cairo_surface_t* theirs = cairo_image_surface_create(c.format, c.width, c.height);
        ASSERT_EQ(cairo_surface_status(ours), CAIRO_STATUS_SUCCESS) << c.width;
        EXPECT_EQ(cairo_image_surface_get_stride(ours), cairo_image_surface_get_stride(theirs));
        EXPECT_EQ(cairo_image_surface_get_format(ours), c.format);
        const unsigned char* data = cairo_image_surface_get_data(ours);
        const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(ours)) * c.height;
        // Cairo clears its new image surfaces, so equal bytes mean that ours start at zero as
        // well.
        EXPECT_EQ(std::memcmp(data, cairo_image_surface_get_data(theirs), bytes), 0) << c.width;
        EXPECT_TRUE(test::mapping_holds(data));
        if (c.mapped) {
            // A mapping starts on a page boundary, which an ordinary heap block need not do.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % std::uintptr_t(sysconf(_SC_PAGESIZE)), 0u);
        }
        cairo_surface_destroy(ours);
        cairo_surface_destroy(theirs);
        if (c.mapped) {
            // Only the address is used here; the pixels are gone. The small case is left out
            // because freed heap memory may well stay mapped.
            EXPECT_FALSE(test::mapping_holds(data)) << c.width;
        }
    }
    // Both sides exceed cairo's limit of 32767. The refusal is a surface with an error status,
    // which is destroyed like any other.
    cairo_surface_t* refused = create_pixel_surface(CAIRO_FORMAT_ARGB32, 40000, 40000);
    EXPECT_NE(cairo_surface_status(refused), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(refused);
}

} // namespace
} // namespace velmorant::ui
