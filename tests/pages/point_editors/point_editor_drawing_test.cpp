// What the shared base draws over the page: the message box (and no card beside it), the read-out
// card above its point, below it near the top edge and kept 6 px inside the window, and the
// selection box. Recorded geometry first, then pixel probes on the cairo renderer, whose blocks are
// written as png/point_editor_sheet.png (dark theme on top, light below) for a person to look at.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/page_model.h"
#include "tests/pages/point_editors/sheet_pixels.h"
#include "tests/pages/point_editors/vector_editor.h"
#include "tests/support/recording_renderer.h"
#include "tests/widgets/skin_sheet.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::channel_distance;
using test::pixel;
using test::RecordingRenderer;
using test::VectorEditor;

// Checks the overlay drawing of the shared base through a VectorEditor whose points, glow and
// messages are set by hand. The DrawingTest cases paint into a recorder and compare each call's
// rectangle, colour and text with worked numbers. The sheet test then paints comparable states
// through cairo and probes the blended pixels, with at_alpha, mix and over rebuilding the colour
// expected. Both halves rest on the same placement rules, so a change of an offset or size in the
// overlay touches the recorded numbers and the probe coordinates alike.
Color at_alpha(Color c, double a) {
    c.a = a;
    return c;
}

// The editor keeps to the model it is given, so `model` is declared first and outlives it. Nothing
// ticks in these tests, so hover, glow and message stay exactly as a test writes them.
struct DrawingTest : testing::Test {
    test::PageModel model;
    VectorEditor editor{model, 4};
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, Size{});
    RecordingRenderer recorder;

    void SetUp() override {
        model.size = {1200, 800};
        editor.rect = {100, 100, 600, 300};
    }
    // Point 0 at (x, y) in focus with the glow at `glow`.
    void focus(double x, double y, double glow = 1.0) {
        editor.points[0] = Point{x, y};
        editor.hover_point = 0;
        editor.glows[0] = glow;
    }
    void draw() {
        // Starts each drawing from an empty record, so calls[0] is the first call of this drawing
        // and an empty list means that nothing was painted.
        recorder.calls.clear();
        Painter painter(recorder, *skin, true);
        editor.paint_overlay(painter);
    }
    // Each check prints the operation's name, because the same helper serves the shadow, the panel
    // and the selection box.
    void expect_rect(const RecordingRenderer::Call& call, Rect r) {
        EXPECT_DOUBLE_EQ(call.rect.x, r.x) << call.op;
        EXPECT_DOUBLE_EQ(call.rect.y, r.y) << call.op;
        EXPECT_DOUBLE_EQ(call.rect.w, r.w) << call.op;
        EXPECT_DOUBLE_EQ(call.rect.h, r.h) << call.op;
    }
    void expect_colour(const Color& got, const Color& want) {
        // The expected colours come from the same mixing and scaling in floating point, so they
        // may differ in the last digits.
        EXPECT_NEAR(got.r, want.r, 1e-12);
        EXPECT_NEAR(got.g, want.g, 1e-12);
        EXPECT_NEAR(got.b, want.b, 1e-12);
        EXPECT_NEAR(got.a, want.a, 1e-12);
    }
};

TEST_F(DrawingTest, TheMessageBoxSitsAboveThePointerAndHidesTheCard) {
    const Theme& t = skin->theme;
    // A present, hovered point at full glow would get a card, so the four calls below show that
    // the message suppresses it.
    focus(120, 320);
    // The width is 6.2 per character plus 18: 17 · 6.2 + 18 = 123.4.
    editor.message = "NOTHING TO ADJUST"; // 17 characters: 123.4 wide
    editor.message_at = {100, 300};
    draw();
    ASSERT_EQ(recorder.ops(), (std::vector<std::string>{"fill", "fill", "stroke", "text"}))
        << "no card beside it";
    // The shadow is the box moved by (-2, +3) and made 4 wider and 2 taller. The box is centred on
    // the pointer, floor(100 - 61.7) = 38, with its top 40 above it, 300 - 40 = 260.
    expect_rect(recorder.calls[0], {36, 263, 127.4, 26});
    expect_colour(recorder.calls[0].color, {0, 0, 0, 0.22});
    EXPECT_DOUBLE_EQ(recorder.calls[0].value, 10);
    expect_rect(recorder.calls[1], {38, 260, 123.4, 24});
    expect_colour(recorder.calls[1].color, at_alpha(mix(t.panel, t.well, 0.5), 0.94));
    EXPECT_DOUBLE_EQ(recorder.calls[1].value, 8);
    expect_colour(recorder.calls[2].color, at_alpha(t.tertiary, 0.75));
    EXPECT_EQ(recorder.calls[3].text, "NOTHING TO ADJUST");
    EXPECT_DOUBLE_EQ(recorder.calls[3].rect.x, 38 + 61.7);
    EXPECT_DOUBLE_EQ(recorder.calls[3].rect.y, 275.5);
    EXPECT_DOUBLE_EQ(recorder.calls[3].rect.h, 9.5);
    EXPECT_DOUBLE_EQ(recorder.calls[3].value, 1) << "centred";

    editor.message_at = {1195, 12}; // the window's top-right corner
    draw();
    EXPECT_DOUBLE_EQ(recorder.calls[1].rect.x, 1070) << "floor(1200 - 6 - 123.4)";
    // 40 above the pointer would be 12 - 40 = -28, so the box is held 6 px below the window's top.
    EXPECT_DOUBLE_EQ(recorder.calls[1].rect.y, 6);
}

// `card` is the panel's expected rectangle, and the shadow and text positions are derived from it
// in the loop. An empty `hint` means a card of two lines, 40 tall; with a hint it has three and is
// 54 tall.
struct CardCase {
    const char* name;
    Point point;
    double glow;
    std::string hint;
    Rect card;
};

TEST_F(DrawingTest, TheCardGoesAboveThePointBelowItNearTheTopAndStaysInsideTheWindow) {
    const Theme& t = skin->theme;
    const std::string long_hint(40, 'h'); // 5 x 40 + 20 = 220 wide
    // Above, the card ends 20 px over the point: 300 - 20 - 40 = 240. For the point at y = 60 that
    // would be 60 - 20 - 54 = -14, so the card goes 22 below instead, at 82. At half glow it sits
    // 2 px lower than at full glow. Sideways it is centred, 400 - 75 = 325, then clamped: 1200 - 6
    // - 220 = 974 on the right, 800 - 6 - 40 = 754 at the bottom.
    const std::vector<CardCase> cases = {
        {"above", {400, 300}, 1.0, "", {325, 240, 150, 40}},
        {"above, with a hint", {400, 300}, 1.0, "DRAG", {325, 226, 150, 54}},
        {"above, fading in", {400, 300}, 0.5, "", {325, 242, 150, 40}},
        {"below near the top", {400, 60}, 1.0, "DRAG", {325, 82, 150, 54}},
        {"left edge", {20, 300}, 1.0, "", {6, 240, 150, 40}},
        {"right edge", {1190, 300}, 1.0, long_hint, {974, 226, 220, 54}},
        {"bottom edge", {600, 900}, 1.0, "", {525, 754, 150, 40}},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        focus(c.point.x, c.point.y, c.glow);
        editor.readout = {"BAND 2", "1.00 kHz", c.hint};
        draw();
        // Shadow, panel, outline, title and value, plus the hint when there is one. The assertion
        // stops the test before calls[5] could be read past the end.
        const std::size_t expected = c.hint.empty() ? 5 : 6;
        ASSERT_EQ(recorder.calls.size(), expected);
        // The glow scales the alpha of every part, so the card fades in as a whole.
        const double g = c.glow;
        expect_rect(recorder.calls[0], {c.card.x - 2, c.card.y + 3, c.card.w + 4, c.card.h + 2});
        expect_colour(recorder.calls[0].color, {0, 0, 0, 0.22 * g});
        expect_rect(recorder.calls[1], c.card);
        expect_colour(recorder.calls[1].color, at_alpha(mix(t.panel, t.well, 0.5), 0.94 * g));
        expect_colour(recorder.calls[2].color, at_alpha(t.secondary, 0.75 * g));
        EXPECT_EQ(recorder.calls[3].text, "BAND 2");
        EXPECT_DOUBLE_EQ(recorder.calls[3].rect.x, c.card.x + 10);
        EXPECT_DOUBLE_EQ(recorder.calls[3].rect.y, c.card.y + 15);
        expect_colour(recorder.calls[3].color, at_alpha(mix(t.secondary, t.text, 0.35), g));
        EXPECT_EQ(recorder.calls[4].text, "1.00 kHz");
        EXPECT_DOUBLE_EQ(recorder.calls[4].rect.y, c.card.y + 31);
        EXPECT_DOUBLE_EQ(recorder.calls[4].rect.h, 11);
        if (!c.hint.empty()) {
            EXPECT_DOUBLE_EQ(recorder.calls[5].rect.y, c.card.y + 46);
            expect_colour(recorder.calls[5].color, at_alpha(t.text_dim, g));
        }
    }
}

TEST_F(DrawingTest, NoCardWhileAMenuIsOpenOrTheGlowIsFaint) {
    focus(400, 300);
    // Only the menu can hide the card here, as focus() has just set the glow to 1.
    editor.menu_point = 0;
    draw();
    EXPECT_TRUE(recorder.calls.empty()) << "the menu is open for the point";

    editor.menu_point = -1;
    // The limit is exclusive: 0.01 still draws nothing and 0.011 does. The menu point has to be
    // cleared first, or it would hide the card in both cases.
    editor.glows[0] = 0.01;
    draw();
    EXPECT_TRUE(recorder.calls.empty());
    editor.glows[0] = 0.011;
    draw();
    EXPECT_FALSE(recorder.calls.empty());
}

TEST_F(DrawingTest, TheSelectionBoxIsDrawnOnlyOnceTheBoxMoved) {
    const Theme& t = skin->theme;
    // One painter and one record serve both halves; the record needs no clearing because the first
    // call leaves it empty.
    Painter painter(recorder, *skin, true);
    editor.selecting = true;
    editor.anchor = {300, 200};
    // The end lies left of and below the anchor, so the rectangle has to be put in order before it
    // is drawn: x from 220 to 300, y from 200 to 260.
    editor.box_end = {220, 260};
    editor.paint_selection_box(painter);
    EXPECT_TRUE(recorder.calls.empty()) << "not before the drag threshold";

    editor.moved = true;
    editor.paint_selection_box(painter);
    ASSERT_EQ(recorder.ops(), (std::vector<std::string>{"fill", "stroke"}));
    expect_rect(recorder.calls[0], {220, 200, 80, 60});
    expect_colour(recorder.calls[0].color, at_alpha(t.text, 0.1));
    EXPECT_DOUBLE_EQ(recorder.calls[0].value, 2);
    expect_colour(recorder.calls[1].color, at_alpha(t.text, 0.7));
    EXPECT_DOUBLE_EQ(recorder.calls[1].value, 1) << "width";
}

// ---- on the cairo renderer ----

constexpr int kBlockW = 320;
constexpr int kBlockH = 180;

struct Block {
    const char* name;
    std::function<void(VectorEditor&)> set_up;
};

// `top` at its alpha over `below`.
Color over(const Color& top, const Color& below) {
    // Blends by top.a and treats `below` as opaque: black at alpha 0.22 leaves 78 % of each
    // channel.
    return {below.r + (top.r - below.r) * top.a, below.g + (top.g - below.g) * top.a,
            below.b + (top.b - below.b) * top.a, 1.0};
}

TEST(PointEditorSheet, MessageCardPlacementsAndSelectionBoxInBothThemes) {
    std::vector<std::shared_ptr<Skin>> keep;
    const Theme& light = test::light_theme(keep, 100);
    // The switch further down picks its probes by position in this list, so a block inserted or
    // moved here needs its case moved as well.
    const std::vector<Block> blocks = {
        {"message",
         [](VectorEditor& e) {
             // The point is in focus as well, so a card would appear at (120 - 75, 120 - 20 - 54)
             // = (45, 46) if the message did not hide it.
             e.points[0] = Point{120, 120};
             e.hover_point = 0;
             e.glows[0] = 1.0;
             e.message = "NO ROOM FOR ANOTHER POINT";
             e.message_at = {160, 100};
         }},
        {"card above",
         [](VectorEditor& e) {
             e.points[0] = Point{160, 130};
             e.hover_point = 0;
             e.glows[0] = 1.0;
         }},
        {"card below",
         [](VectorEditor& e) {
             // Above the point there would only be 40 - 20 - 54 = -34, so the card drops to y = 40
             // + 22 = 62.
             e.points[0] = Point{160, 40};
             e.hover_point = 0;
             e.glows[0] = 1.0;
         }},
        {"card clamped",
         [](VectorEditor& e) {
             // Centred, the card would start at 12 - 75 = -63; the clamp brings it to x = 6.
             e.points[0] = Point{12, 120};
             e.hover_point = 0;
             e.glows[0] = 1.0;
         }},
        {"selection box",
         [](VectorEditor& e) {
             e.points[0] = Point{90, 80};
             e.points[1] = Point{150, 110};
             e.selection = {0, 1};
             // Both flags are needed, since the box is not painted before the drag has moved.
             e.selecting = e.moved = true;
             e.anchor = {70, 60};
             e.box_end = {200, 140};
         }},
    };

    const int columns = int(blocks.size());
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns * kBlockW, 2 * kBlockH);
    cairo_t* cr = cairo_create(sheet);
    int row = 0;
    for (const ThemeSpec& spec : {ThemeSpec{}, light.spec}) {
        const auto skin = flat_skin(spec, 100, Size{});
        const Theme& t = skin->theme;
        // A card or message box over its shadow, over what lies beneath.
        const auto card = [&t](const Color& beneath) {
            // Blended in drawing order, the shadow first and the panel over it. `beneath` is a
            // parameter because a clamped card also covers the background beside the well.
            return over(at_alpha(mix(t.panel, t.well, 0.5), 0.94), over({0, 0, 0, 0.22}, beneath));
        };
        for (int column = 0; column < columns; ++column) {
            SCOPED_TRACE(std::string(blocks[std::size_t(column)].name) + (row ? " light" : " dark"));
            test::PageModel model;
            model.size = {kBlockW, kBlockH};
            VectorEditor editor(model, 4);
            editor.rect = {20, 20, kBlockW - 40.0, kBlockH - 40.0};
            // The hint has 25 characters and asks for 5 · 25 + 20 = 145, less than the 150 the
            // cards measure here, so it adds height but no width.
            editor.readout = {"BAND 2", "1.00 kHz  +3.0 dB", "DRAG TO MOVE  WHEEL FOR Q"};
            blocks[std::size_t(column)].set_up(editor);

            cairo_surface_t* block = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBlockW, kBlockH);
            {
                CairoRenderer renderer(block, 1.0);
                renderer.clear(t.background);
                Painter painter(renderer, *skin, true);
                renderer.fill(editor.rect, 10, t.well);
                // Free slots are passed over before their position or colour is asked for.
                for (int i = 0; i < editor.slots(); ++i)
                    if (editor.present(i))
                        painter.dot("dot/env/0", editor.position(i).x, editor.position(i).y, 5,
                                    editor.colour(t, i), editor.glow(i));
                // The selection box goes over the dots and under the message or card.
                editor.paint_selection_box(painter);
                editor.paint_overlay(painter);
            }
            cairo_surface_flush(block);

            switch (column) {
            case 0: // message box 173 wide at (73, 60); the card would be at (45, 46)
                // The probe sits near the box's top edge, above the text line at y = 75.5, so it
                // meets plain panel.
                EXPECT_LT(channel_distance(pixel(block, 83, 64), card(t.well)), 0.02)
                    << "inside the message box";
                // (60, 50) lies inside the card that must not appear, yet left of the message box
                // and its shadow, which begins at x = 71.
                EXPECT_LT(channel_distance(pixel(block, 60, 50), t.well), 0.02)
                    << "no card beside the message";
                break;
            case 1: // card 150 x 54 at (85, 56)
                EXPECT_LT(channel_distance(pixel(block, 230, 60), card(t.well)), 0.02);
                // The shadow is shifted down and begins at y = 59, so 4 px above the card the well
                // shows unchanged.
                EXPECT_LT(channel_distance(pixel(block, 230, 52), t.well), 0.02) << "above the card";
                break;
            case 2: // below the point: at (85, 62)
                EXPECT_LT(channel_distance(pixel(block, 230, 66), card(t.well)), 0.02);
                EXPECT_LT(channel_distance(pixel(block, 160, 10), t.background), 0.02)
                    << "nothing above the point";
                break;
            case 3: // the card's left edge 6 px inside the window
                // The well begins at x = 20, so at x = 8 the card lies over the background. The
                // shadow starts at x = 4, which leaves x = 3 untouched.
                EXPECT_LT(channel_distance(pixel(block, 8, 60), card(t.background)), 0.02);
                EXPECT_LT(channel_distance(pixel(block, 3, 60), t.background), 0.02);
                break;
            case 4: // the box spans (70, 60) to (200, 140)
                // This spot is inside the box but 36 px from the nearer dot, so only the fill
                // tints the well.
                EXPECT_LT(channel_distance(pixel(block, 120, 130), over(at_alpha(t.text, 0.1), t.well)),
                          0.02);
                EXPECT_LT(channel_distance(pixel(block, 210, 130), t.well), 0.02) << "outside the box";
                EXPECT_GT(channel_distance(pixel(block, 200, 100), t.well), 0.1) << "its outline";
                break;
            default:
                break;
            }
            // Copied only after the probes; they read the block with its own coordinates, free of
            // the offset of its cell.
            cairo_set_source_surface(cr, block, column * kBlockW, row * kBlockH);
            cairo_paint(cr);
            cairo_surface_destroy(block);
        }
        ++row;
    }
    cairo_destroy(cr);
    cairo_surface_flush(sheet);
    test::write_sheet_png(sheet, "point_editor_sheet.png");
    cairo_surface_destroy(sheet);
}

} // namespace
