/*
 * Checks PopupMenu as a message box: its button geometry, the confirmation, notice and
 * announcement factories, the keyboard spotlight and the painting. With box set, the menu's items
 * become buttons, and button_rect, item_at and press agree on where they are, so the tests press
 * at points taken from button_rect. Pressing a button runs its action, if it has one, and marks
 * the box as closing. The paint tests set open to 1 first and then read the recorded calls in
 * drawing order.
 */
#include "widgets/popup_menu.h"

#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/painter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::at;
using test::same_colour;
using test::with_alpha;

// Makes n items without actions; n must not be negative, and past three the labels start again
// from the first.
std::vector<MenuItem> buttons(int n) {
    const char* const labels[] = {"Later", "Release notes", "Update"};
    std::vector<MenuItem> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)].label = labels[i % 3];
    return out;
}

// An opaque image of one colour. Both sizes are widened before the multiplication, so the pixel
// count is not computed in int.
Image picture(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xff4080c0u);
    return img;
}

// The buttons are 28 high and start 42 above the box's bottom. A single one is 140 wide and ends
// 22 from the right edge. Several share the width, with 22 at both edges and between them: (640 -
// 44 - 22) / 2 = 287 for two and (640 - 44 - 44) / 3 = 184 for three. The primary button is the
// second of two or three, but the last of an announcement's three.
TEST(MessageBox, ButtonRectanglesAndThePrimaryOne) {
    const struct {
        int n;
        bool announcement;
        std::vector<Rect> rects;
        int primary;
    } cases[] = {
        {1, false, {{100 + 640 - 162, 300 + 184 - 42, 140, 28}}, 0},
        {2, false, {{122, 442, 287, 28}, {431, 442, 287, 28}}, 1},
        {3, false, {{122, 442, 184, 28}, {328, 442, 184, 28}, {534, 442, 184, 28}}, 1},
        {3, true, {{122, 442, 184, 28}, {328, 442, 184, 28}, {534, 442, 184, 28}}, 2},
    };
    for (const auto& c : cases) {
        PopupMenu box(buttons(c.n), "", 0, 0, {1200, 800}, 0);
        box.box = true;
        box.is_announcement = c.announcement;
        // Replaces the rectangle the constructor chose, so the expected numbers follow from this
        // one alone.
        box.rect = {100, 300, 640, 184};
        for (int i = 0; i < c.n; ++i) {
            const Rect r = box.button_rect(static_cast<std::size_t>(i));
            const Rect& e = c.rects[static_cast<std::size_t>(i)];
            EXPECT_DOUBLE_EQ(r.x, e.x) << c.n << " " << i;
            EXPECT_DOUBLE_EQ(r.y, e.y);
            EXPECT_DOUBLE_EQ(r.w, e.w);
            EXPECT_EQ(r.h, 28);
            EXPECT_EQ(box.item_rect(static_cast<std::size_t>(i)).x, r.x); // a box's rows are its buttons
            EXPECT_EQ(box.item_at(r.x + 1, r.y + 1), i);
        }
        EXPECT_EQ(box.item_at(120, 442), -1);  // between the edge and the first button
        EXPECT_EQ(box.item_at(1000, 450), -1); // outside the box

        // The primary button is drawn in the accent.
        Skin skin;
        skin.theme = derive_theme(ThemeSpec{});
        test::WidgetRecorder r;
        box.open = 1;
        box.paint(Painter(r, skin, true));
        const auto strokes = r.of("stroke");
        ASSERT_EQ(strokes.size(), static_cast<std::size_t>(c.n) + 1) << c.n; // the panel's border first
        for (int i = 0; i < c.n; ++i)
            EXPECT_EQ(same_colour(strokes[static_cast<std::size_t>(i) + 1].color,
                                  with_alpha(skin.theme.primary, 0.55)),
                      i == c.primary)
                << c.n << " " << i;
    }
}

TEST(MessageBox, ConfirmationCentredWithCancelAndConfirm) {
    int confirmed = 0;
    auto box = PopupMenu::confirmation(
        "Delete the preset?", "Cancel", "Delete", [&confirmed] { ++confirmed; }, {1201, 801}, 4.0);
    EXPECT_TRUE(box->box);
    EXPECT_EQ(box->title, "CONFIRMATION");
    EXPECT_EQ(box->message, "Delete the preset?");
    // (1201 - 640) / 2 is 280.5 and (801 - 184) / 2 is 308.5; both lose the half. The anchor is
    // the window's centre, cut from 600.5 and 400.5 in the same way.
    EXPECT_EQ(box->rect.x, 280);
    EXPECT_EQ(box->rect.y, 308);
    EXPECT_EQ(box->rect.w, 640);
    EXPECT_EQ(box->rect.h, 184);
    EXPECT_EQ(box->anchor.x, 600);
    EXPECT_EQ(box->anchor.y, 400);
    EXPECT_EQ(box->backdrop.w, 1201);
    EXPECT_EQ(box->backdrop.h, 801);
    EXPECT_EQ(box->last_time, 4.0);
    ASSERT_EQ(box->items.size(), 2u);
    // Cancel has no action, so pressing it only closes the box; current is set on the confirm
    // button.
    EXPECT_FALSE(box->items[0].action);
    EXPECT_TRUE(box->items[1].current);

    // The cancel button closes the box and does nothing else.
    const Rect cancel = box->button_rect(0);
    EXPECT_TRUE(box->press(at(cancel.x + 5, cancel.y + 5)));
    EXPECT_TRUE(box->closing);
    EXPECT_EQ(confirmed, 0);

    auto again = PopupMenu::confirmation(
        "?", "No", "Yes", [&confirmed] { ++confirmed; }, {1200, 800}, 0);
    const Rect yes = again->button_rect(1);
    EXPECT_TRUE(again->press(at(yes.x + 5, yes.y + 5)));
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(again->closing);
    // A press on the box outside its buttons is taken and changes nothing.
    auto idle = PopupMenu::confirmation("?", "No", "Yes", {}, {1200, 800}, 0);
    // 30 below the top is well above the button row, which starts at 184 - 42 = 142.
    EXPECT_TRUE(idle->press(at(idle->rect.x + 30, idle->rect.y + 30)));
    EXPECT_FALSE(idle->closing);
}

TEST(MessageBox, NoticeHasOneButtonAtTheBottomRight) {
    auto box = PopupMenu::notice("PREVIEW FAILED", "The preset was saved.\nIts preview was not.", "OK",
                                 {1200, 800}, 0);
    EXPECT_EQ(box->title, "PREVIEW FAILED");
    ASSERT_EQ(box->items.size(), 1u);
    EXPECT_EQ(box->highlight.size(), 1u);
    EXPECT_EQ(box->items[0].label, "OK");
    const Rect b = box->button_rect(0);
    EXPECT_EQ(b.w, 140);
    EXPECT_EQ(b.x, box->rect.x + 640 - 162);

    Skin skin;
    skin.theme = derive_theme(ThemeSpec{});
    test::WidgetRecorder r;
    box->open = 1;
    box->paint(Painter(r, skin));
    // Title, then the message's two lines 20 apart, then the button's label.
    EXPECT_EQ(r.texts, (std::vector<std::string>{"PREVIEW FAILED", "The preset was saved.",
                                                 "Its preview was not.", "OK"}));
    const auto texts = r.of("text");
    // Index 0 is the title, so the two message lines are 1 and 2.
    EXPECT_EQ(texts[1].rect.x, box->rect.x + 22);
    EXPECT_EQ(texts[1].rect.y, box->rect.y + 67);
    EXPECT_EQ(texts[2].rect.y, box->rect.y + 87);
    EXPECT_TRUE(box->press(at(b.x + 70, b.y + 14)));
    EXPECT_TRUE(box->closing);
}

TEST(MessageBox, KeyboardPromptSitsAboveTheKeyboard) {
    const struct {
        Rect keyboard;
        Size window;
        Rect expected;
        Point anchor;
    } cases[] = {
        {{0, 640, 1200, 160}, {1200, 800}, {360, 478, 480, 150}, {360, 628}},
        {{0, 169, 1200, 100}, {1200, 800}, {360, 7, 480, 150}, {360, 157}},
        {{0, 168, 1200, 100}, {1200, 800}, {360, 6, 480, 150}, {360, 156}},
        {{0, 50, 1200, 100}, {1200, 800}, {360, 6, 480, 150}, {360, 156}},
        {{0, 500, 300, 100}, {300, 600}, {6, 338, 288, 150}, {6, 488}},
        {{0, 500, 10, 100}, {10, 600}, {4, 338, 1, 150}, {4, 488}},
    };
    for (const auto& c : cases) {
        auto box = PopupMenu::notice("SET IDEAL NOTE", "Play the ideal note.", "Cancel", c.window, 0);
        // Replaces the notice's own centred placement and its dim, and keeps the keyboard's
        // rectangle as the spotlight.
        box->spotlight_keyboard(c.keyboard, c.window);
        EXPECT_EQ(box->rect.x, c.expected.x) << c.keyboard.y;
        EXPECT_EQ(box->rect.y, c.expected.y) << c.keyboard.y;
        EXPECT_EQ(box->rect.w, c.expected.w) << c.keyboard.y;
        EXPECT_EQ(box->rect.h, 150);
        EXPECT_EQ(box->anchor.x, c.anchor.x) << c.keyboard.y;
        EXPECT_EQ(box->anchor.y, c.anchor.y) << c.keyboard.y;
        EXPECT_EQ(box->dim, 0.68);
        EXPECT_EQ(box->spotlight.y, c.keyboard.y);
        EXPECT_EQ(box->backdrop.w, c.window.width);
    }
}

TEST(MessageBox, DimmedBackdropLeavesTheSpotlightHole) {
    Skin skin;
    skin.theme = derive_theme(ThemeSpec{});
    test::WidgetRecorder r;
    auto box = PopupMenu::notice("SET IDEAL NOTE", "Play.", "Cancel", {1200, 800}, 0);
    box->open = 1;
    box->paint(Painter(r, skin, true));
    std::vector<test::RecordingRenderer::Call> dims;
    // The dim is told from the other fills by black and its exact alpha, 0.48 without a spotlight
    // and 0.68 with one.
    for (const auto& f : r.of("fill"))
        if (f.color.r == 0 && f.color.g == 0 && f.color.b == 0 && std::abs(f.color.a - 0.48) < 1e-12)
            dims.push_back(f);
    ASSERT_EQ(dims.size(), 1u);
    EXPECT_EQ(dims[0].rect.w, 1200);
    EXPECT_EQ(dims[0].rect.h, 800);

    box->spotlight_keyboard({-20, 600, 1300, 300}, {1200, 800}); // reaches past the window
    r.reset();
    box->paint(Painter(r, skin, true));
    dims.clear();
    for (const auto& f : r.of("fill"))
        if (f.color.r == 0 && std::abs(f.color.a - 0.68) < 1e-12) dims.push_back(f);
    ASSERT_EQ(dims.size(), 4u);
    // Four strips, above, below, left and right, surround the keyboard after it is cut to the
    // window, {0, 600, 1200, 200}. Three of them have no area here but are still drawn, so the
    // count stays four.
    const Rect expected[] = {{0, 0, 1200, 600}, {0, 800, 1200, 0}, {0, 600, 0, 200}, {1200, 600, 0, 200}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dims[static_cast<std::size_t>(i)].rect.x, expected[i].x) << i;
        EXPECT_EQ(dims[static_cast<std::size_t>(i)].rect.y, expected[i].y) << i;
        EXPECT_EQ(dims[static_cast<std::size_t>(i)].rect.w, expected[i].w) << i;
        EXPECT_EQ(dims[static_cast<std::size_t>(i)].rect.h, expected[i].h) << i;
    }
}

TEST(MessageBox, AnnouncementLaysOutTextPicturesAndScrolls) {
    std::string markdown = "# New in this version\n\n![Knobs](https://example.invalid/knobs.png)\n";
    // Thirty entries make the text taller than the visible part, which the scroll checks below
    // need.
    for (int i = 0; i < 30; ++i) markdown += "- change " + std::to_string(i) + "\n";
    std::map<std::string, Image> images{{"https://example.invalid/knobs.png", picture(1176, 300)}};
    auto box = PopupMenu::announcement("WHAT'S NEW", markdown, buttons(2), {1201, 801}, 7.0, images);
    EXPECT_TRUE(box->box);
    EXPECT_TRUE(box->is_announcement);
    EXPECT_EQ(box->rect.x, 280.5); // not rounded
    EXPECT_EQ(box->rect.y, 140.5);
    EXPECT_EQ(box->rect.w, 640);
    EXPECT_EQ(box->rect.h, 520);
    // The anchor is still cut to whole pixels, from 600.5, although the rectangle keeps its half.
    EXPECT_EQ(box->anchor.x, 600);
    // Heading, blank line and picture, then the thirty entries, then the empty rest after the last
    // newline.
    ASSERT_EQ(box->lines.size(), 3u + 30u + 1u);
    EXPECT_TRUE(box->lines[0].heading);
    EXPECT_EQ(box->lines[2].image, "https://example.invalid/knobs.png");
    // 1176 is halved to 588, so the height is 150 plus 12 of spacing.
    EXPECT_DOUBLE_EQ(box->lines[2].height, 300 * 0.5 + 12); // scaled to 588 wide
    double total = 0;
    for (const auto& l : box->lines) total += l.height;
    EXPECT_DOUBLE_EQ(box->content_height, total);
    EXPECT_EQ(box->images.size(), 1u);

    // The wheel scrolls the text by 52 a notch within the visible 414.
    WheelEvent down;
    down.x = box->rect.x + 100;
    down.y = box->rect.y + 100;
    down.delta = -1;
    EXPECT_TRUE(box->wheel(down));
    EXPECT_EQ(box->scroll, 52);
    // 41 notches would reach 2132; the scroll stops where the end of the text meets the bottom of
    // the visible part.
    for (int i = 0; i < 40; ++i) box->wheel(down);
    EXPECT_DOUBLE_EQ(box->scroll, total - 414);

    Skin skin;
    skin.theme = derive_theme(ThemeSpec{});
    // Notes where pictures are drawn and passes each call on, so the base recorder still sees it.
    struct Pictures : test::WidgetRecorder {
        std::vector<Rect> scaled;
        void image_scaled(const Image& img, const Rect& area, double radius) override {
            WidgetRecorder::image_scaled(img, area, radius);
            scaled.push_back(area);
        }
    } r;
    // Back to the top, so the picture is in view at a known place.
    box->scroll = 0;
    box->open = 1;
    box->paint(Painter(r, skin, true));
    ASSERT_EQ(r.scaled.size(), 1u);
    EXPECT_DOUBLE_EQ(r.scaled[0].w, 588);
    EXPECT_DOUBLE_EQ(r.scaled[0].h, 150);
    EXPECT_DOUBLE_EQ(r.scaled[0].x, box->rect.x + 22);
    // 42 leads to the text area, 44 covers the heading and the blank line, and 4 is the space
    // above the picture.
    EXPECT_DOUBLE_EQ(r.scaled[0].y, box->rect.y + 42 + 44 + 4);
    // Lines below the area are skipped; the scroll bar shows the visible share.
    const auto texts = r.of("text");
    EXPECT_LT(texts.size(), box->lines.size());
    bool bar = false;
    // The bar is the fill 3 wide along the right edge of the text area, which starts 20 inside the
    // box and is 600 wide.
    for (const auto& f : r.of("fill"))
        if (f.rect.w == 3 && f.rect.x == box->rect.x + 20 + 600 - 3) bar = true;
    EXPECT_TRUE(bar);
}

TEST(MessageBox, TinyWindows) {
    // The box keeps a size of at least 1 by 1 even where the window has no room for its margins.
    // It also has no buttons, so item_at must find none.
    auto box = PopupMenu::announcement("T", "text", {}, {20, 10}, 0, {});
    EXPECT_EQ(box->rect.w, 1);
    EXPECT_EQ(box->rect.h, 1);
    EXPECT_EQ(box->item_at(10, 5), -1);
    Skin skin;
    skin.theme = derive_theme(ThemeSpec{});
    test::WidgetRecorder r;
    box->open = 1;
    box->paint(Painter(r, skin)); // an area of no height draws no scroll bar and nothing breaks
    EXPECT_FALSE(r.calls.empty());
}

} // namespace
} // namespace velmorant::ui
