// Writes png/render_sheet.png into the build folder: every drawing operation of the cairo renderer
// in a dark and a light theme's colours at 100 % and 125 %, for a reader to look at.
#include "render/cairo_renderer.h"
#include "render/color_alpha.h"
#include "render/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

// Panel size in logical units; multiplied by the scale it gives device pixels, 700 x 500 at 125 %.
constexpr double kPanelW = 560, kPanelH = 400;
constexpr double pi = std::numbers::pi;

// A soft ball of the given colour, drawn by coverage: an image made without cairo.
Image ball(int size, const Color& color) {
    Image image{size, size, ImagePixels(std::size_t(size) * size)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double cover = round_rect_coverage(x, y, 0, 0, size, size, size / 2.0);
            // Brightness is 1 at a point 35 % in from the left and top, (14, 14) for a size of 40,
            // and drops by half the distance relative to the size. Even at the far corner it stays
            // above 0.5, so no channel turns negative.
            const double shade = 1.0 - 0.5 * std::hypot(x - size * 0.35, y - size * 0.35) / size;
            image.pixels[std::size_t(y) * size + x] =
                premultiplied({color.r * shade, color.g * shade, color.b * shade, 1}, cover);
        }
    return image;
}

// Dividing by w - 1 makes the last column exactly the end colour, so w must be at least 2; a width
// of 1 would compute 0 / 0. The corner radius of half the height rounds the ends.
Image bar(int w, int h, const Color& from, const Color& to) {
    Image image{w, h, ImagePixels(std::size_t(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.pixels[std::size_t(y) * w + x] = premultiplied(
                mix(from, to, double(x) / (w - 1)), round_rect_coverage(x, y, 0, 0, w, h, h / 2.0));
    return image;
}

// Draws one panel in logical coordinates, which the renderer scales; just the images are built in
// device pixels here. The rows are laid out by hand, so moving a shape means moving its label too.
void draw_panel(CairoRenderer& r, const Theme& t, const char* name) {
    const double s = r.scale();
    const int dw = int(std::ceil(kPanelW * s)), dh = int(std::ceil(kPanelH * s));
    // backdrop: a device-sized picture, background at the top fading to the well colour.
    Image back{dw, dh, ImagePixels(std::size_t(dw) * dh)};
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            back.pixels[std::size_t(y) * dw + x] =
                premultiplied(mix(t.background, t.well, double(y) / dh), 1);
    // The backdrop goes in before everything else, since the later calls paint over it.
    r.backdrop(back);

    TextStyle label;
    label.size = 10;
    label.color = t.text_dim;
    TextStyle title;
    title.size = 15;
    title.weight = 1;
    title.color = t.text;
    // The temporary string lives until the end of the full expression, so the pointer from c_str()
    // is valid for the whole call.
    r.text(14, 22, (std::string(name) + "  at " + std::to_string(int(std::lround(s * 100))) + " %").c_str(),
           title);

    // Row 1: shapes.
    r.fill({10, 32, kPanelW - 20, 78}, 12, t.panel);
    r.fill({20, 42, 60, 40}, 8, t.primary);
    r.stroke({92, 42, 60, 40}, 8, t.secondary, 2);
    r.gradient({164, 42, 70, 40}, 20, t.primary, with_alpha(t.secondary, 0.2));
    r.circle(266, 62, 20, t.tertiary);
    // The arc sweeps 1.5 pi, three quarters of a turn; its end lies beyond 2 pi so that it stays
    // greater than the start.
    r.arc(320, 62, 18, 0.75 * pi, 2.25 * pi, t.secondary, 4);
    const Point zig[] = {{352, 80}, {372, 46}, {392, 78}, {412, 48}, {432, 76}};
    r.polyline(zig, 5, t.primary, 3);
    // The point count is passed separately and has to match the array. The base line at 82 lies
    // just below the lowest point, at 80.
    const Point wave[] = {{446, 80}, {460, 52}, {474, 70}, {488, 44}, {502, 66}, {540, 58}};
    r.area(wave, 6, 82, with_alpha(t.secondary, 0.9), with_alpha(t.secondary, 0.0));
    const char* names1[] = {"fill", "stroke", "gradient", "circle", "arc", "polyline", "area"};
    // Each position is the centre of its shape, for example 20 + 60 / 2 = 50 for the fill, and
    // matches the centred label style. The loop's 7 must agree with both arrays.
    const double xs1[] = {50, 122, 199, 266, 320, 392, 493};
    label.align = 1;
    for (int i = 0; i < 7; ++i) r.text(xs1[i], 100, names1[i], label);

    // Row 2: text.
    r.fill({10, 116, kPanelW - 20, 70}, 12, t.panel);
    // Two thin rules mark x = 140 and x = 420, so misaligned text is easy to see: left text starts
    // at the first, right text ends at the second, and centred text sits midway at 280.
    r.fill({140, 122, 1, 56}, 0, t.line);
    r.fill({420, 122, 1, 56}, 0, t.line);
    TextStyle text;
    text.size = 13;
    text.color = t.text;
    r.text(140, 140, "left at the line", text);
    text.align = 1;
    text.color = t.text_dim;
    r.text(280, 158, "centred text", text);
    text.align = 2;
    text.color = t.text_faint;
    r.text(420, 140, "right at the line", text);
    text.align = 0;
    text.weight = 1;
    text.color = t.primary;
    // Measured in the very style it is drawn with, so the bar below, starting at the same x of
    // 428, shows whether the measured width agrees with the drawn text.
    const double width = r.text_width("bold primary", text);
    r.text(420 + 8, 176, "bold primary", text);
    r.fill({428, 180, width, 1.5}, 0, t.primary);
    r.fill({20, 164, 100, 18}, 9, t.primary);
    TextStyle on;
    on.size = 11;
    on.weight = 1;
    on.align = 1;
    on.color = t.on_primary;
    r.text(70, 177, "on_primary", on);

    // Row 3: images.
    r.fill({10, 192, kPanelW - 20, 88}, 12, t.panel);
    // Images are sized in device pixels, rounded up: at 125 % the ball is 50 pixels wide and the
    // bar 88 x 18. Their positions stay logical.
    const Image dot = ball(int(std::ceil(40 * s)), t.tertiary);
    const Image long_bar = bar(int(std::ceil(70 * s)), int(std::ceil(14 * s)), t.primary, t.secondary);
    r.image(dot, 20, 200, 1);
    r.image(dot, 70, 200, 0.4);
    r.image_clipped(dot, 120, 200, {120, 200, 40, 20});
    // (190, 220) is the middle of the 40-unit ball placed at (170, 200), and 24 exceeds its half
    // width of 20, so the ball's round outline stays whole within the wedge.
    r.image_wedge(dot, 170, 200, 190, 220, 24, -0.5 * pi, pi);
    r.image_rotated(long_bar, 265, 220, -0.5);
    // The square ball goes into a 90 x 40 box, so the stretch differs between the two axes.
    r.image_scaled(dot, {320, 200, 90, 40}, 10);
    // The gradient spans both rectangles and the gap from 460 to 470, which must stay empty, as
    // must the part below the shorter one. The clip has to be popped before the labels, which lie
    // outside it.
    const Rect two[] = {{430, 200, 30, 40}, {470, 200, 60, 18}};
    r.push_clip(two, 2);
    r.gradient({430, 200, 100, 40}, 0, t.secondary, t.tertiary);
    r.pop_clip();
    const char* names3[] = {"image", "alpha 0.4", "clipped", "wedge", "rotated", "scaled", "two clips"};
    const double xs3[] = {40, 90, 140, 190, 265, 365, 480};
    for (int i = 0; i < 7; ++i) r.text(xs3[i], 270, names3[i], label);

    // Row 4: layers, groups, fades and glass.
    r.fill({10, 286, kPanelW - 20, 104}, 12, t.panel);
    // The callback draws in panel coordinates, not relative to its layer: 38 + i * 40 is the
    // centre of the 36-unit box starting at 20 + i * 40. The arcs end at 1.25, 1.75 and 2.25 pi.
    for (int i = 0; i < 3; ++i)
        r.cached(i, {20.0 + i * 40, 296, 36, 36}, std::uint64_t(i), [&t, i](Renderer& layer) {
            layer.circle(38.0 + i * 40, 314, 16, t.well);
            layer.arc(38.0 + i * 40, 314, 13, 0.75 * pi, (0.75 + 0.5 * (i + 1)) * pi, t.band(i), 3);
        });
    // The circles overlap, with centres 20 apart and radii of 16. Faded as one group, the second
    // hides the first where they meet; faded singly, the first would shine through.
    r.begin_opacity();
    r.circle(158, 314, 16, t.primary);
    r.circle(178, 314, 16, t.secondary);
    r.end_opacity(0.5);
    r.begin_fade({210, 294, 90, 48}, 12);
    for (int i = 0; i < 6; ++i) r.fill({210, 294.0 + i * 8, 90, 4}, 0, t.text);
    r.end_fade();
    // These shapes must be drawn before blur_region, which works on what is already there. The
    // circles and the first box stick out of the glass, so sharp and blurred parts can be
    // compared; the outline comes afterwards and stays crisp.
    r.circle(350, 310, 18, t.primary);
    r.fill({380, 296, 40, 30}, 4, t.secondary);
    r.circle(470, 320, 22, t.tertiary);
    r.fill({500, 294, 40, 8}, 0, t.text);
    r.blur_region({330, 300, 200, 40}, 10, 12, 1);
    r.stroke({330, 300, 200, 40}, 10, with_alpha(t.shine, 0.3), 1);
    const char* names4[] = {"cached x3", "opacity", "fade", "blur_region"};
    const double xs4[] = {78, 168, 255, 430};
    for (int i = 0; i < 4; ++i) r.text(xs4[i], 372, names4[i], label);
}

TEST(RenderSheet, WritesEveryOperationInTwoThemesAndScales) {
    const double scales[] = {1.0, 1.25};
    const int gap = 12;
    // Two panels side by side with three gaps: 36 + 560 + 700 = 1296. Both rows get the height of
    // the larger scale, so the sheet is 36 + 2 * 500 = 1036 high.
    const int sheet_w = gap * 3 + int(std::ceil(kPanelW)) + int(std::ceil(kPanelW * 1.25));
    const int sheet_h = gap * 3 + 2 * int(std::ceil(kPanelH * 1.25));
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheet_w, sheet_h);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    const BuiltinTheme* themes = builtin_themes();
    const BuiltinTheme* chosen[] = {&themes[0], &themes[2]}; // "Velm Pink" and "Ice"
    int y = gap;
    for (const BuiltinTheme* theme : chosen) {
        int x = gap;
        for (double s : scales) {
            const int w = int(std::ceil(kPanelW * s)), h = int(std::ceil(kPanelH * s));
            cairo_surface_t* panel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
            {
                // The inner scope destroys the renderer before the panel is flushed, copied and
                // released, so it cannot outlive its surface.
                CairoRenderer r(panel, s);
                draw_panel(r, derive_theme(theme->spec), theme->name);
            }
            cairo_surface_flush(panel);
            cairo_set_source_surface(cr, panel, x, y);
            cairo_paint(cr);
            // cairo counts references: the context still holds the panel as its source, so this
            // gives up just the reference created above.
            cairo_surface_destroy(panel);
            x += w + gap;
        }
        y += int(std::ceil(kPanelH * 1.25)) + gap;
    }
    cairo_destroy(cr);
    const std::filesystem::path dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "render_sheet.png").string();
    // EXPECT and not ASSERT, so a failed write still reaches the release of the sheet.
    EXPECT_EQ(cairo_surface_write_to_png(sheet, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_destroy(sheet);
}

} // namespace
} // namespace velmorant::ui
