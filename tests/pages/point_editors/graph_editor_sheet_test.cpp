// The envelope and waveshaper editors drawn by the cairo renderer through their cached layers, in a
// dark and a light theme: pixel probes of the bar line, the playhead, the hot segment's wide stroke
// and the waveshaper's diagonal, and the blocks written as png/graph_editor_sheet.png (dark on top,
// light below) for a person to look at.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/live_state.h"
#include "model/envelope.h"
#include "model/make_module.h"
#include "pages/point_editors/envelope_editor.h"
#include "pages/point_editors/shaper_editor.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/page_model.h"
#include "tests/pages/point_editors/sheet_pixels.h"
#include "tests/widgets/skin_sheet.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::channel_distance;
using test::pixel;

// Draws one graph editor per block on a cairo surface of its own, probes a few pixels and copies
// the block into a cell of a sheet. A block's set_up fills a fresh model and editor, the loop body
// paints the well and then the editor, and the block's probe, if it has one, reads the finished
// surface. The outer loop runs over the themes and picks the row, the inner one runs over the
// blocks and picks the column. Probes compare with colours of the theme in use, so the same ones
// serve both rows.
constexpr int kBlockW = 320;
constexpr int kBlockH = 180;
// The probe coordinates follow from this rectangle: position p lands at x = 20 + 280 · p and value
// v at y = 160 - 140 · v. Moving or resizing it means working out each probe again.
constexpr Rect kArea{20, 20, 280, 140};
constexpr int kEnv = 5;
constexpr int kShaperId = 3;

// Takes the opacity from `alpha` and ignores top.a. `below` counts as opaque, so the result has
// alpha 1.
Color over(Color top, double alpha, const Color& below) {
    return {below.r + (top.r - below.r) * alpha, below.g + (top.g - below.g) * alpha,
            below.b + (top.b - below.b) * alpha, 1.0};
}

// Copies the points without a bounds check, so `pts` must fit into EnvShape::points. Passing 0 for
// `on` gives the same curve switched off.
EnvShape flat(std::vector<ShapePt> const& pts, std::uint8_t on = 1) {
    EnvShape s;
    s.on = on;
    s.count = int(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) s.points[i] = pts[i];
    return s;
}

// One block: the patch and choices it needs, then whether it shows an envelope or a waveshaper.
struct Block {
    const char* name;
    bool shaper;
    // Called for every block without a check, so it must be set even when there is nothing to
    // change; `probe` may be null, and such a block is only drawn on the sheet.
    std::function<void(test::PageModel&, PointEditor&)> set_up;
    std::function<void(cairo_surface_t*, const Theme&)> probe;
};

TEST(GraphEditorSheet, EnvelopeAndWaveshaperEditorsInBothThemes) {
    std::vector<std::shared_ptr<Skin>> keep;
    const Theme& light = test::light_theme(keep, 100);
    const std::vector<Block> blocks = {
        {"3/4 bar", false,
         [](test::PageModel& m, PointEditor&) {
             m.patch.envelopes[kEnv].length = 4.0f;
             m.choices["meter.env5"] = 2;
             // A level curve at 0.8 runs at y = 160 - 112 = 48, which leaves the row y = 30 to the
             // bar line alone.
             write_env(m.patch, kEnv, flat({{0, 0.8f, 0, 1}, {1, 0.8f, 0, 1}}));
         },
         [](cairo_surface_t* s, const Theme& t) {
             // Beat 3 of 4 at x = round(20 + 3 · 70) = 230, 1.5 wide, above the curve.
             EXPECT_LT(channel_distance(pixel(s, 230, 30), over(t.text, 0.3, t.well)), 0.02) << "bar line";
             EXPECT_LT(channel_distance(pixel(s, 232, 30), t.well), 0.02) << "beside it";
         }},
        {"stairs", false,
         [](test::PageModel& m, PointEditor&) {
             m.patch.envelopes[kEnv].length = 2.0f;
             write_env(m.patch, kEnv,
                       flat({{0, 0.1f, -5.0f / 7.0f, 4}, {0.7f, 0.9f, 0, 0}, {1, 0.3f, 0, 1}}));
         },
         nullptr},
        {"hot segment", false,
         [](test::PageModel& m, PointEditor& e) {
             m.patch.envelopes[kEnv].length = 1.0f;
             // Two equal halves at one height, split at x = 160, so the probes at x = 95 and x =
             // 235 differ only in which segment is hot.
             write_env(m.patch, kEnv, flat({{0, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {1, 0.5f, 0, 1}}));
             // Hover and glow are written straight into the editor, since no tick runs here to
             // raise the glow.
             e.hover_point = 0;
             e.glows[0] = 1.0;
         },
         [](cairo_surface_t* s, const Theme& t) {
             // The curve runs along y = 90: the wide stroke reaches 4.5 above it, the curve's own
             // glow 3.
             EXPECT_GT(channel_distance(pixel(s, 95, 86), t.well), 0.05) << "the hot segment's wide stroke";
             EXPECT_LT(channel_distance(pixel(s, 235, 86), t.well), 0.02) << "the other segment has none";
         }},
        {"playhead", false,
         [](test::PageModel& m, PointEditor&) {
             m.patch.envelopes[kEnv].length = 1.0f;
             // The curve lies on the bottom edge at y = 160 while the live value is 0.25, so a dot
             // found at y = 125 must come from the live value and not from the curve.
             write_env(m.patch, kEnv, flat({{0, 0, 0, 1}, {1, 0, 0, 1}}));
             LiveState& live = m.make_live();
             live.key_held.store(1);
             live.modulator_positions[kEnv].store(0.5f);
             live.modulator_values[kEnv].store(0.25f);
         },
         [](cairo_surface_t* s, const Theme& t) {
             // At (160, 125): the line 1 wide at 159.5, the dot of radius 4.5.
             EXPECT_GT(channel_distance(pixel(s, 160, 40), t.well), 0.05) << "the playhead line";
             EXPECT_LT(channel_distance(pixel(s, 163, 40), t.well), 0.02) << "beside it";
             EXPECT_LT(channel_distance(pixel(s, 161, 125), t.text), 0.05) << "the playhead dot";
         }},
        {"off", false,
         [](test::PageModel& m, PointEditor&) {
             m.patch.envelopes[kEnv].length = 2.0f;
             write_env(m.patch, kEnv, flat({{0, 0, 0.6f, 0}, {0.4f, 1, -0.5f, 0}, {1, 0.2f, 0, 2}}, 0));
             m.make_live().key_held.store(1);
         },
         nullptr},
        {"legacy", false,
         [](test::PageModel& m, PointEditor&) {
             m.patch.oscillators[kEnv].adsr_mode = 1; // no effect: only envelopes 0..2 follow one
             m.patch.envelopes[kEnv].length = 2.0f;
             write_env(m.patch, kEnv, flat({{0, 0, 0.6f, 0}, {0.4f, 1, -0.5f, 0}, {1, 0.2f, 0, 2}}));
         },
         nullptr},
        {"shaper default", true, [](test::PageModel&, PointEditor&) {}, nullptr},
        {"shaper 8 points", true,
         [](test::PageModel& m, PointEditor& e) {
             // Module 0 was made a waveshaper by the loop body before set_up runs, so only its
             // curve is filled in here.
             ShaperData& c = m.patch.rack.modules[0].shaper;
             c.count = 8;
             c.x = {0, 0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f, 1};
             c.y = {0, 0.05f, 0.02f, 0.05f, 0.1f, 0.3f, 0.6f, 1};
             e.hover_point = 6;
             e.glows[6] = 1.0;
         },
         [](cairo_surface_t* s, const Theme& t) {
             // The diagonal from (20, 160) to (300, 20) passes (124.5, 107.75), far above the curve.
             EXPECT_GT(channel_distance(pixel(s, 124, 107), t.well), 0.03) << "the diagonal";
             EXPECT_LT(channel_distance(pixel(s, 124, 100), t.well), 0.02) << "above it";
         }},
        {"shaper bypassed", true,
         [](test::PageModel& m, PointEditor&) {
             m.patch.rack.modules[0].enabled = 0;
             ShaperData& c = m.patch.rack.modules[0].shaper;
             c.count = 3;
             c.x = {0, 0.3f, 1};
             c.y = {0.2f, 0.8f, 0.9f};
         },
         nullptr},
    };

    const int columns = int(blocks.size());
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns * kBlockW, 2 * kBlockH);
    cairo_t* cr = cairo_create(sheet);
    int row = 0;
    // The order matters: row 0 is labelled dark and takes the default spec, row 1 is labelled
    // light.
    for (const ThemeSpec& spec : {ThemeSpec{}, light.spec}) {
        const auto skin = flat_skin(spec, 100, Size{});
        const Theme& t = skin->theme;
        for (int column = 0; column < columns; ++column) {
            const Block& b = blocks[std::size_t(column)];
            SCOPED_TRACE(std::string(b.name) + (row ? " light" : " dark"));
            // A new model for each block and theme keeps the patch, choices and live state of one
            // block out of the next.
            test::PageModel model;
            model.size = {kBlockW, kBlockH};
            model.patch.rack.count = 1;
            // The id given here has to be the one the ShaperEditor is built with below.
            model.patch.rack.modules[0] = make_module(ModuleType::Waveshaper, kShaperId, 0);
            std::unique_ptr<PointEditor> editor;
            if (b.shaper)
                editor = std::make_unique<ShaperEditor>(model, kShaperId);
            else
                editor = std::make_unique<EnvelopeEditor>(model, kEnv);
            editor->rect = kArea;
            editor->layer = 1;
            b.set_up(model, *editor);

            cairo_surface_t* block = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBlockW, kBlockH);
            {
                // The inner scope ends the renderer and painter before the surface is flushed and
                // its pixels are read.
                CairoRenderer renderer(block, 1.0);
                renderer.clear(t.background);
                Painter painter(renderer, *skin, false);
                // The well reaches 8 px past the editor on each side, from (12, 12) to (308, 168),
                // so every probe inside kArea has t.well beneath it.
                renderer.fill({kArea.x - 8, kArea.y - 8, kArea.w + 16, kArea.h + 16}, 8, t.well);
                editor->decorate(painter);
                editor->paint(painter);
            }
            // Cairo asks for a flush before a surface's memory is read directly, so this comes
            // ahead of the probe.
            cairo_surface_flush(block);
            if (b.probe) b.probe(block, t);
            // The offset moves the block into its cell. The source is transparent outside its own
            // bounds, so painting without a clip leaves the other cells as they are.
            cairo_set_source_surface(cr, block, column * kBlockW, row * kBlockH);
            cairo_paint(cr);
            // Drops only this function's reference; the context keeps its own for as long as the
            // block is its source.
            cairo_surface_destroy(block);
        }
        ++row;
    }
    cairo_destroy(cr);
    cairo_surface_flush(sheet);
    test::write_sheet_png(sheet, "graph_editor_sheet.png");
    cairo_surface_destroy(sheet);
}

} // namespace
