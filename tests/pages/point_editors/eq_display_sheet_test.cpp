// The EQ editor drawn by the cairo renderer, every band type and the live states, in a dark and a
// light theme: pixel probes of the curve near a bell's peak, a selected band's ring, a ghost's
// ring and the spectrum's fade from the bottom row to the top, and the blocks written as
// png/eq_display_sheet.png (dark on top, light below) for a person to look at.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/live_state.h"
#include "model/band_types.h"
#include "model/make_module.h"
#include "pages/point_editors/eq_editor.h"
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
using test::raw_pixel;

// The sheet is drawn at scale 1, so these are whole pixels. kArea leaves 20 px at the sides and 16
// above and below; the well reaches 8 and 6 px past it, and the caption needs what is left at the
// bottom.
constexpr int kBlockW = 320;
constexpr int kBlockH = 200;
constexpr Rect kArea{20, 16, 280, 168};
// Serves as the module's id and, times 64, as the base of its modulation targets, so the module a
// test makes must carry this id for the routes to reach it.
constexpr int kEqId = 4;

// Fills in slope, spread, comb and peak fields whatever the type, so one helper serves every row
// of kBandTypes.
BandData band(int32_t type, float freq, float gain) {
    BandData b = default_band();
    b.on = 1;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = 1.4f;
    b.slope = 2.0f;
    b.spread = 0.6f;
    b.comb_feedback = 0.6f;
    b.comb_mix = 0.5f;
    b.peaks = 5;
    b.spread_mode = 2;
    b.spread_dir = 2;
    return b;
}

// Slot 0 must already hold the EQ; the tests put it there before a set_up or a change runs.
ModuleData& eq_of(test::PageModel& m) {
    return m.patch.rack.modules[0];
}

// A live engine with modulator 1 at 0.8 moving band 0's gain and frequency, and a spectrum falling
// from -10 dB at the bottom of the range to below the floor at the top.
void modulate(test::PageModel& m) {
    // A band moves only with a key held, its envelope switched on and a route naming that
    // envelope, so all three are set. The third route value is the depth: gain moves by 0.8 * 0.5
    // * 24 = 9.6 dB and frequency by 0.8 * 0.3 * 5 = 1.2 octaves. A band at 500 Hz and +3 dB gets
    // its ghost near 1149 Hz and +12.6 dB.
    LiveState& live = m.make_live();
    live.key_held.store(1);
    live.modulator_values[1].store(0.8f);
    m.patch.envelopes[1].on = 1;
    m.patch.routes.count = 2;
    m.patch.routes.items[0] = {1, kEqId * 64 + 0, 0.5f, 0, 0.0f, 0.0f, 0};
    m.patch.routes.items[1] = {1, kEqId * 64 + 1, 0.3f, 0, 0.0f, 0.0f, 0};
    // The levels pass the -56 dB floor between index 131, at -55.85, and index 132, at -56.2.
    for (int i = 0; i < kSpectrumBands; ++i) m.spectrum_buffer.levels_db[std::size_t(i)] = -10.0 - 0.35 * i;
}

// One cell of the sheet. set_up changes the model and the editor before anything is painted; probe
// reads the finished surface and asks the same editor where things lie. A null probe means the
// cell is only there to be looked at.
struct Block {
    std::string name;
    std::function<void(test::PageModel&, EqEditor&)> set_up;
    std::function<void(cairo_surface_t*, Theme const&, EqEditor&)> probe;
};

std::vector<Block> blocks() {
    std::vector<Block> out;
    for (BandType const& row : kBandTypes) {
        // Copied into the lambda below, which runs long after this loop has ended.
        int32_t const type = row.id;
        out.push_back({row.name,
                       [type](test::PageModel& m, EqEditor&) {
                           eq_of(m).bands[0] = band(type, 1000.0f, band_has_gain(type) ? 12.0f : 0.0f);
                       },
                       nullptr});
    }
    // Depends on the bell being the first row of kBandTypes, since the probe's +12 dB and 1000 Hz
    // are that block's settings.
    out[0].probe = [](cairo_surface_t* s, Theme const& t, EqEditor& e) {
        // The bell's curve 14 px right of its peak, clear of the dot: the accent line.
        std::vector<Point> const curve = e.curve_points(e.module().bands.data(), kEqBands);
        double const x = e.x_at_freq(1000.0) + 13.0;
        // The curve is a list of sampled points, so the probe goes to the sample nearest x and
        // reads the pixel at that sample's own height.
        auto const near = std::min_element(curve.begin(), curve.end(), [x](Point const& a, Point const& b) {
            return std::abs(a.x - x) < std::abs(b.x - x);
        });
        // y grows downwards, so a smaller y is a higher gain. At 2 px per dB the +6 dB line lies
        // at 16 + 42 * 2 = 100 and the peak at 88.
        EXPECT_LT(near->y, e.y_at_gain(6.0)) << "still near the +12 dB peak";
        EXPECT_LT(channel_distance(pixel(s, int(std::lround(near->x)), int(std::lround(near->y))), t.primary),
                  0.12)
            << "the curve";
    };
    out.push_back({"glowing",
                   [](test::PageModel& m, EqEditor& e) {
                       eq_of(m).bands[0] = band(kBell, 400.0f, 9.0f);
                       eq_of(m).bands[1] = band(kHighShelf, 6000.0f, -6.0f);
                       // Hover and glow are written straight into the editor, as no pointer events
                       // run here; band 0 stays without them for comparison.
                       e.hover_point = 1;
                       e.glows[1] = 1.0;
                   },
                   nullptr});
    out.push_back({"selected",
                   [](test::PageModel& m, EqEditor& e) {
                       eq_of(m).bands[0] = band(kBell, 1000.0f, 0.0f);
                       eq_of(m).bands[3] = band(kLowCut, 60.0f, 0.0f);
                       e.selection = {0};
                   },
                   [](cairo_surface_t* s, Theme const& t, EqEditor& e) {
                       Color const ring = t.light ? t.text : Color{1, 1, 1, 1};
                       // The closest pixel to the ring's colour on the vertical through the dot,
                       // 11 to 14 above its centre.
                       auto closest = [&](Point p) {
                           // The search covers four rows because the dot's centre is rounded to a
                           // whole pixel, which can shift the ring by a row. Starting at 1.0 caps
                           // the result there.
                           double best = 1.0;
                           for (int dy = 11; dy <= 14; ++dy)
                               best = std::min(best, channel_distance(pixel(s, int(std::lround(p.x)),
                                                                            int(std::lround(p.y)) - dy),
                                                                      ring));
                           return best;
                       };
                       // The same search runs on both dots, with a gap between the limits: 0.15 or
                       // closer is a ring, more than 0.3 is none. The second check keeps the first
                       // from passing on something that every dot has.
                       EXPECT_LT(closest(e.position(0)), 0.15) << "the selection ring";
                       EXPECT_GT(closest(e.position(3)), 0.3) << "no ring around an unselected band";
                   }});
    out.push_back({"ghosts over a spectrum",
                   [](test::PageModel& m, EqEditor&) {
                       // modulate() routes to band 0 alone, so the multi-peak band stays put and
                       // exactly one ghost is due.
                       eq_of(m).bands[0] = band(kBell, 500.0f, 3.0f);
                       eq_of(m).bands[1] = band(kMultiPeak, 3000.0f, -6.0f);
                       modulate(m);
                   },
                   [](cairo_surface_t* s, Theme const& t, EqEditor& e) {
                       std::vector<EqEditor::Ghost> const ghosts = e.ghosts();
                       // Guards the ghosts[0] below. A failure returns from this lambda only, so
                       // the remaining blocks are still drawn and the sheet is still written.
                       ASSERT_EQ(ghosts.size(), 1u);
                       Point const g = ghosts[0].point;
                       Color const ring = t.light ? t.text : Color{1, 1, 1, 1};
                       // Two pixels on one vertical are compared, 7 and 16 above the ghost's
                       // centre, instead of asking for an exact colour: the nearer one must be
                       // closer to the ring's colour by at least 0.2.
                       Color const at_ring = pixel(s, int(std::lround(g.x)), int(std::lround(g.y - 7.0)));
                       Color const outside = pixel(s, int(std::lround(g.x)), int(std::lround(g.y - 16.0)));
                       EXPECT_LT(channel_distance(at_ring, ring), channel_distance(outside, ring) - 0.2)
                           << "the ghost's ring";
                   }});
    out.push_back({"bypassed",
                   [](test::PageModel& m, EqEditor&) {
                       eq_of(m).bands[0] = band(kBell, 300.0f, 10.0f);
                       eq_of(m).bands[1] = band(kHighCut, 8000.0f, 0.0f);
                       // The bands stay switched on; the module's own switch alone turns the curve
                       // thin and dim.
                       eq_of(m).enabled = 0;
                   },
                   nullptr});
    out.push_back({"side",
                   [](test::PageModel& m, EqEditor&) {
                       eq_of(m).bands[0] = band(kLowShelf, 150.0f, -8.0f);
                       eq_of(m).bands[1] = band(kSpreadBell, 2500.0f, 7.0f);
                       // A module on the side channel has its curve in the theme's secondary
                       // colour.
                       eq_of(m).side = 1;
                   },
                   nullptr});
    return out;
}

TEST(EqDisplaySheet, EveryBandTypeAndTheLiveStatesInBothThemes) {
    // Must outlive the reference taken below, as it is there to hold the skin that the light theme
    // belongs to.
    std::vector<std::shared_ptr<Skin>> keep;
    Theme const& light = test::light_theme(keep, 100);
    std::vector<Block> const all = blocks();
    int const columns = 5;
    // Rounds up, so a last row that is only partly filled still gets its space: 11 blocks give (11
    // + 4) / 5 = 3 rows.
    int const rows = int(all.size() + columns - 1) / columns;
    cairo_surface_t* sheet =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns * kBlockW, 2 * rows * kBlockH);
    cairo_t* cr = cairo_create(sheet);
    int theme_row = 0;
    // The order decides the layout: the default spec is the dark theme and fills the upper half,
    // the light one follows below.
    for (ThemeSpec const& spec : {ThemeSpec{}, light.spec}) {
        auto const skin = flat_skin(spec, 100, Size{});
        Theme const& t = skin->theme;
        for (std::size_t i = 0; i < all.size(); ++i) {
            Block const& b = all[i];
            SCOPED_TRACE(b.name + (theme_row ? " light" : " dark"));
            // Model and editor are made anew for each cell, so a selection, glow or live engine
            // from one block can't show up in the next.
            test::PageModel model;
            model.size = {kBlockW, kBlockH};
            model.patch.rack.count = 1;
            model.patch.rack.modules[0] = make_module(ModuleType::Eq, kEqId, 0);
            EqEditor editor(model, kEqId);
            editor.rect = kArea;
            editor.layer = 1;
            b.set_up(model, editor);

            cairo_surface_t* block = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBlockW, kBlockH);
            {
                CairoRenderer renderer(block, 1.0);
                renderer.clear(t.background);
                // The last argument must stay false: the editor leaves the spectrum out for a
                // direct painter.
                Painter painter(renderer, *skin, false);
                // Drawn from back to front: the well, then the grid labels from decorate, then the
                // curve and dots from paint.
                renderer.fill({kArea.x - 8, kArea.y - 6, kArea.w + 16, kArea.h + 12}, 10, t.well);
                editor.decorate(painter);
                editor.paint(painter);
                TextStyle caption;
                caption.size = 10;
                caption.color = t.text_dim;
                renderer.text(kArea.x, kBlockH - 4, b.name.c_str(), caption);
            }
            // Cairo asks for a flush before pixels are read directly, and the probe does that
            // next.
            cairo_surface_flush(block);
            if (b.probe) b.probe(block, t, editor);
            int const column = int(i) % columns;
            // Block 7 of the light theme, with 3 rows per theme, goes to column 7 % 5 = 2 and row
            // 3 + 7 / 5 = 4, which is pixel 640, 800 of the sheet.
            int const row = theme_row * rows + int(i) / columns;
            cairo_set_source_surface(cr, block, column * kBlockW, row * kBlockH);
            cairo_paint(cr);
            // Drops this loop's reference; cr may still hold the surface as its source until the
            // next one is set.
            cairo_surface_destroy(block);
        }
        ++theme_row;
    }
    cairo_destroy(cr);
    cairo_surface_flush(sheet);
    test::write_sheet_png(sheet, "eq_display_sheet.png");
    cairo_surface_destroy(sheet);
}

TEST(EqDisplaySheet, TheSpectrumFadesFromTheBottomRowToThirtyPercentAtTheTop) {
    test::PageModel model;
    model.patch.rack.count = 1;
    model.patch.rack.modules[0] = make_module(ModuleType::Eq, kEqId, 0);
    // Without a live engine no spectrum is drawn, and the probes would read empty pixels.
    model.make_live();
    model.spectrum_buffer.levels_db.fill(-4.0); // full amplitude everywhere
    EqEditor editor(model, kEqId);
    editor.rect = kArea;
    auto const skin = flat_skin(ThemeSpec{}, 100, Size{});
    // At 1.5 the rect still lands on whole pixels: the top at 16 * 1.5 = 24 and the last row at 24
    // + 252 - 1 = 275. The rows just outside must therefore be completely empty at both scales.
    for (double const scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        int const w = int(320 * scale);
        int const h = int(200 * scale);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        {
            CairoRenderer renderer(surface, scale);
            Painter painter(renderer, *skin, false);
            // Only the spectrum is painted, onto a new and thus transparent surface, so the alpha
            // read below is the spectrum's own.
            editor.paint_spectrum(painter);
        }
        cairo_surface_flush(surface);
        int const x = int((kArea.x + kArea.w / 2) * scale);
        int const top = int(kArea.y * scale);
        int const bottom = top + int(kArea.h * scale) - 1;
        // The top byte of an ARGB32 pixel is its alpha.
        double const top_alpha = double(raw_pixel(surface, x, top) >> 24);
        double const bottom_alpha = double(raw_pixel(surface, x, bottom) >> 24);
        // 0.9 * 255 is 229.5, so 228 to 231 pass; the top row should then be near 0.3 * 229.5,
        // about 69.
        EXPECT_NEAR(bottom_alpha, 0.9 * 255.0, 1.5) << "full amplitude: alpha 0.9";
        EXPECT_NEAR(top_alpha / bottom_alpha, 0.3, 0.01);
        EXPECT_EQ(raw_pixel(surface, x, top - 1), 0u) << "nothing above the rect";
        EXPECT_EQ(raw_pixel(surface, x, bottom + 1), 0u) << "nothing below it";
        cairo_surface_destroy(surface);
    }
}

// The band dots and the response grid are kept between frames; a change of anything they are made
// from must show in the next frame exactly as in a first frame drawn by a fresh renderer.
TEST(EqDisplaySheet, EveryChangeShowsInTheNextFrame) {
    std::vector<std::shared_ptr<Skin>> keep;
    Theme const& light = test::light_theme(keep, 100);
    struct Change {
        char const* name;
        // The skin comes as a reference to the pointer so that the theme change can put another
        // skin in its place.
        std::function<void(test::PageModel&, EqEditor&, std::shared_ptr<Skin>&)> apply;
    };
    // Each entry alters one input of the picture directly, with no call that tells the editor
    // about it, so paint has to notice the change by itself.
    Change const changes[] = {
        {"a band's gain", [](test::PageModel& m, EqEditor&, auto&) { eq_of(m).bands[0].gain = -9.0f; }},
        {"a band's frequency",
         [](test::PageModel& m, EqEditor&, auto&) { eq_of(m).bands[1].freq = 7000.0f; }},
        {"a band's peaks", [](test::PageModel& m, EqEditor&, auto&) { eq_of(m).bands[1].peaks = 3; }},
        {"a new band",
         [](test::PageModel& m, EqEditor&, auto&) { eq_of(m).bands[2] = band(kBell, 200.0f, 6.0f); }},
        {"the selection", [](test::PageModel&, EqEditor& e, auto&) { e.selection = {1}; }},
        {"a glow", [](test::PageModel&, EqEditor& e, auto&) { e.glows[0] = 0.5; }},
        {"the modulation",
         [](test::PageModel& m, EqEditor&, auto&) { m.live()->modulator_values[1].store(0.2f); }},
        {"the theme",
         [&light](test::PageModel&, EqEditor&, auto& s) { s = flat_skin(light.spec, 100, Size{}); }},
        {"the size", [](test::PageModel&, EqEditor& e, auto&) { e.rect.w -= 30.0; }},
    };
    // Returns a copy of the pixels, since the next frame is drawn over the same surface. Clearing
    // first keeps the old frame from showing through.
    auto frame = [](EqEditor& editor, Skin const& skin, CairoRenderer& renderer, cairo_surface_t* surface) {
        renderer.clear(skin.theme.background);
        Painter painter(renderer, skin, false);
        editor.paint(painter);
        cairo_surface_flush(surface);
        unsigned char const* data = cairo_image_surface_get_data(surface);
        return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(surface) * kBlockH);
    };
    for (Change const& c : changes) {
        test::PageModel model;
        model.size = {kBlockW, kBlockH};
        model.patch.rack.count = 1;
        model.patch.rack.modules[0] = make_module(ModuleType::Eq, kEqId, 0);
        eq_of(model).bands[0] = band(kBell, 500.0f, 3.0f);
        eq_of(model).bands[1] = band(kMultiPeak, 3000.0f, -6.0f);
        modulate(model);
        EqEditor editor(model, kEqId);
        editor.rect = kArea;
        editor.layer = 1;
        std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, Size{});
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBlockW, kBlockH);
        cairo_surface_t* fresh_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBlockW, kBlockH);
        {
            CairoRenderer renderer(surface, 1.0);
            // This frame fills whatever the editor and the renderer keep; without it the frame
            // after the change would be a first frame too and prove nothing.
            std::vector<unsigned char> const before = frame(editor, *skin, renderer, surface);
            c.apply(model, editor, skin);
            std::vector<unsigned char> const after = frame(editor, *skin, renderer, surface);
            // Takes over the editor state that the changes touch. A new change to another editor
            // field needs that field copied here as well, or the two pictures differ for the wrong
            // reason.
            EqEditor fresh_editor(model, kEqId);
            fresh_editor.rect = editor.rect;
            fresh_editor.layer = 1;
            fresh_editor.selection = editor.selection;
            fresh_editor.glows = editor.glows;
            CairoRenderer fresh(fresh_surface, 1.0);
            // Compared byte for byte, with no tolerance. The second check makes sure the change is
            // visible at all, as one without effect would pass the first.
            EXPECT_TRUE(after == frame(fresh_editor, *skin, fresh, fresh_surface)) << c.name;
            EXPECT_FALSE(after == before) << c.name << " changes the picture";
        }
        cairo_surface_destroy(fresh_surface);
        cairo_surface_destroy(surface);
    }
}

} // namespace
