// The module card's frame: its size for every kind, its module found by id (a default one when
// gone), the folded state read from the choices, the header-only hit, the drag gestures it hands
// to the column, and its title and dragged outline.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "pages/rack/module_card.h"
#include "render/skin.h"
#include "tests/pages/rack/rack_fixture.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::rack_of;
using M = ModuleType;

// Channels are compared exactly, without a tolerance, so a recorded colour passes only if the
// painter hands the theme's value on unchanged.
bool same(Color const& a, Color const& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(ModuleCardSize, WidthAndHeightOfEveryKind) {
    struct Case {
        M type;
        double width;
        double height;
    };
    Case const cases[] = {
        {M::Eq, 600, 296},         {M::Waveshaper, 400, 288},     {M::Flanger, 320, 140},
        {M::Space, 608, 140},      {M::Saturator, 240, 140},      {M::HardClip, 240, 140},
        {M::Phaser, 320, 140},     {M::Delay, 320, 140},          {M::TubeSaturator, 280, 140},
        {M::Clipper, 320, 140},    {M::TailGate, 416, 270},       {M::PitchShift, 420, 140},
        {M::Distortion, 320, 258}, {M::ChordResonator, 480, 400},
    };
    for (Case const c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ModuleData const m = make_module(c.type, 1, 0);
        EXPECT_DOUBLE_EQ(card_width(m), c.width);
        EXPECT_DOUBLE_EQ(card_height(m, false), c.height);
        // Folding leaves just the 40 high header, whatever the kind; the width has no folded
        // variant.
        EXPECT_DOUBLE_EQ(card_height(m, true), 40);
    }
    ModuleData eq = make_module(M::Eq, 1, 0);
    eq.role = 5; // POST SIDE EQ: still narrower than 600
    EXPECT_DOUBLE_EQ(card_width(eq), 600);
}

// An editor showing two cards: an enabled DELAY with id 4 and a bypassed SPACE with id 9. The ids
// differ from the rack positions 0 and 1, so a lookup by position instead of id would show up.
struct CardFixture : testing::Test {
    Editor editor{EditorContext{}, nullptr};
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, Size{});

    void SetUp() override {
        Patch patch;
        patch.rack = rack_of({M::Delay, M::Space}, {4, 9});
        patch.rack.modules[1].enabled = 0;
        // The fold choice has to be stored before the editor is shown, because a card reads it
        // while it is being constructed.
        editor.choice("fold.9") = 1;
        test::show(editor, patch);
    }
    RackColumn& column() { return test::rack_column(editor); }
    ModuleCard& card(std::size_t i) { return *column().cards[i]; }
};

TEST_F(CardFixture, FindsItsModuleByIdAndReadsItsFoldOnce) {
    EXPECT_EQ(card(0).Component::id, "module.4");
    EXPECT_EQ(card(0).data().type, M::Delay);
    EXPECT_FALSE(card(0).folded);
    EXPECT_TRUE(card(1).folded);
    EXPECT_DOUBLE_EQ(card(1).rect.h, 40);

    // The rack is swapped without rebuilding the cards, so card 0 still carries id 4 while the
    // only module left has id 2.
    EditorTestAccess::patch(editor).rack = rack_of({M::Flanger}, {2});
    EXPECT_EQ(card(0).data(), ModuleData{}) << "a stale card reads the default module";
    EXPECT_DOUBLE_EQ(column().card_height_at(0), 40);
    editor.choice("fold.4") = 1;
    EXPECT_FALSE(card(0).folded) << "read at construction only";
}

TEST_F(CardFixture, OnlyTheHeaderTakesTheDragAndOnlyThePrimaryButtonStartsIt) {
    Rect const r = card(0).rect;
    EXPECT_TRUE(card(0).hit(r.x + 1, r.y));
    // The header covers 40 units from the top and excludes its lower edge: 39.9 is a hit, 40 is
    // not.
    EXPECT_TRUE(card(0).hit(r.x + r.w - 1, r.y + 39.9));
    EXPECT_FALSE(card(0).hit(r.x + 10, r.y + 40));
    EXPECT_FALSE(card(0).hit(r.x - 1, r.y + 10));
    EXPECT_FALSE(card(0).wheel(WheelEvent{}));

    MouseEvent secondary{r.x + 100, r.y + 10};
    secondary.button = MouseButton::secondary;
    EXPECT_TRUE(card(0).press(secondary)) << "a right press opens the card menu";
    // A drag_id of 0 means that no drag is in progress; the press was taken, yet nothing was
    // armed.
    EXPECT_EQ(column().drag_id, 0);

    MouseEvent at{r.x + 100, r.y + 10};
    ASSERT_TRUE(card(0).press(at));
    // A primary press only arms the drag under module id 4. The card counts as dragged once the
    // pointer has moved, here by 4 units.
    EXPECT_EQ(column().drag_id, 4);
    EXPECT_FALSE(card(0).dragging());
    at.x += 4;
    card(0).drag(at);
    EXPECT_TRUE(card(0).dragging());
    EXPECT_FALSE(card(1).dragging());
    // Hover is set by hand so that its clearing by cancel can be seen.
    card(0).hovered = true;
    card(0).cancel();
    EXPECT_EQ(column().drag_id, 0);
    EXPECT_FALSE(card(0).dragging());
    EXPECT_FALSE(card(0).hovered);
    // The snapshot follows the cancel, so a late release that still moved a module would make the
    // racks differ.
    Rack const before = editor.preset().rack;
    card(0).release(at);
    EXPECT_EQ(editor.preset().rack, before) << "a cancelled drag drops nothing";
}

TEST_F(CardFixture, TitleDimWhenBypassedAndTheOutlineWhileDragged) {
    Theme const& theme = skin->theme;
    // Each call uses a fresh recorder, so the counts below belong to one paint alone. The calls
    // are returned by value because the recorder dies with the lambda.
    auto paint = [&](ModuleCard& c) {
        test::RecordingRenderer recorder;
        c.paint(Painter(recorder, *skin, true));
        return recorder.calls;
    };
    auto calls = paint(card(0));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "DELAY");
    EXPECT_DOUBLE_EQ(calls[0].rect.x, card(0).rect.x + 32);
    EXPECT_DOUBLE_EQ(calls[0].rect.y, card(0).rect.y + 24);
    EXPECT_TRUE(same(calls[0].color, theme.text));
    calls = paint(card(1));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "SPACE");
    EXPECT_TRUE(same(calls[0].color, theme.text_dim));

    Rect const r = card(0).rect;
    // The drag is driven through the column directly, without a press on the card; the card must
    // pick up its dragged state from there.
    column().begin_drag(4, r.x, r.y);
    column().drag_to(r.x + 10, r.y);
    calls = paint(card(0));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].op, "stroke");
    // The outline sits one unit inside the card on each side, so both dimensions shrink by 2: a
    // 320 by 140 card gets a 318 by 138 stroke.
    test::expect_rect(calls[1].rect, {r.x + 1, r.y + 1, r.w - 2, r.h - 2});
    EXPECT_TRUE(same(calls[1].color, theme.primary));

    test::RecordingRenderer grip;
    card(0).decorate(Painter(grip, *skin, true));
    EXPECT_EQ(grip.calls.size(), 6u) << "the six dots of the drag grip";
    StaticScene scene;
    card(0).scene(scene);
    ASSERT_EQ(scene.cards.size(), 1u);
    SpriteNeeds needs;
    card(0).sprite_needs(needs);
    // The open card asks for both of its sizes, folded and unfolded, not just the one it has now.
    EXPECT_EQ(needs.cards, (std::set<std::pair<int, int>>{{320, 40}, {320, 140}}));
}

} // namespace
