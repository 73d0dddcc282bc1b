// Writes png/asset_sheet.png into the build folder: every SVG template and the logo, rasterised as a
// flat skin's dark ("Velm Pink") and light ("Ice") themes give them, at 100 % (top row) and 125 %
// (bottom row), arranged like a page of the editor. It is compared with nothing; the pixel checks are
// in assets_test.cpp.
#include "tests/render/asset_recipes.h"

#include "render/assets.h"
#include "render/image.h"
#include "render/skin.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace velmorant::ui {
namespace {

namespace r = recipes;

// Size of one theme's block in unscaled units; all coordinates in draw_block are in these units
// too.
constexpr double kBlockW = 820;
constexpr double kBlockH = 430;

// Holds references to the image and theme, so it must not outlive them. draw() takes unscaled
// positions and sizes and passes the scale along.
struct Block {
    Image& image;
    const Theme& t;
    double s;

    void draw(const char* name, const Vars& vars, double x, double y, double w, double h) {
        composite_asset(image, name, vars, s, x, y, w, h);
    }
};

// The three layers share one square, so their centres coincide; body, arc and pointer go on in
// this order, each over the one before. The side must match the one knob() computes.
void draw_knob(Block& b, double x, double y, double radius, int accent, bool off) {
    const double side = 2 * (radius + 10);
    b.draw("knob_body", r::knob_body(b.t, radius, off), x, y, side, side);
    b.draw("knob_arc", r::knob_arc(b.t, radius, accent, off), x, y, side, side);
    b.draw("knob_pointer", r::knob_pointer(b.t, radius, off), x, y, side, side);
}

void draw_dot(Block& b, const Color& color, const Color& ring, double radius, double ring_a, double x,
              double y) {
    const double side = 2 * (radius + 10);
    b.draw("dot", r::dot(color, ring, radius, ring_a), x, y, side, side);
}

void draw_block(Image& image, const Theme& t, double s) {
    Block b{image, t, s};
    b.draw("background", r::background(t, kBlockW, kBlockH), 0, 0, kBlockW, kBlockH);
    const Image logo = render_png("logo", 104, 52, s);
    // composite() takes whole pixels, unlike draw(), so the position is scaled and rounded here:
    // at 125 % the 14 becomes 17.5 and then 18.
    composite(image, logo, static_cast<int>(std::lround(14 * s)), static_cast<int>(std::lround(4 * s)), 1);

    // The main card: knobs, well, bars, every button state, pills and the control dots.
    b.draw("panel", r::panel(t, 470, 350), 20, 64, 470, 350);
    draw_knob(b, 34, 78, 24, 0, false);
    draw_knob(b, 106, 78, 24, 1, false);
    draw_knob(b, 178, 78, 24, 2, true);
    // The larger knob has an 80-unit canvas instead of 68, so it starts 6 units higher to keep its
    // centre on the others' line at y = 112.
    draw_knob(b, 252, 72, 30, 0, false);
    b.draw("well", r::well(t, 130, 60), 344, 84, 130, 60);
    b.draw("bar", r::bar(t, 200, 0), 28, 160, 216, 22);
    b.draw("bar", r::bar(t, 200, 1), 28, 180, 216, 22);
    b.draw("bar", r::bar(t, 200, 2), 28, 200, 216, 22);
    // Part 6 is the dimmed tertiary bar. Rows are 20 apart with canvases 22 high, so neighbours
    // overlap by 2 units within their 8-unit margins.
    b.draw("bar", r::bar(t, 200, 6), 28, 220, 216, 22);
    b.draw("bar", r::bar(t, 200, 3), 254, 160, 216, 22);
    b.draw("bar", r::bar(t, 200, 4), 254, 180, 216, 22);
    // Four buttons to a row. The canvases are 120 wide but 112 apart, so their margins overlap and
    // the 100-unit bodies are left 12 apart. State 5 lands at (138, 290).
    for (int state = 0; state < 8; ++state)
        b.draw("button", r::button(t, 100, 28, state), 26 + (state % 4) * 112, 246 + (state / 4) * 44, 120,
               48);
    b.draw("well", r::pill(t, 70, 18), 36, 350, 70, 18);
    b.draw("well", r::pill(t, 44, 17), 116, 350, 44, 17);
    // The dots differ in size, so each y is chosen to put its centre at 359: 340 + 19 for radius
    // 9, 344 + 15 for radius 5. The ghost's 342 + 17 gives the same line.
    draw_dot(b, t.band(0), r::kWhite, 9, 0.55, 168, 340);
    draw_dot(b, t.env_slot(1), r::kWhite, 5, 0.65, 210, 344);
    draw_dot(b, t.primary, r::kWhite, 6, 0.75, 242, 343);
    draw_dot(b, t.light ? r::kWhite : mix(t.text, t.primary, 0.08), t.primary, 7, 0.9, 276, 342);
    draw_dot(b, mix(t.secondary, t.panel, 0.25), t.text, 5, 0.35, 312, 344);
    b.draw("ghost", r::ghost(t, t.band(2)), 344, 342, 34, 34);

    // The side card: the two tool icons and every icon in its three states.
    b.draw("panel", r::panel(t, 290, 200), 510, 64, 290, 200);
    b.draw("envelope-freezer", r::tool(t), 530, 76, 96, 96);
    b.draw("pitch-baker", r::tool(t), 640, 76, 96, 96);
    const struct {
        const char* path;
        double zoom;
    } icons[] = {
        {"M16.5 9 L11 14 L16.5 19", 1},
        {"M11.5 9 L17 14 L11.5 19", 1},
        {"M9 11.5 L14 17 L19 11.5", 1},
        {"M8 14 h.1 M14 14 h.1 M20 14 h.1", 1},
        {"M7 9 H21 M7 14 H21 M7 19 H21", 1},
        {"M9.5 9.5 L18.5 18.5 M18.5 9.5 L9.5 18.5", 1},
        {r::kGear, 0.65},
    };
    // One colour per row: normal, on a lit button, and faint. The order must match the state index
    // used below.
    const Color* colors[] = {&t.text, &t.on_primary, &t.text_faint};
    for (int state = 0; state < 3; ++state) {
        // "on" icons sit on a primary fill, as they do on a lit button.
        if (state == 1) b.draw("button", r::button(t, 238, 26, 3), 516, 168 + 28 * state - 10, 258, 46);
        for (int i = 0; i < 7; ++i)
            b.draw("icon", r::icon(icons[i].path, *colors[state], icons[i].zoom), 524 + 34 * i,
                   168 + 28 * state, 28, 28);
    }

    // A display well with band dots and where modulation moves them.
    b.draw("well", r::well(t, 290, 134), 510, 280, 290, 134);
    for (int i = 0; i < 4; ++i) {
        draw_dot(b, t.band(i), r::kWhite, 9, 0.55, 526 + 66 * i, 300 + (i % 2) * 40);
        // The ghost's centre ends up 24 units right of and 16 below its dot's centre: 552 + 17
        // against 526 + 19, and 318 + 17 against 300 + 19.
        b.draw("ghost", r::ghost(t, t.band(i)), 552 + 66 * i, 318 + (i % 2) * 40, 34, 34);
    }
}

TEST(AssetSheet, EveryTemplateInBothThemesAtTwoScales) {
    const Theme themes[2] = {flat_skin(builtin_themes()[0].spec, 100, {})->theme,
                             flat_skin(builtin_themes()[2].spec, 100, {})->theme};
    // The themes are picked by index, so these checks stop the test if a reordered table would put
    // a theme of the wrong kind in a column.
    ASSERT_FALSE(themes[0].light);
    ASSERT_TRUE(themes[1].light);
    const double scales[2] = {1.0, 1.25};
    // Wide enough for two blocks at the larger scale, 2 * 820 * 1.25 = 2050 pixels. The 100 % row
    // needs 1640 of them and leaves the grey fill visible on its right.
    const int width = static_cast<int>(2 * kBlockW * scales[1]);
    const int height = static_cast<int>(kBlockH * (scales[0] + scales[1]));
    // Scale 1, because width and height are already in pixels.
    Image sheet = sprite_canvas(1, width, height);
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), premultiplied(Color{0.5, 0.5, 0.52, 1}, 1));
    int top = 0;
    for (double s : scales) {
        for (int i = 0; i < 2; ++i) {
            Image block = sprite_canvas(s, kBlockW, kBlockH);
            draw_block(block, themes[i], s);
            composite(sheet, block, i * block.width, top, 1);
        }
        // Rounds the row height up to whole pixels, 537.5 to 538. The small subtraction keeps a
        // floating-point excess on a whole number, such as 430.0000001, from adding a row.
        top += static_cast<int>(std::ceil(kBlockH * s - 1e-6));
    }

    const std::filesystem::path dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "asset_sheet.png").string();
    // Cairo draws from the sheet's own pixels without copying them, so the sheet must live until
    // the surface is destroyed. ARGB32 expects premultiplied 32-bit pixels, four bytes each, hence
    // the stride.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(sheet.pixels.data()),
                                            CAIRO_FORMAT_ARGB32, sheet.width, sheet.height, sheet.width * 4);
    // A failed surface creation shows up here as well, since cairo then returns an error surface
    // whose status the write passes on. EXPECT instead of ASSERT lets the destroy below run either
    // way.
    EXPECT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS) << file;
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace velmorant::ui
