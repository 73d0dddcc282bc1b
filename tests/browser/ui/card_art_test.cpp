// The card art and the small card painters on the recording renderer: the seed's hash and colours,
// the bar count for a width, the bars' heights from peaks, the dimming after the playhead and the
// playhead itself, the pill's width and the counts lining up right to left.
#include "browser/ui/card_art.h"

#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/browser/ui/ui_fixture.h"
#include "widgets/painter.h"

#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmorant;
using test::PaintFixture;
using Call = test::RecordingRenderer::Call;

// Checks the painters by the calls they leave in the fixture's recorder, and the cached layer by
// real pixels. The recorder tests paint, pick out the bars by their corner radius and compare
// positions, sizes and alphas with values worked out here; they call clear_all() between two
// paintings, as the calls otherwise add up. The layer test draws the same art through the cache
// and directly on two cairo surfaces and wants equal bytes. Expected colours and tooth widths come
// from a hash computed in this file, apart from the code under test.
class CardArt : public PaintFixture {
protected:
    ui::Painter painter() { return ui::Painter(r, skin); }

    // The bars: the fills with radius 1 (the gradient has the art's radius, the playhead 0).
    std::vector<Call> bars() const {
        // The calls are copied, so the result stays valid after clear_all(). The tests pass 10 as
        // the art's radius; with 1 the background fill would be counted as a bar.
        std::vector<Call> out;
        for (const Call& c : r.calls)
            if (c.op == "fill" && c.value == 1.0) out.push_back(c);
        return out;
    }
};

// FNV-1a over the bytes and the 8-byte little-endian length, from the project's seed, written out
// here on its own so the art's look cannot drift with a change of the shared accumulator.
std::uint64_t fnv_of_seed(const std::string& text) {
    std::uint64_t v = 0x14650fb0739d0383ull;
    auto feed = [&v](unsigned char b) { v = (v ^ b) * 0x100000001b3ull; };
    for (unsigned char c : text) feed(c);
    // The length is fed even when the text is empty, so \"\" hashes eight zero bytes and does not
    // return the starting value. For \"Warm Pad\" the eight bytes are 8 and then seven zeros.
    for (int i = 0; i < 8; ++i)
        feed(static_cast<unsigned char>(static_cast<std::uint64_t>(text.size()) >> (8 * i)));
    return v;
}

TEST_F(CardArt, TheSeedDecidesShapeAndColours) {
    EXPECT_EQ(ui::card_seed_hash("Warm Pad"), fnv_of_seed("Warm Pad"));
    EXPECT_EQ(ui::card_seed_hash(""), fnv_of_seed(""));

    const std::vector<std::uint8_t> none;
    ui::paint_card_art(painter(), {10, 10, 300, 100}, "Warm Padada", none, 10, -1, 0);
    // A copy, because the recorder is cleared before the second painting.
    const std::vector<Call> first = r.calls;
    r.clear_all();
    ui::paint_card_art(painter(), {10, 10, 300, 100}, "Warm Padada", none, 10, -1, 0);
    ASSERT_EQ(r.calls.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(r.calls[i].op, first[i].op) << i;
        EXPECT_DOUBLE_EQ(r.calls[i].rect.h, first[i].rect.h) << i;
        EXPECT_TRUE(test::same_colour(r.calls[i].color, first[i].color)) << i;
    }

    const auto a = ui::card_colors(painter(), "Bass One");
    const auto b = ui::card_colors(painter(), "Bass Two");
    // One of the two colours may match by chance; the test fails only when both do.
    EXPECT_FALSE(test::same_colour(a.first, b.first) && test::same_colour(a.second, b.second));
    const auto again = ui::card_colors(painter(), "Bass One");
    EXPECT_TRUE(test::same_colour(a.first, again.first));
    EXPECT_TRUE(test::same_colour(a.second, again.second));

    // The first colour's hue is the hash modulo 3600 in tenths of a degree, before the theme's tint.
    const std::uint64_t hv = fnv_of_seed("Bass One");
    // The hue is a fraction of the full circle: a remainder of 1800 gives 0.5, which is 180
    // degrees. The expected colour then moves 14 % of the way to the theme's primary.
    const ui::Color raw = ui::from_hsv({static_cast<double>(hv % 3600) / 3600.0, 0.66, 1.0});
    EXPECT_TRUE(test::same_colour(a.first, ui::mix(raw, theme().primary, 0.14)));
}

TEST_F(CardArt, BarsPerWidth) {
    struct Case {
        double width;
        std::size_t bars;
    };
    // The counts follow one bar per 4 px of the width less 10 px on each side: 72 / 4 = 18 and 84
    // / 4 = 21. The other two show the limits: a width of 60 would give 10 but gets 12, and 700
    // would give 170 but gets 160.
    for (const Case c : {Case{92, 18}, Case{60, 12}, Case{700, 160}, Case{104, 21}}) {
        r.clear_all();
        ui::paint_card_art(painter(), {0, 0, c.width, 80}, "x", {}, 10, -1, 0);
        const std::vector<Call> drawn = bars();
        ASSERT_EQ(drawn.size(), c.bars) << c.width;
        const double pitch = (c.width - 20) / static_cast<double>(c.bars);
        EXPECT_NEAR(drawn[0].rect.x, 10.0, 1e-9);
        EXPECT_NEAR(drawn[1].rect.x - drawn[0].rect.x, pitch, 1e-9);
        // Each bar leaves a gap of 1.4 px to the next: a pitch of 4 gives bars 2.6 px wide.
        EXPECT_NEAR(drawn[0].rect.w, std::max(pitch - 1.4, 1.0), 1e-9);
        for (const Call& bar : drawn) {
            EXPECT_NEAR(bar.rect.y + bar.rect.h / 2, 40.0, 1e-9) << "centred on the middle line";
            EXPECT_NEAR(bar.color.a, 0.55, 1e-9) << "synthetic bars are translucent";
            EXPECT_GE(bar.rect.h, 2.0);
            // A bar reaches at most 0.4 of the height to either side of the middle, here 64 px in
            // all.
            EXPECT_LE(bar.rect.h, 0.8 * 80 + 1e-9);
        }
    }
}

TEST_F(CardArt, PeaksGiveTheBarsTheirHeights) {
    // 24 bytes over 18 bars: bar i takes the largest byte of its share.
    std::vector<std::uint8_t> peaks(24, 0);
    peaks[0] = 255;
    // The last byte falls in the share of bar 17. 51 is a fifth of 255, so the bar reaches 0.2 ×
    // 40 = 8 px to each side.
    peaks[23] = 51;
    ui::paint_card_art(painter(), {0, 0, 92, 100}, "x", peaks, 10, -1, 0);
    const std::vector<Call> drawn = bars();
    ASSERT_EQ(drawn.size(), 18u);
    EXPECT_NEAR(drawn[0].rect.h, 2 * 40.0, 1e-9) << "0.4 × height at 255";
    EXPECT_NEAR(drawn[1].rect.h, 2.0, 1e-9) << "a silent share keeps a 1 px bar";
    EXPECT_NEAR(drawn[17].rect.h, 2 * 8.0, 1e-9);
    // Bars from real peaks are opaque, unlike the synthetic ones at 0.55.
    for (const Call& bar : drawn) EXPECT_DOUBLE_EQ(bar.color.a, 1.0);

    // Fewer bytes than bars: every bar still reads one byte.
    r.clear_all();
    // With two bytes, bar i reads byte i × 2 / 18 rounded down: bar 8 still gets the first byte
    // and bar 9 is the first to get the second.
    ui::paint_card_art(painter(), {0, 0, 92, 100}, "x", std::vector<std::uint8_t>{255, 0}, 10, -1, 0);
    const std::vector<Call> two = bars();
    ASSERT_EQ(two.size(), 18u);
    EXPECT_NEAR(two[0].rect.h, 80.0, 1e-9);
    EXPECT_NEAR(two[8].rect.h, 80.0, 1e-9);
    EXPECT_NEAR(two[9].rect.h, 2.0, 1e-9);
}

TEST_F(CardArt, ProgressDimsTheBarsAfterThePlayhead) {
    const ui::Rect art{40, 20, 300, 100};
    for (const bool with_peaks : {false, true}) {
        r.clear_all();
        const std::vector<std::uint8_t> peaks =
            with_peaks ? std::vector<std::uint8_t>(160, 200) : std::vector<std::uint8_t>{};
        ui::paint_card_art(painter(), art, "Lead", peaks, 10, 0.5, 0);
        const std::vector<Call> drawn = bars();
        // (300 - 20) / 4 = 70 bars, which is also why the loop divides by 69 to run t from 0 to 1.
        ASSERT_EQ(drawn.size(), 70u);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const double t = static_cast<double>(i) / 69.0;
            const double lit = with_peaks ? 1.0 : 0.55;
            // Position 0.5 falls between two bars: bar 34 is at 0.493 and stays lit, bar 35 is at
            // 0.507 and is dimmed. The dimmed alpha is 0.28 with and without peaks.
            EXPECT_DOUBLE_EQ(drawn[i].color.a, t > 0.5 ? 0.28 : lit) << i;
        }
        // The playhead is the last call, so it lies over the bars. At half progress its x is 40 +
        // 10 + 140 = 190, and it keeps 6 px from the art's top and bottom.
        const Call& head = r.calls.back();
        EXPECT_EQ(head.op, "fill");
        EXPECT_DOUBLE_EQ(head.value, 0.0);
        EXPECT_DOUBLE_EQ(head.rect.x, art.x + 10 + (art.w - 20) / 2);
        EXPECT_DOUBLE_EQ(head.rect.y, art.y + 6);
        EXPECT_DOUBLE_EQ(head.rect.w, 1.5);
        EXPECT_DOUBLE_EQ(head.rect.h, art.h - 12);
        EXPECT_DOUBLE_EQ(head.color.a, 0.85);
    }

    r.clear_all();
    ui::paint_card_art(painter(), art, "Lead", {}, 10, -1, 0);
    EXPECT_DOUBLE_EQ(r.calls.back().value, 1.0) << "no playhead without progress";
}

TEST_F(CardArt, TheRidgeIsASawToothAlongTheBottom) {
    const ui::Rect art{0, 0, 300, 100};
    ui::paint_card_art(painter(), art, "Keys", {}, 10, -1, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    const std::vector<ui::Point>& ridge = r.lines[0];
    // The hash sets the tooth's step, from 18 to 39 px. The ridge keeps 6 px from the left, right
    // and bottom edges, hence 6, 294 and 94 in an art of 300 × 100.
    const double s = 18.0 + static_cast<double>(fnv_of_seed("Keys") % 22);
    ASSERT_EQ(ridge.size() % 3, 0u);
    EXPECT_DOUBLE_EQ(ridge[0].x, 6.0);
    EXPECT_DOUBLE_EQ(ridge[0].y, 94.0);
    EXPECT_DOUBLE_EQ(ridge[1].x, 6.0 + s);
    EXPECT_DOUBLE_EQ(ridge[1].y, 94.0 - 16.0);
    EXPECT_LE(ridge.back().x, 294.0);
    EXPECT_GT(ridge.back().x + s, 294.0) << "as many teeth as fit";

    r.clear_all();
    // Between the 6 px margins only 8 px remain, less than the smallest step of 18.
    ui::paint_card_art(painter(), {0, 0, 20, 40}, "Keys", {}, 10, -1, 0);
    EXPECT_TRUE(r.lines.empty()) << "no room for one tooth";
}

TEST_F(CardArt, PillsAndCounts) {
    ui::TextStyle bold;
    bold.size = 9.5;
    bold.weight = 1;
    const double tw = r.text_width("C4", bold);
    // The pill hangs to the left from its right edge at 200 and returns its width. With the flag
    // set, 19 px stand before the text and 7 after it, 26 in all; without it there are 7 on each
    // side, 14 in all.
    EXPECT_DOUBLE_EQ(ui::paint_tag_pill(painter(), "C4", theme().primary, true, 200, 30), tw + 26);
    const auto pill = r.calls[0];
    EXPECT_EQ(pill.op, "fill");
    EXPECT_DOUBLE_EQ(pill.rect.x, 200 - tw - 26);
    EXPECT_DOUBLE_EQ(pill.rect.h, 18);
    const auto label = r.texts_of("C4");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_DOUBLE_EQ(label[0].rect.x, 200 - tw - 26 + 19);
    EXPECT_DOUBLE_EQ(label[0].rect.y, 30 + 12.5);
    r.clear_all();
    EXPECT_DOUBLE_EQ(ui::paint_tag_pill(painter(), "C4", theme().primary, false, 200, 30), tw + 14);
    EXPECT_DOUBLE_EQ(r.texts_of("C4")[0].rect.x, 200 - tw - 14 + 7);

    r.clear_all();
    double edge = 300;
    double baseline = 50;
    const ui::Painter p = painter();
    // A negative count must also leave edge alone, so that the next count moves into the free
    // place.
    ui::paint_stat({edge, p, baseline}, -1, "heart", theme().primary, true);
    EXPECT_TRUE(r.calls.empty()) << "a hidden count draws nothing";
    EXPECT_DOUBLE_EQ(edge, 300);
    ui::TextStyle plain;
    plain.size = 10;
    const double w1 = r.text_width("1.2k", plain);
    ui::paint_stat({edge, p, baseline}, 1234, "download", theme().text_dim, false);
    // The call moves the caller's edge to the left by the text's width and 24 px, and the next
    // count would end there. The text itself starts at 300 - w1, so it ends at the old edge.
    EXPECT_DOUBLE_EQ(edge, 300 - w1 - 24);
    const auto count = r.texts_of("1.2k");
    ASSERT_EQ(count.size(), 1u);
    EXPECT_DOUBLE_EQ(count[0].rect.x, 300 - w1);
    EXPECT_DOUBLE_EQ(count[0].rect.y, 50);
}

// The art through its cached layer: the same pixels as drawing it directly, at a sub-pixel place
// and after a whole-pixel move, and the next frame after a change of any input shows the change.
TEST(CardArtLayer, DrawsWhatTheArtDrawsAndNeverAStalePicture) {
    struct Art {
        // The origin is deliberately not on whole pixels, so a layer that was rounded to the pixel
        // grid would differ from the direct drawing.
        ui::Rect r{20.3, 10.6, 188.0, 100.0};
        std::string seed = "Warm Pad";
        std::vector<std::uint8_t> peaks{10, 200, 90, 255, 0, 40};
        double radius = 10.0;
        double progress = -1.0;
        double hover = 0.0;
        // Only a pointer, so the two skins below are held in shared pointers for the whole test.
        const ui::Skin* skin = nullptr;
    };
    ui::ThemeSpec light{};
    for (int i = 0; i < ui::kBuiltinThemeCount; ++i)
        if (ui::derive_theme(ui::builtin_themes()[i].spec).light) light = ui::builtin_themes()[i].spec;
    const std::shared_ptr<ui::Skin> dark_skin = ui::flat_skin(ui::ThemeSpec{}, 100, ui::Size{});
    const std::shared_ptr<ui::Skin> light_skin = ui::flat_skin(light, 100, ui::Size{});
    struct Change {
        const char* name;
        std::function<void(Art&)> apply;
    };
    // Each entry changes one input, so a failure names the input the layer missed. \"nothing\"
    // checks plain reuse, and \"the peaks\" keeps the number of bytes, so comparing sizes alone
    // would not notice it. The move by 37 px ends at 147.6 and stays inside the 160 px surface.
    const Change changes[] = {
        {"nothing", [](Art&) {}},
        {"a whole-pixel move", [](Art& a) { a.r.y += 37.0; }},
        {"a sub-pixel move", [](Art& a) { a.r.x += 0.25; }},
        {"the size", [](Art& a) { a.r.w -= 30.0; }},
        {"the seed", [](Art& a) { a.seed = "Cold Pad"; }},
        {"the peaks", [](Art& a) { a.peaks[1] = 20; }},
        {"no peaks", [](Art& a) { a.peaks.clear(); }},
        {"the radius", [](Art& a) { a.radius = 9.0; }},
        {"the playhead", [](Art& a) { a.progress = 0.4; }},
        {"the hover", [](Art& a) { a.hover = 0.5; }},
        {"the theme", [&light_skin](Art& a) { a.skin = light_skin.get(); }},
    };
    // Clears and paints a whole frame, then returns a copy of all its bytes, so a later frame on
    // the same surface cannot alter an earlier result. The 160 is the height of the surfaces made
    // below.
    auto frame = [](const Art& a, ui::CairoRenderer& renderer, cairo_surface_t* surface, bool layered) {
        renderer.clear(a.skin->theme.background);
        const ui::Painter p(renderer, *a.skin);
        if (layered)
            ui::paint_card_art_layer(p, ui::pooled_layer_id(5), a.r, a.seed, a.peaks, a.radius, a.progress,
                                     a.hover);
        else
            ui::paint_card_art(p, a.r, a.seed, a.peaks, a.radius, a.progress, a.hover);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(surface) * 160);
    };
    for (const Change& c : changes) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 160);
        cairo_surface_t* plain_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 160);
        {
            // Both renderers are made anew for each change, so no layer carries over from the
            // previous one. The inner block ends them before their surfaces are destroyed.
            ui::CairoRenderer renderer(surface, 1.0);
            ui::CairoRenderer plain(plain_surface, 1.0);
            Art art;
            art.skin = dark_skin.get();
            // This first frame fills the layer with the unchanged art; only the comparison after
            // the change can reveal a stale picture.
            EXPECT_TRUE(frame(art, renderer, surface, true) == frame(art, plain, plain_surface, false))
                << c.name;
            c.apply(art);
            EXPECT_TRUE(frame(art, renderer, surface, true) == frame(art, plain, plain_surface, false))
                << c.name;
        }
        cairo_surface_destroy(plain_surface);
        cairo_surface_destroy(surface);
    }
}

} // namespace
