// The oscillator strip, rack, block and add row on both pages of an offscreen editor: panel
// widths, the count and the add menu, the empty rack, the output points of scrolled panels and
// the bus drawn from them, the add row's fade as the block scrolls away, and where everything sits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/apply_edit.h"
#include "pages/oscillators/osc_add_row.h"
#include "pages/oscillators/osc_block.h"
#include "pages/oscillators/osc_panel.h"
#include "pages/oscillators/osc_rack.h"
#include "pages/oscillators/osc_strip.h"
#include "pages/rack/showroom_patch.h"
#include "render/skin.h"
#include "tests/pages/rack/rack_fixture.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"
#include "widgets/popup_menu.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::expect_rect;
using test::rect_of;

// A patch with `count` oscillators in slots 0 up, cycling through the four kinds.
Patch with_oscillators(int count) {
    // The showroom patch may bring oscillators of its own, so the first loop empties all the slots
    // before the second one fills the lowest `count` of them. Without that step the number of
    // oscillators would depend on the showroom patch.
    Patch patch = showroom_patch();
    for (int slot = 0; slot < kOscillatorSlots; ++slot) {
        Edit remove;
        remove.kind = kind_of(EditKind::RemoveOscillator);
        remove.index = slot;
        apply_edit(patch, remove);
    }
    for (int slot = 0; slot < count; ++slot) {
        Edit add;
        add.kind = kind_of(EditKind::AddOscillator);
        add.index = slot;
        // `sub` carries the kind to add. Slots 0 to 3 give 1, 2, 3, 4 and slot 4 starts again at
        // 1, so 0, the empty kind, is not asked for.
        add.sub = 1 + slot % 4;
        apply_edit(patch, add);
    }
    return patch;
}

// Holds one offscreen editor and a pointer that acts on it. The tests find components by id, press
// on them and read the open popup or the recorded drawing calls. `pointer` is built from `editor`,
// so it has to stay declared after it.
struct Pages : testing::Test {
    Editor editor{EditorContext{}, nullptr};
    test::Pointer pointer{editor};

    // Page 0 exists only in the classic layout.
    void oscillator_page(Patch const& patch) {
        editor.set_classic(true);
        editor.show_page(Page::oscillator);
        test::show(editor, patch);
    }
    // The cast yields null for a component of another type, so this check covers a wrong type as
    // well as an unknown id.
    template <class T> T& get(std::string const& id) {
        auto* found = dynamic_cast<T*>(editor.find(id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    // With no popup open the list is empty, so comparing it with the expected labels also proves
    // that a menu came up.
    std::vector<std::string> menu_labels() {
        std::vector<std::string> out;
        if (PopupMenu* menu = EditorTestAccess::popup(editor).get())
            for (MenuItem const& item : menu->items) out.push_back(item.label);
        return out;
    }
    // Draws one component by itself into a recorder and hands back the calls in drawing order,
    // which the tests rely on when they index into them.
    std::vector<test::RecordingRenderer::Call> painted(Component& c) {
        test::RecordingRenderer out;
        Skin skin;
        Painter painter(out, skin, false);
        c.paint(painter);
        return out.calls;
    }
};

TEST(OscStripWidth, OneToThreePanelsFillTheWidth) {
    struct Case {
        double width;
        double card;
    };
    // Panels stand 12 apart. At 444 two fit: (444 - 12) / 2 = 216; one unit less and a single
    // panel takes the whole 443. At 700 three fit: (700 - 24) / 3 = 225.33, and the fraction is
    // dropped. At 1156 the same sum gives 377.
    for (Case const& c : {Case{443, 443}, Case{444, 216}, Case{700, 225}, Case{1156, 377}, Case{200, 200}}) {
        SCOPED_TRACE(c.width);
        EXPECT_DOUBLE_EQ(OscStrip::card_width(c.width), c.card);
    }
}

TEST(OscCountText, CountsAgainstTheEightSlots) {
    EXPECT_EQ(oscillator_count_text(with_oscillators(3)), "3 / 8");
    EXPECT_EQ(oscillator_count_text(with_oscillators(0)), "0 / 8");
    EXPECT_EQ(oscillator_count_text(with_oscillators(8)), "8 / 8 MAX");
}

TEST_F(Pages, TheAddMenuOffersTheKindsOrTheLimit) {
    oscillator_page(with_oscillators(3));
    pointer.press_on("osc.add");
    EXPECT_EQ(menu_labels(), (std::vector<std::string>{"SUB", "BLEND", "WAVETABLE", "SAMPLER"}));
    PopupMenu* menu = EditorTestAccess::popup(editor).get();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->items[3].separator);
    EXPECT_FALSE(menu->items[2].separator);
    Rect const button = rect_of(editor, "osc.add");
    // SAMPLER goes into slot 3, the lowest free one, and the strip shows its end.
    menu->items[3].action();
    // Right after the action the stored offset is a number far past the strip's range. Once the
    // tick has run and the page motion is finished, the same choice reads as the strip's real
    // maximum, checked below.
    EXPECT_EQ(editor.choice("scroll.oscillators"), 1048576);
    editor.tick(200.0);
    editor.finish_page_motion();
    Patch const& patch = editor.preset();
    EXPECT_EQ(patch.oscillators[3].kind, OscKind::Sampler);
    EXPECT_EQ(patch.osc_order.count, 4);
    OscStrip& strip = get<OscStrip>("scroll.oscillators");
    EXPECT_GT(strip.max_offset(), 0);
    EXPECT_EQ(editor.choice("scroll.oscillators"), strip.max_offset());
    EXPECT_DOUBLE_EQ(button.h, 28);

    // With all eight slots taken the same button opens a menu of one entry, which carries no
    // action to run.
    oscillator_page(with_oscillators(8));
    EXPECT_EQ(oscillator_count_text(editor.preset()), "8 / 8 MAX");
    pointer.press_on("osc.add");
    EXPECT_EQ(menu_labels(), (std::vector<std::string>{"Limit of 8 reached"}));
    EXPECT_FALSE(EditorTestAccess::popup(editor)->items[0].action);
}

TEST_F(Pages, AnEmptyRackSaysSoAndItsOverviewIsOneThumb) {
    oscillator_page(with_oscillators(0));
    OscRack& rack = get<OscRack>("oscillators.rack");
    OscStrip& strip = *rack.strip;
    EXPECT_TRUE(strip.panels.empty());
    EXPECT_DOUBLE_EQ(strip.content_length(), 0);
    bool said = false;
    // The message may come at any place among the rack's calls, so the texts of all of them are
    // searched.
    for (auto const& call : painted(rack)) said = said || call.text == "NO OSCILLATORS";
    EXPECT_TRUE(said);
    std::vector<test::RecordingRenderer::Call> const bar = painted(strip);
    ASSERT_EQ(bar.size(), 3u) << "the track, the thumb's fill and its outline";
    EXPECT_EQ(bar[1].op, "fill");
    EXPECT_DOUBLE_EQ(bar[1].rect.x, strip.rect.x);
    // With a content length of 0 there is nothing to scroll, and the thumb covers the strip's full
    // width.
    EXPECT_DOUBLE_EQ(bar[1].rect.w, strip.rect.w);
}

TEST_F(Pages, ScrolledOutPanelsStillReachTheBusAtTheStripsEdge) {
    test::show(editor, with_oscillators(6));
    OscBlock& block = get<OscBlock>("oscillators");
    OscStrip& strip = *block.rack->strip;
    ASSERT_EQ(strip.panels.size(), 6u);
    // Scrolling to the far end pushes the first panels out on the left, which is the situation the
    // checks below need.
    ASSERT_TRUE(strip.scroll_to(strip.max_offset()));
    Rect const s = strip.rect;
    std::vector<Point> const visible = strip.visible_outputs();
    std::vector<Point> const bus = strip.bus_outputs();
    ASSERT_EQ(bus.size(), 6u);
    // Some panels must be in view and some not; otherwise the two lists of output points could not
    // differ.
    ASSERT_LT(visible.size(), 6u);
    ASSERT_FALSE(visible.empty());
    int at_edge = 0;
    for (std::size_t i = 0; i < bus.size(); ++i) {
        Rect const p = strip.panels[i]->rect;
        EXPECT_GE(bus[i].x, s.x);
        EXPECT_LE(bus[i].x, s.x + s.w);
        EXPECT_DOUBLE_EQ(bus[i].y, p.y + p.h);
        // A panel whose right edge is at or before the strip's left edge is wholly out of view.
        // Its bus point is held at that left edge, while y still comes from the panel's own
        // bottom.
        if (p.x + p.w <= s.x) {
            EXPECT_DOUBLE_EQ(bus[i].x, s.x) << "panel " << i << " left of the view";
            ++at_edge;
        }
    }
    // Proves that the branch above ran at least once, so its check was not skipped by the layout.
    EXPECT_GT(at_edge, 0);
    for (Point const& v : visible) {
        EXPECT_GE(v.x, s.x);
        EXPECT_LE(v.x, s.x + s.w);
    }
    // The block draws one vertical drop per visible panel, the bus across and the line down to
    // the column's signal line.
    std::vector<test::RecordingRenderer::Call> const lines = painted(block);
    ASSERT_EQ(lines.size(), visible.size() + 2);
    // The compact rack takes the upper 393 units of the block; the bus runs 7 below it, inside the
    // 32 that are left.
    double const bus_y = block.rect.y + 393 + 7;
    EXPECT_DOUBLE_EQ(lines[visible.size()].rect.y, bus_y);
    double const centre = block.rack->rect.x + block.rack->rect.w / 2;
    // The drops come first, so index visible.size() is the bus. It has to start at or left of both
    // the strip's edge, where scrolled-out panels join, and the rack's centre.
    EXPECT_LE(lines[visible.size()].rect.x, std::min(s.x, centre));
}

TEST_F(Pages, TheAddRowFadesAsTheBlockScrollsAway) {
    test::show(editor, showroom_patch());
    RackColumn& column = test::rack_column(editor);
    OscAddRow& row = get<OscAddRow>("oscillators.add");
    editor.tick(10.0);
    EXPECT_DOUBLE_EQ(row.shown, 1.0);
    EXPECT_TRUE(row.button->visible);
    // The block's bottom edge 29 units below the column's top: nothing of it counts as in view.
    ASSERT_TRUE(column.scroll_to(412));
    Rect const block = rect_of(editor, "oscillators");
    EXPECT_LE(block.y + block.h - column.rect.y, 32);
    EXPECT_DOUBLE_EQ(column.block_visibility, 0.0);
    // Time goes on from the tick at 10.0 above, so the first step of the fade is 0.05 long like
    // the rest.
    double t = 10.0;
    double expected = 1.0;
    int steps = 0;
    // The limit of 100 steps ends the loop if the button stays visible; the count checked
    // afterwards then fails.
    while (row.button->visible && steps < 100) {
        t += 0.05;
        editor.tick(t);
        // What is shown shrinks by e^(-14 * 0.05) = e^-0.7, about 0.497, in a step. After 9 steps
        // it is about 0.0018 and after 10 about 0.0009, the first value under the 0.001 at which
        // the button is hidden.
        expected *= std::exp(-14.0 * 0.05);
        ++steps;
        if (expected > 0.001) {
            EXPECT_NEAR(row.shown, expected, 1e-9) << steps;
            EXPECT_TRUE(row.button->visible);
            EXPECT_DOUBLE_EQ(row.button->opacity, row.shown);
        }
    }
    EXPECT_EQ(steps, 10) << "e^(-0.7 n) falls below 0.001 at n = 10";
    EXPECT_LE(row.shown, 0.001);
    EXPECT_FALSE(row.button->visible);
    EXPECT_TRUE(painted(row).empty());
    // Back at the top it returns.
    column.scroll_to(0);
    editor.tick(t + 1.0);
    EXPECT_TRUE(row.button->visible);
}

TEST_F(Pages, WhereTheRackTheBlockAndTheAddRowSit) {
    oscillator_page(with_oscillators(4));
    Rect const r = rect_of(editor, "oscillators.rack");
    expect_rect(r, {12, 70, 1176, 622});
    expect_rect(rect_of(editor, "osc.add"), {r.x, r.y, 140, 28});
    // The strip keeps 10 free at either side, 40 above and 8 below: {22, 110, 1156, 574} in this
    // rack.
    expect_rect(rect_of(editor, "scroll.oscillators"), {r.x + 10, r.y + 40, r.w - 20, r.h - 48});
    Rect const s = rect_of(editor, "scroll.oscillators");
    double const c = OscStrip::card_width(s.w);
    // The second panel starts one panel width and one gap of 12 after the first: 22 + 377 + 12 =
    // 411. The 41 units above the panels are left out of their height.
    expect_rect(rect_of(editor, "osc1"), {s.x + c + 12, s.y + 41, c, s.h - 41});
    EXPECT_FALSE(get<OscPanel>("osc0").compact);
    EXPECT_TRUE(get<OscStrip>("scroll.oscillators").wheel_anywhere);

    editor.set_classic(false);
    test::show(editor, with_oscillators(4));
    Rect const b = rect_of(editor, "oscillators");
    // 425 is the 393 of the rack plus 32 below it. Inside the rack the strip leaves 4 above and 8
    // below, hence 381.
    EXPECT_DOUBLE_EQ(b.h, 425);
    expect_rect(rect_of(editor, "oscillators.rack"), {b.x, b.y, b.w, 393});
    expect_rect(rect_of(editor, "scroll.oscillators"), {b.x + 10, b.y + 4, b.w - 20, 381});
    EXPECT_TRUE(get<OscPanel>("osc0").compact);
    EXPECT_FALSE(get<OscStrip>("scroll.oscillators").wheel_anywhere);
    EXPECT_EQ(get<OscRack>("oscillators.rack").add_button, nullptr) << "the compact rack has none";
    OscAddRow& add_row = get<OscAddRow>("oscillators.add");
    // The id osc.add names the rack's button on the classic page and the add row's button here, so
    // a lookup by id finds whichever the current layout has.
    EXPECT_EQ(editor.find("osc.add"), add_row.button) << "the add row carries it";
    Rect const row = add_row.rect;
    expect_rect(add_row.button->rect, {row.x, row.y + 2, 140, 24});
}

} // namespace
