// The module card's buttons and body through an offscreen editor: the place of every control by
// kind, the card menu by position and rack, duplicating, the choice buttons' captions, knob sets and
// marked items, the value texts, knob drags, link targets and live values, folding and bypass.
// Presses go to the centres of widgets found by id, through the editor's own routing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/edit_ring.h"
#include "engine/live_state.h"
#include "model/targets.h"
#include "pages/linking/modulation_targets.h"
#include "pages/point_editors/eq_editor.h"
#include "pages/rack/module_card.h"
#include "pages/rack/module_names.h"
#include "pages/rack/param_value_text.h"
#include "pages/rack/shade.h"
#include "pages/rack/showroom_patch.h"
#include "render/skin.h"
#include "tests/pages/rack/card_menu.h"
#include "tests/pages/rack/rack_fixture.h"
#include "tests/support/recording_renderer.h"
#include "widgets/button.h"
#include "widgets/knob.h"
#include "widgets/painter.h"
#include "widgets/popup_menu.h"
#include "widgets/slider.h"
#include "widgets/tree_walk.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::rack_of;
using M = ModuleType;

// An offscreen editor with an edit ring, the host hook and, when asked, a live state.
struct CardRig {
    // The editor gets plain pointers to the ring and the live state. Both are declared before it,
    // so they are destroyed after it.
    std::unique_ptr<EditRing> ring = std::make_unique<EditRing>();
    std::unique_ptr<LiveState> live = std::make_unique<LiveState>();
    // Each call of the host hook as parameter id and value, in the order they came.
    std::vector<std::pair<std::uint32_t, double>> host;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<test::Pointer> pointer;

    // Without the flag the editor gets no live state at all, though the rig still owns one.
    explicit CardRig(Patch const& patch, bool with_live = false) {
        EditorContext context;
        context.edits = ring.get();
        context.live = with_live ? live.get() : nullptr;
        // The hook keeps a pointer to this rig, so a rig has to stay where it was built.
        context.set_parameter = [this](std::uint32_t id, double v) { host.emplace_back(id, v); };
        editor = std::make_unique<Editor>(std::move(context), nullptr);
        pointer = std::make_unique<test::Pointer>(test::Pointer{*editor});
        test::show(*editor, patch);
    }

    Component* find(std::string const& id) { return editor->find(id); }
    // Finds a widget by id and type. A miss is recorded as a failure and answered with a shared
    // default object, so the test runs on instead of reading through null. This is why T needs a
    // default constructor.
    template <class T> T& get(std::string const& id) {
        auto* found = dynamic_cast<T*>(find(id));
        EXPECT_NE(found, nullptr) << id;
        static T none{};
        return found ? *found : none;
    }
    ModuleCard& card(int id) {
        auto* found = dynamic_cast<ModuleCard*>(find("module." + std::to_string(id)));
        if (!found) ADD_FAILURE() << "no card " << id;
        return *found;
    }
    // Scrolls the rack column so that the card's top is in view.
    void reveal(int id) {
        RackColumn& column = test::rack_column(*editor);
        Rect const r = card(id).rect;
        // The new offset is the current one plus the card's distance from the column's top, less
        // 20. At offset 100 with the card 300 below the top it is 380, which leaves the card 20
        // below the edge.
        column.scroll_to(editor->choice("scroll.rack") + r.y - column.rect.y - 20.0);
    }
    // A click at the widget's centre: press and release.
    Component* press_on(std::string const& id) {
        // Hands back the component that took the press. The rect is read after the press, so the
        // release goes to where the widget is then.
        Component* const held = pointer->press_on(id);
        Rect const r = test::rect_of(*editor, id);
        pointer->release(r.x + r.w / 2.0, r.y + r.h / 2.0);
        return held;
    }
    // Moves the editor's clock half a second past the pointer's. Tests call it after structural
    // edits, since the page is rebuilt in the tick and not in the click.
    void tick() { editor->tick(pointer->time + 0.5); }
    PopupMenu* popup() { return test::popup_of(*editor); }
    std::vector<std::string> labels() { return test::menu_labels(*editor); }
    // The marked row's label, empty when none is marked.
    std::string marked() {
        // Joins the labels of all marked items. If two were marked by mistake, the joined text
        // would match no expected label.
        std::string out;
        if (popup())
            for (MenuItem const& item : popup()->items)
                if (item.current) out += item.label;
        return out;
    }
    // Presses the row; the popup is placed by the tick before it.
    void choose(std::string const& label) {
        // A fatal assertion only leaves this helper. The calling test goes on to its own checks.
        ASSERT_NE(popup(), nullptr);
        tick();
        test::choose_in_menu(*editor, *pointer, label);
    }
    std::vector<Edit> ring_edits() { return test::drain_edits(*ring); }
    // Reads the parameter numbers out of the knobs' ids, in the card's own order: module.14.p3
    // gives 3.
    std::vector<int> knob_params(int id) {
        std::vector<int> out;
        for (Knob const* knob : card(id).knobs) {
            std::string const& s = knob->id;
            out.push_back(std::stoi(s.substr(s.rfind(".p") + 2)));
        }
        return out;
    }
};

// The rect of a knob, 44 square, given by its centre.
Rect centred(double cx, double cy) {
    return {cx - 22, cy - 22, 44, 44};
}

// ---- geometry ----

struct Place {
    // The suffix follows "module." and the id. The place is a plain function of the card's rect,
    // so the lambdas in the tables must not capture anything.
    std::string suffix;
    Rect (*at)(Rect const& card);
};

TEST(CardLayout, EveryControlOfEveryKindInItsPlace) {
    CardRig rig(showroom_patch()); // module ids 1..14 follow the kinds
    // Knobs stand 96 apart in a row centred on the card, with its left edge rounded down to a
    // whole pixel. On a card 600 wide three knobs leave 156 on each side, which puts their centres
    // at 204, 300 and 396.
    auto knobs_in_row = [](Rect const& c, std::size_t n, std::size_t i, double cy) {
        return centred(std::floor((c.w - 96.0 * double(n)) / 2.0) + c.x + 48.0 + 96.0 * double(i), cy);
    };
    // Header buttons on every card.
    for (int id = 1; id <= kModuleTypes; ++id) {
        SCOPED_TRACE(id);
        Rect const c = rig.card(id).rect;
        std::string const base = "module." + std::to_string(id);
        // The header buttons hang from the right edge: the menu ends 12 before it, the fold button
        // 4 before the menu, and the switch 8 before the fold button.
        test::expect_rect(test::rect_of(*rig.editor, base + ".menu"), {c.x + c.w - 40, c.y + 8, 28, 24});
        test::expect_rect(test::rect_of(*rig.editor, base + ".fold"), {c.x + c.w - 72, c.y + 8, 28, 24});
        test::expect_rect(test::rect_of(*rig.editor, base + ".on"), {c.x + c.w - 124, c.y + 8, 44, 24});
        Shade const* shade = rig.card(id).shade;
        if (id <= 2) {
            EXPECT_EQ(shade, nullptr) << "EQ and WAVESHAPER have no shade";
            continue;
        }
        ASSERT_NE(shade, nullptr);
        // The shade starts below the header, which is 40 high, and leaves one pixel free at the
        // sides and the bottom.
        test::expect_rect(shade->rect, {c.x + 1, c.y + 40, c.w - 2, c.h - 41});
        EXPECT_EQ(rig.card(id).children.back().get(), shade) << "the shade lies over everything";
    }

    struct Case {
        int module;
        std::vector<Place> places;
    };
    std::vector<Case> const cases = {
        {1,
         {{".graph",
           [](Rect const& c) {
               // The graph ends 16 above the bottom: 46 plus the height less 62.
               return Rect{c.x + 16, c.y + 46, c.w - 32, c.h - 62};
           }},
          {".multi_peak",
           [](Rect const& c) {
               // The panel is at most 412 wide. A card 700 wide puts it 144 from the left, while
               // one 400 wide leaves it only 368.
               double const g = std::min(c.w - 32, 412.0);
               return Rect{c.x + std::floor((c.w - g) / 2), c.y + c.h - 54, g, 44};
           }}}},
        {2,
         {{".graph",
           [](Rect const& c) {
               // The curve ends 44 above the bottom. The DRY / WET slider starts 16 further down
               // and ends 12 above the edge.
               return Rect{c.x + 16, c.y + 46, c.w - 32, c.h - 90};
           }},
          {".p0",
           [](Rect const& c) {
               return Rect{c.x + 16, c.y + c.h - 28, c.w - 32, 16};
           }}}},
        {11,
         {{".scope",
           [](Rect const& c) {
               return Rect{c.x + 12, c.y + 138, c.w - 24, c.h - 150};
           }}}},
        {12,
         {{".algorithm",
           [](Rect const& c) {
               // This button sits in the header and ends 8 to the left of the on switch.
               return Rect{c.x + c.w - 244, c.y + 8, 112, 24};
           }}}},
        {13,
         {{".mode",
           [](Rect const& c) {
               return Rect{c.x + 14, c.y + 48, 160, 24};
           }},
          {".graph",
           [](Rect const& c) {
               // The graph ends at 174 from the left. The single knob is centred between there and
               // the card's right edge, at 164, which is the graph's middle height.
               return Rect{c.x + 14, c.y + 84, 160, 160};
           }},
          {".p0", [](Rect const& c) { return centred(c.x + (c.w + 174) / 2, c.y + 164); }}}},
        {14,
         {{".chord",
           [](Rect const& c) {
               // The five buttons share one line. The first gap is 8 and the others are 6: 16 to
               // 132, 140 to 210, 216 to 290, 296 to 366 and 372 to 452.
               return Rect{c.x + 16, c.y + 48, 116, 24};
           }},
          {".follow",
           [](Rect const& c) {
               return Rect{c.x + 140, c.y + 48, 70, 24};
           }},
          {".root",
           [](Rect const& c) {
               return Rect{c.x + 216, c.y + 48, 74, 24};
           }},
          {".shape",
           [](Rect const& c) {
               return Rect{c.x + 296, c.y + 48, 70, 24};
           }},
          {".waterfall",
           [](Rect const& c) {
               return Rect{c.x + 372, c.y + 48, 80, 24};
           }},
          {".graph",
           [](Rect const& c) {
               // The graph ends at 310 below the card's top, and the knobs centred on 340 start at
               // 318.
               return Rect{c.x + 16, c.y + 80, c.w - 32, 230};
           }}}},
    };
    for (Case const& k : cases) {
        Rect const c = rig.card(k.module).rect;
        for (Place const& place : k.places) {
            SCOPED_TRACE("module." + std::to_string(k.module) + place.suffix);
            test::expect_rect(test::rect_of(*rig.editor, "module." + std::to_string(k.module) + place.suffix),
                              place.at(c));
        }
    }

    // Knob rows: the kind's knobs in parameter order, centred on y + 72 (the chord resonator's on
    // y + 340).
    struct Row {
        int module;
        std::vector<int> params;
        double dy;
    };
    // Kinds 1 and 2 are listed with no knobs, so a stray one on them fails too. Kind 13 is left
    // out because its knob doesn't stand in a centred row. Its parameter is checked after the
    // loop.
    Row const rows[] = {
        {1, {}, 72},
        {2, {}, 72},
        {3, {0, 1, 2}, 72},
        {4, {0, 1, 2, 3, 4, 5}, 72},
        {5, {0}, 72},
        {6, {0}, 72},
        {7, {0, 1, 2}, 72},
        {8, {0, 1, 2}, 72},
        {9, {0}, 72},
        {10, {0, 1, 2}, 72},
        {11, {0, 1, 2, 3}, 72},
        {12, {0, 1, 2}, 72},
        {14, {3, 4, 5, 6}, 340},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.module);
        EXPECT_EQ(rig.knob_params(row.module), row.params);
        Rect const c = rig.card(row.module).rect;
        for (std::size_t i = 0; i < row.params.size(); ++i)
            test::expect_rect(rig.card(row.module).knobs[i]->rect,
                              knobs_in_row(c, row.params.size(), i, c.y + row.dy));
    }
    EXPECT_EQ(rig.knob_params(13), std::vector<int>{0}) << "DISTORTION has no MODE knob";
}

// ---- the card menu ----

TEST(CardMenu, ItemsFollowThePositionAndTheRack) {
    // Eight EQs and four each of six other kinds fill the rack with 32 modules.
    std::vector<M> mixed;
    for (int i = 0; i < 8; ++i) mixed.push_back(M::Eq);
    for (M type : {M::Flanger, M::Space, M::Saturator, M::HardClip, M::Phaser, M::Delay})
        for (int i = 0; i < 4; ++i) mixed.push_back(type);
    ASSERT_EQ(mixed.size(), 32u);
    // Appends the modules one by one with ids from 1, so a module's id is its position plus one.
    auto rack_from = [](std::vector<M> const& types) {
        Rack rack;
        for (M type : types) insert_module(rack, make_module(type, rack.count + 1, 0), rack.count);
        return rack;
    };

    struct Case {
        char const* name;
        Rack rack;
        int module;
        std::vector<std::string> items;
    };
    // Move up is missing on the first module and Move down on the last. Duplicate goes once the
    // module's own kind has reached its limit, four for delays and eight for EQs, or the rack is
    // full. The Space beside four delays still has it, so the limit counts per kind.
    Case const cases[] = {
        {"first", rack_of({M::Delay, M::Space, M::Flanger}), 1, {"Move down", "Duplicate", "Remove"}},
        {"middle",
         rack_of({M::Delay, M::Space, M::Flanger}),
         2,
         {"Move up", "Move down", "Duplicate", "Remove"}},
        {"last", rack_of({M::Delay, M::Space, M::Flanger}), 3, {"Move up", "Duplicate", "Remove"}},
        {"lone", rack_of({M::Phaser}), 1, {"Duplicate", "Remove"}},
        {"four delays",
         rack_of({M::Delay, M::Delay, M::Delay, M::Delay, M::Space}),
         2,
         {"Move up", "Move down", "Remove"}},
        {"beside four delays",
         rack_of({M::Delay, M::Delay, M::Delay, M::Delay, M::Space}),
         5,
         {"Move up", "Duplicate", "Remove"}},
        {"eight EQs",
         rack_from({M::Eq, M::Eq, M::Eq, M::Eq, M::Eq, M::Eq, M::Eq, M::Eq}),
         8,
         {"Move up", "Remove"}},
        {"full rack", rack_from(mixed), 9, {"Move up", "Move down", "Remove"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch;
        patch.rack = c.rack;
        CardRig rig(patch);
        rig.reveal(c.module);
        // Read after the scrolling, which moves the card.
        Rect const r = rig.card(c.module).rect;
        // 20 below the top is the middle of the header.
        rig.pointer->press(r.x + 200, r.y + 20, MouseButton::secondary);
        rig.pointer->release(r.x + 200, r.y + 20, MouseButton::secondary);
        ASSERT_NE(rig.popup(), nullptr);
        EXPECT_EQ(rig.labels(), c.items);
        EXPECT_EQ(rig.popup()->title, module_name(patch.rack, c.module));
        EXPECT_DOUBLE_EQ(rig.popup()->anchor.x, r.x + 200) << "at the pointer";
        EXPECT_DOUBLE_EQ(rig.popup()->anchor.y, r.y + 20);
        // Remove stands last in each of these menus, whichever items come before it.
        MenuItem const& remove = rig.popup()->items.back();
        EXPECT_TRUE(remove.destructive);
        EXPECT_TRUE(remove.separator);
        // These items are actions and not choices, so none is marked as current.
        EXPECT_EQ(rig.marked(), "");
    }
}

TEST(CardMenu, TheMenuButtonOpensItAtItsLeftEdgeFourBelow) {
    // The second list gives the module ids, here 4 for the only one.
    Patch patch;
    patch.rack = rack_of({M::Delay}, {4});
    CardRig rig(patch);
    Rect const button = test::rect_of(*rig.editor, "module.4.menu");
    rig.press_on("module.4.menu");
    ASSERT_NE(rig.popup(), nullptr);
    EXPECT_DOUBLE_EQ(rig.popup()->anchor.x, button.x);
    EXPECT_DOUBLE_EQ(rig.popup()->anchor.y, button.y + button.h + 4);
    EXPECT_EQ(rig.popup()->title, "DELAY");
    EXPECT_EQ(rig.labels(), (std::vector<std::string>{"Duplicate", "Remove"}));
}

TEST(CardMenu, DuplicateInsertsAnEqualCopyWithTheNextIdRightAfterIt) {
    Patch patch;
    // The highest id is 12, so the copy must get 13. A count of the modules would give 4, and the
    // id after 7 would be 8.
    patch.rack = rack_of({M::Delay, M::Eq, M::Waveshaper}, {12, 7, 3});
    ModuleData& eq = patch.rack.modules[1];
    eq.bands[2].gain = 5.5f;
    eq.bands[2].freq = 2400.0f;
    ModuleData& shaper = patch.rack.modules[2];
    shaper.shaper.count = 3;
    shaper.shaper.x = {0.0f, 0.4f, 1.0f};
    shaper.shaper.y = {0.0f, 0.7f, 1.0f};
    shaper.params[0] = 0.4f;
    CardRig rig(patch);

    rig.reveal(7);
    rig.press_on("module.7.menu");
    rig.choose("Duplicate");
    // The edit reaches the editor's own patch at once, before any tick. Only the cards wait for
    // the rebuild.
    Rack const& rack = rig.editor->preset().rack;
    ASSERT_EQ(rack.count, 4);
    // A copy by value, so that its id can be set back to the original's. The comparison then
    // covers everything but the id.
    ModuleData copy = rack.modules[2];
    EXPECT_EQ(copy.id, 13);
    copy.id = 7;
    EXPECT_EQ(copy, patch.rack.modules[1]) << "every parameter and band";
    EXPECT_EQ(rack.modules[3].id, 3);

    rig.tick(); // the rebuild shows the copy's card
    ASSERT_NE(rig.find("module.13"), nullptr);
    rig.reveal(3);
    rig.press_on("module.3.menu");
    rig.choose("Duplicate");
    ASSERT_EQ(rig.editor->preset().rack.count, 5);
    // The rack now reads 12, 7, 13, 3, 14: each copy stands right behind its original, and the
    // second takes the next id after 13.
    ModuleData curve = rig.editor->preset().rack.modules[4];
    EXPECT_EQ(curve.id, 14);
    curve.id = 3;
    EXPECT_EQ(curve, patch.rack.modules[2]) << "the curve and DRY / WET";
}

TEST(CardMenu, MovesAndRemoveNameTheModuleByIdAndAStaleCardOpensNothing) {
    Patch patch;
    // The ids differ from the positions, so an action that took one for the other would hit the
    // wrong module.
    patch.rack = rack_of({M::Delay, M::Space, M::Flanger}, {4, 9, 2});
    CardRig rig(patch);
    rig.reveal(9);
    rig.press_on("module.9.menu");
    rig.choose("Move up");
    // Reads the order from the editor's patch, which is already up to date before the tick.
    auto ids = [&] {
        std::vector<int> out;
        Rack const& rack = rig.editor->preset().rack;
        for (int i = 0; i < rack.count; ++i) out.push_back(rack.modules[std::size_t(i)].id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int>{9, 4, 2}));
    // The cards have to be rebuilt in the new order before the next one is scrolled to and
    // pressed.
    rig.tick();
    rig.reveal(4);
    rig.press_on("module.4.menu");
    rig.choose("Move down");
    EXPECT_EQ(ids(), (std::vector<int>{9, 2, 4}));
    rig.tick();
    rig.reveal(2);
    rig.press_on("module.2.menu");
    rig.choose("Remove");
    EXPECT_EQ(ids(), (std::vector<int>{9, 4}));
    rig.tick();

    // The module goes before the page is rebuilt: its card stays until then and opens nothing.
    rig.reveal(4);
    // Changes the patch behind the editor's back, without an edit, so no rebuild follows. Card 4
    // is still on the page while the rack holds only module 9.
    EditorTestAccess::patch(*rig.editor).rack = rack_of({M::Space}, {9});
    rig.press_on("module.4.menu");
    EXPECT_EQ(rig.popup(), nullptr);
    Rect const r = rig.card(4).rect;
    // The second way to the menu, by a secondary press on the header, has to check for the missing
    // module as well.
    rig.pointer->press(r.x + 200, r.y + 20, MouseButton::secondary);
    EXPECT_EQ(rig.popup(), nullptr);
}

// ---- choice buttons ----

TEST(CardChoices, CaptionKnobSetAndMarkedItemFollowTheStoredValue) {
    struct Case {
        M type;
        int param;
        float value;
        char const* suffix;
        char const* caption;
        char const* marked; // "" for none
        std::vector<int> knobs;
    };
    // Stored values are rounded first: 1.5 becomes 2 and 2.6 becomes 3. Roots wrap by twelve, so
    // -1 is B and 13 is C#. A chord of 20 is past the end and reads as the last entry. The
    // algorithm -0.7 rounds to no entry: the caption and the knobs fall back to the first, but
    // nothing is marked. Likewise 15 ms is shown as it is, yet no item is marked because the menu
    // doesn't offer it.
    Case const cases[] = {
        {M::PitchShift, 3, 0.0f, ".algorithm", "GRANULAR", "Granular", {0, 1, 2}},
        {M::PitchShift, 3, 1.0f, ".algorithm", "VOCODER", "Phase vocoder", {0, 2, 4}},
        {M::PitchShift, 3, 2.0f, ".algorithm", "SIGNALSMITH", "Signalsmith", {0, 2, 5, 6}},
        {M::PitchShift, 3, 1.5f, ".algorithm", "SIGNALSMITH", "Signalsmith", {0, 2, 5, 6}},
        {M::PitchShift, 3, -0.7f, ".algorithm", "GRANULAR", "", {0, 1, 2}},
        {M::ChordResonator, 2, -1.0f, ".root", "ROOT B", "B", {3, 4, 5, 6}},
        {M::ChordResonator, 2, 13.0f, ".root", "ROOT C#", "C#", {3, 4, 5, 6}},
        {M::ChordResonator, 0, 20.0f, ".chord", "Custom", "Custom", {3, 4, 5, 6}},
        {M::ChordResonator, 0, 6.0f, ".chord", "Dominant 7", "Dominant 7", {3, 4, 5, 6}},
        {M::ChordResonator, 7, 0.5f, ".shape", "COMB", "Comb", {3, 4, 5, 6}},
        {M::ChordResonator, 7, 0.2f, ".shape", "PEAKS", "Peaks (filter)", {3, 4, 5, 6}},
        {M::ChordResonator, 8, 15.0f, ".waterfall", "WF 15 ms", "", {3, 4, 5, 6}},
        {M::ChordResonator, 8, 20.4f, ".waterfall", "WF 20 ms", "20 ms", {3, 4, 5, 6}},
        {M::ChordResonator, 8, 0.4f, ".waterfall", "WF OFF", "Off", {3, 4, 5, 6}},
        {M::Distortion, 1, 2.6f, ".mode", "HARD CLIP", "Hard clip", {0}},
        {M::Distortion, 1, 1.0f, ".mode", "TUBE", "Tube saturator", {0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + std::to_string(c.value));
        Patch patch;
        patch.rack = rack_of({c.type}, {5});
        // Set before the rig is built, because the card picks its knobs when it is created.
        patch.rack.modules[0].params[std::size_t(c.param)] = c.value;
        CardRig rig(patch);
        std::string const id = std::string("module.5") + c.suffix;
        auto& button = rig.get<Button>(id);
        ASSERT_TRUE(button.label_fn);
        // The caption is worked out from the stored value on each call, so it can't lag behind the
        // patch.
        EXPECT_EQ(button.label_fn(), c.caption);
        EXPECT_EQ(rig.knob_params(5), c.knobs);
        rig.press_on(id);
        ASSERT_NE(rig.popup(), nullptr);
        EXPECT_EQ(rig.marked(), c.marked);
        EXPECT_DOUBLE_EQ(rig.popup()->anchor.x, button.rect.x);
        // This menu opens right at the button's lower edge, 24 below its top, without the gap of 4
        // that the card menu keeps.
        EXPECT_DOUBLE_EQ(rig.popup()->anchor.y, button.rect.y + 24);
    }
}

TEST(CardChoices, MenusListEveryChoiceAndChoosingSendsItsValue) {
    Patch patch;
    patch.rack = rack_of({M::ChordResonator, M::PitchShift}, {5, 6});
    CardRig rig(patch);
    struct Case {
        int module;
        char const* suffix;
        char const* title;
        std::vector<std::string> items;
        char const* choice;
        int param;
        float value;
    };
    // The value sent is the item's place in the list, counted from 0: Sixth is 12 and F# is 6.
    // WATERFALL is the exception: it sends the milliseconds themselves, so "30 ms" sends 30 and
    // not 4.
    Case const cases[] = {
        {5,
         ".chord",
         "CHORD",
         {"Major", "Minor", "Sus2", "Sus4", "Diminished", "Augmented", "Dominant 7", "Major 7", "Minor 7",
          "Add 9", "Major 9", "Minor 9", "Sixth", "Power", "Custom"},
         "Sixth",
         0,
         12.0f},
        {5,
         ".root",
         "ROOT",
         {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
         "F#",
         2,
         6.0f},
        {5, ".shape", "SHAPE", {"Peaks (filter)", "Comb"}, "Comb", 7, 1.0f},
        {5,
         ".waterfall",
         "WATERFALL",
         {"Off", "5 ms", "10 ms", "20 ms", "30 ms", "50 ms"},
         "30 ms",
         8,
         30.0f},
        {6,
         ".algorithm",
         "PITCH ALGORITHM",
         {"Granular", "Phase vocoder", "Signalsmith"},
         "Signalsmith",
         3,
         2.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.suffix);
        rig.reveal(c.module);
        rig.press_on("module." + std::to_string(c.module) + c.suffix);
        ASSERT_NE(rig.popup(), nullptr);
        EXPECT_EQ(rig.popup()->title, c.title);
        EXPECT_EQ(rig.labels(), c.items);
        rig.choose(c.choice);
        rig.tick();
        // Taking the edits out in each round is what lets the next one expect exactly one.
        std::vector<Edit> const sent = rig.ring_edits();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, kind_of(EditKind::ModuleParam));
        EXPECT_EQ(sent[0].index, c.module);
        EXPECT_EQ(sent[0].sub, c.param);
        EXPECT_FLOAT_EQ(sent[0].value, c.value);
    }
}

TEST(CardChoices, FollowTogglesAndANewAlgorithmRebuildsTheKnobs) {
    Patch patch;
    patch.rack = rack_of({M::PitchShift, M::ChordResonator}, {6, 5});
    CardRig rig(patch);
    EXPECT_EQ(rig.knob_params(6), (std::vector<int>{0, 1, 2}));
    rig.press_on("module.6.algorithm");
    rig.choose("Phase vocoder");
    // The patch holds the new algorithm already, but the knobs belong to the card built for the
    // old one.
    EXPECT_EQ(rig.knob_params(6), (std::vector<int>{0, 1, 2})) << "the set is fixed until the rebuild";
    rig.tick();
    EXPECT_EQ(rig.knob_params(6), (std::vector<int>{0, 2, 4}));
    // Parameter 1 had a knob before the change. Parameter 3 is the algorithm itself, which is set
    // by the button, and 5 only has a knob under Signalsmith.
    for (char const* gone : {"module.6.p1", "module.6.p3", "module.6.p5"})
        EXPECT_EQ(rig.find(gone), nullptr) << gone;

    rig.reveal(5);
    auto& follow = rig.get<Button>("module.5.follow");
    EXPECT_EQ(follow.label, "FOLLOW");
    EXPECT_TRUE(follow.toggle()) << "FOLLOW defaults to 1";
    // Drops the edit from the algorithm change, so that only the two FOLLOW presses are counted.
    rig.ring_edits();
    rig.press_on("module.5.follow");
    // The button is looked up again after each press, and its state comes from the value just
    // stored.
    EXPECT_FALSE(rig.get<Button>("module.5.follow").toggle());
    rig.press_on("module.5.follow");
    EXPECT_TRUE(rig.get<Button>("module.5.follow").toggle());
    rig.tick();
    std::vector<Edit> const sent = rig.ring_edits();
    // Two presses arrive as two edits in their order. They are not merged into the last one,
    // although they set the same parameter.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sub, 1);
    EXPECT_FLOAT_EQ(sent[0].value, 0.0f);
    EXPECT_FLOAT_EQ(sent[1].value, 1.0f);
}

// ---- values, knobs and links ----

TEST(ParamValueText, UnitsAndDecimalsOfTheRow) {
    struct Case {
        M type;
        int param;
        double value;
        char const* text;
    };
    // Two percentages are stored differently: DRY / WET as a fraction, so 1.0 reads 100.0 %, and
    // the Phaser's as percent already, so 50.0 reads 50.0 %. A small negative value that rounds to
    // zero must not show a minus sign.
    Case const cases[] = {
        {M::Waveshaper, 0, 1.0, "100.0 %"}, {M::Space, 1, 1.0, "x1.00"},      {M::Flanger, 1, 4.0, "4.00 ms"},
        {M::Phaser, 0, 50.0, "50.0 %"},     {M::Space, 5, 300.0, "300 Hz"},   {M::Delay, 2, 0.55, "0.55"},
        {M::Delay, 2, -0.001, "0.00"},      {M::Clipper, 2, -6.0, "-6.0 dB"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(param_value_text(module_info(c.type).params[std::size_t(c.param)], c.value), c.text);
    }
    ParamInfo wide{"WIDE", "a very long unit name that goes on and on and on and on", 0, 1, 0, 0, 2};
    // The unit alone has 55 characters, so the text has to be cut. It ends at 47.
    EXPECT_EQ(param_value_text(wide, 1e30).size(), 47u);
}

TEST(CardKnobs, ATimeKnobDraggedToItsEndsSendsTheRangeEnds) {
    Patch patch;
    patch.rack = rack_of({M::Flanger}, {3});
    CardRig rig(patch);
    auto& knob = rig.get<Knob>("module.3.p1");
    EXPECT_EQ(knob.label, "TIME");
    EXPECT_EQ(knob.text(), "4.00 ms");
    // The knob works from 0 to 1 over the range 0.2 to 8, so 4 ms stands at 3.8 / 7.8, about
    // 0.487. The lower end is stored as a float, which is why the test widens 0.2f and doesn't
    // write 0.2.
    EXPECT_DOUBLE_EQ(knob.value(), (4.0 - double(0.2f)) / (8.0 - double(0.2f)));
    EXPECT_EQ(knob.key, module_target(3, 1));

    Rect const r = knob.rect;
    double const cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    EXPECT_EQ(rig.pointer->press(cx, cy), &knob);
    // 30 pixels move a knob by 0.2 of its range, so 150 cover all of it. 400 runs far past the end
    // and checks that the value stops there.
    rig.pointer->drag(cx, cy + 400);
    // The held key is read before the release, while the drag is still on.
    EXPECT_EQ(knob.held_key(), module_target(3, 1));
    rig.pointer->release(cx, cy + 400);
    EXPECT_FLOAT_EQ(rig.editor->preset().rack.modules[0].params[1], 0.2f);
    EXPECT_EQ(knob.text(), "0.20 ms");
    // This drag starts from the low end and crosses the whole range upwards.
    rig.pointer->press(cx, cy);
    rig.pointer->drag(cx, cy - 400);
    rig.pointer->release(cx, cy - 400);
    EXPECT_FLOAT_EQ(rig.editor->preset().rack.modules[0].params[1], 8.0f);
    EXPECT_EQ(knob.text(), "8.00 ms");
    rig.tick();
    std::vector<Edit> const sent = rig.ring_edits();
    ASSERT_FALSE(sent.empty());
    // Only the last edit is checked. How many a drag sends is left open here.
    EXPECT_EQ(sent.back().kind, kind_of(EditKind::ModuleParam));
    EXPECT_EQ(sent.back().index, 3);
    EXPECT_EQ(sent.back().sub, 1);
    EXPECT_FLOAT_EQ(sent.back().value, 8.0f);
}

TEST(CardKnobs, OnlyModulationTargetsOfferALinkTargetAndALiveValue) {
    CardRig rig(showroom_patch());
    struct Case {
        int module;
        bool targets;
    };
    // For most cards the answer is the same for each knob. For module 14 it is worked out per knob
    // from the parameter's span, and this flag isn't used.
    Case const cases[] = {{4, false}, {10, false}, {3, true}, {5, true}, {11, false}, {14, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.module);
        ModuleData const& module = rig.card(c.module).data();
        for (Knob const* knob : rig.card(c.module).knobs) {
            int const p = std::stoi(knob->id.substr(knob->id.rfind(".p") + 2));
            bool const span = module_info(module.type).params[std::size_t(p)].span != 0.0;
            if (c.module == 14)
                EXPECT_EQ(bool(knob->targets), span) << p; // LOW CUT has none
            else
                EXPECT_EQ(bool(knob->targets), c.targets) << p;
            // A knob has a live value exactly when it offers a link target. A change to one must
            // keep the other in step.
            EXPECT_EQ(bool(knob->live), bool(knob->targets)) << p;
            std::vector<LinkTarget> out;
            knob->link_targets(out);
            if (!knob->targets) continue;
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].targets, std::vector<int>{module_target(c.module, p)});
            EXPECT_EQ(out[0].flags, std::vector<bool>{true});
            EXPECT_EQ(out[0].label, destination_name(rig.editor->preset(), module_target(c.module, p)));
            // The link target is the knob's own circle: the centre of the 44 square and a radius
            // of 22.
            EXPECT_DOUBLE_EQ(out[0].x, knob->rect.x + 22);
            EXPECT_DOUBLE_EQ(out[0].y, knob->rect.y + 22);
            EXPECT_DOUBLE_EQ(out[0].radius, 22);
            EXPECT_EQ(out[0].note, "");
            EXPECT_TRUE(out[0].active);
        }
    }
    // Without this count the loop above would also pass on a card with no knobs.
    EXPECT_EQ(rig.card(3).knobs.size(), 3u) << "every FLANGER knob has one";
    auto& mix = rig.get<Slider>("module.2.p0");
    EXPECT_EQ(mix.label, "DRY / WET");
    EXPECT_EQ(mix.text(), "100.0 %");
    EXPECT_DOUBLE_EQ(mix.value(), 1.0);
    // The slider has a modulation key like a knob, yet it doesn't offer itself for linking.
    EXPECT_EQ(mix.key, module_target(2, 0));
    EXPECT_FALSE(mix.targets) << "the slider publishes no link target";
}

TEST(CardKnobs, TheLiveValueFollowsTheRunningModulation) {
    Patch patch;
    patch.rack = rack_of({M::Flanger, M::Space}, {3, 4});
    // The source must be switched on for its value to count, as the check further down shows.
    patch.envelopes[0].on = 1;
    RouteData route;
    route.source = 0;
    route.target = module_target(3, 0); // WET 50 %, span 100
    route.depth = 0.5f;
    patch.routes.items[0] = route;
    // The first route is already stored by value, so the same variable can be changed and stored
    // again.
    route.target = module_target(3, 2); // FEEDBACK, a route without depth or offset
    route.depth = 0.0f;
    patch.routes.items[1] = route;
    patch.routes.count = 2;
    CardRig rig(patch, true);
    // A live value needs a held key as well as a modulator value. Both are set here, and each
    // condition is taken away in turn below.
    rig.live->key_held.store(1);
    rig.live->modulator_values[0].store(0.4f);
    auto& wet = rig.get<Knob>("module.3.p0");
    auto& time = rig.get<Knob>("module.3.p1");
    auto& feedback = rig.get<Knob>("module.3.p2");
    // A knob counts as modulated as soon as a route points at it. A live value asks for more: the
    // route must also have a depth or an offset.
    EXPECT_TRUE(wet.modulated());
    EXPECT_FALSE(time.modulated());
    EXPECT_TRUE(feedback.modulated()) << "linked, though it moves nothing";

    double v = -1;
    ASSERT_TRUE(wet.live(v));
    // 0.4 times depth 0.5 times span 100 adds 20 to the stored 50. That makes 70, or 0.7 of the
    // range.
    EXPECT_NEAR(v, (0.4 * 0.5 * 100 + 50) / 100, 1e-6);
    EXPECT_FALSE(time.live(v)) << "no route";
    EXPECT_FALSE(feedback.live(v)) << "no depth and no offset";

    // Written straight into the patch, without a rebuild: the knob reads the route's source anew
    // on each call.
    EditorTestAccess::patch(*rig.editor).envelopes[0].on = 0;
    EXPECT_FALSE(wet.live(v)) << "the source is switched off";
    EditorTestAccess::patch(*rig.editor).envelopes[0].on = 1;
    rig.live->key_held.store(0);
    EXPECT_FALSE(wet.live(v)) << "nothing is live";
    rig.live->key_held.store(1);

    rig.press_on("module.3.on");
    EXPECT_EQ(rig.editor->preset().rack.modules[0].enabled, 0);
    EXPECT_FALSE(wet.live(v)) << "a bypassed module shows no live value";
    // Bypassing takes away the live value but not the link target. It stays active and only gains
    // a note.
    std::vector<LinkTarget> out;
    wet.link_targets(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].note, "this module is bypassed");
    EXPECT_TRUE(out[0].active);

    // With no live state to read, the knob has to answer false even though its route is in place.
    CardRig offline(patch); // no live state
    double w = -1;
    EXPECT_FALSE(offline.get<Knob>("module.3.p0").live(w));
}

TEST(CardKnobs, TheFirstSpacesAmountGoesToTheHostAndASecondSpacesToTheRing) {
    Patch patch;
    patch.rack = rack_of({M::Space, M::Space}, {4, 20});
    CardRig rig(patch);
    rig.ring_edits();
    for (int id : {4, 20}) {
        rig.reveal(id);
        auto& knob = rig.get<Knob>("module." + std::to_string(id) + ".p0");
        Rect const r = knob.rect;
        rig.pointer->press(r.x + 22, r.y + 22);
        // Both knobs start at 35 of 100, so 0.2 of the range takes them to 55.
        rig.pointer->drag(r.x + 22, r.y + 22 - 30); // +0.2 of the range
        rig.pointer->release(r.x + 22, r.y + 22 - 30);
    }
    rig.tick();
    ASSERT_EQ(rig.host.size(), 1u);
    // The host gets the value from 0 to 1, here 0.55 under parameter id 10. The ring further down
    // gets it in the parameter's own units, 55.
    EXPECT_EQ(rig.host[0].first, 10u);
    EXPECT_NEAR(rig.host[0].second, 0.55, 1e-6);
    std::vector<Edit> const sent = rig.ring_edits();
    // One edit in the ring shows that the first Space's drag went to the host alone and was not
    // sent twice.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, 20);
    EXPECT_NEAR(sent[0].value, 55.0f, 1e-4);
}

// ---- fold and bypass ----

TEST(CardFold, FoldingDropsTheBodyAndItsLinkTargetsAndUnfoldingBringsBackTheSameIds) {
    CardRig rig(showroom_patch());
    // Collects the ids of all the card's children in order, the header buttons included. That lets
    // the test compare an unfolded card with what it was before.
    auto body_ids = [&](int module) {
        std::vector<std::string> ids;
        for (auto const& child : rig.card(module).children) ids.push_back(child->id);
        return ids;
    };
    auto targets_of = [&](int module) {
        int n = 0;
        // Counts a target by the module its first entry belongs to. The test for an empty list has
        // to come first, since the next part reads that entry.
        for (LinkTarget const& t : rig.editor->link_targets())
            n += !t.targets.empty() && target_slot_id(t.targets[0]) == module;
        return n;
    };
    std::vector<std::string> const space = body_ids(4);
    std::vector<std::string> const flanger = body_ids(3);
    EXPECT_EQ(space.size(), 3u + 6u + 1u) << "header buttons, knobs, shade";
    rig.reveal(3); // targets scrolled out of the rack's view are not offered
    EXPECT_EQ(targets_of(3), 3);

    for (int module : {4, 3}) {
        // Scrolls for each card again, because folding the one before changes the height of the
        // column.
        rig.reveal(module);
        rig.press_on("module." + std::to_string(module) + ".fold"); // the page is rebuilt after the click
        rig.tick();
    }
    // The header buttons are what is left. Knobs and shade are removed from the tree and not just
    // hidden, so looking them up finds nothing.
    EXPECT_EQ(body_ids(4), (std::vector<std::string>{"module.4.on", "module.4.fold", "module.4.menu"}));
    EXPECT_EQ(rig.find("module.4.p0"), nullptr);
    EXPECT_EQ(targets_of(3), 0);
    // A folded card is as high as its header.
    EXPECT_DOUBLE_EQ(rig.card(4).rect.h, 40);
    EXPECT_EQ(rig.get<Button>("module.4.fold").icon, "right");
    EXPECT_TRUE(rig.get<Button>("module.4.fold").usable_while_linking());

    for (int module : {4, 3}) {
        rig.reveal(module);
        rig.press_on("module." + std::to_string(module) + ".fold");
        rig.tick();
    }
    // Same ids in the same order as before the fold, so anything that finds these widgets by id
    // works again.
    EXPECT_EQ(body_ids(4), space);
    EXPECT_EQ(body_ids(3), flanger);
    EXPECT_EQ(targets_of(3), 3);
    EXPECT_EQ(rig.get<Button>("module.4.fold").icon, "down");
}

TEST(CardBypass, TheSwitchSendsTheFlagAndOnlyKindsPastTheShaperAreShaded) {
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, Size{});
    CardRig rig(showroom_patch());
    // Module 4 has a shade, 1 and 2 have none. The switch itself must work the same on all three.
    for (int module : {4, 1, 2}) {
        SCOPED_TRACE(module);
        rig.reveal(module);
        std::string const on = "module." + std::to_string(module) + ".on";
        EXPECT_EQ(rig.get<Button>(on).label_fn(), "ON");
        EXPECT_TRUE(rig.get<Button>(on).toggle());
        Hash before;
        // The hash covers the card and everything in it. It has to differ after the switch, on
        // cards without a shade as well.
        hash_subtree(rig.card(module), before);
        rig.press_on(on);
        EXPECT_EQ(rig.card(module).data().enabled, 0);
        EXPECT_EQ(rig.get<Button>(on).label_fn(), "OFF");
        EXPECT_FALSE(rig.get<Button>(on).toggle());
        Hash after;
        hash_subtree(rig.card(module), after);
        EXPECT_NE(before.value, after.value);
        rig.tick();
        std::vector<Edit> const sent = rig.ring_edits();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().kind, kind_of(EditKind::ModuleEnabled));
        EXPECT_EQ(sent.back().index, module);
        EXPECT_FLOAT_EQ(sent.back().value, 0.0f);
    }
    EXPECT_EQ(rig.card(1).shade, nullptr);
    EXPECT_EQ(rig.card(2).shade, nullptr);
    // Taken after the last tick of the loop, so it belongs to the card now on the page.
    Shade& shade = *rig.card(4).shade;
    test::RecordingRenderer recorder;
    shade.paint(Painter(recorder, *skin, true));
    // Module 4 is still off from the loop's first round, so the shade paints: one fill over its
    // own rect in the background colour, at 45 % opacity.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].op, "fill");
    test::expect_rect(recorder.calls[0].rect, shade.rect);
    EXPECT_DOUBLE_EQ(recorder.calls[0].color.a, 0.45);
    EXPECT_DOUBLE_EQ(recorder.calls[0].color.r, skin->theme.background.r);
    // The shade lies on top of the controls. If it took part in hit testing, the knobs of a
    // bypassed card could not be reached.
    EXPECT_FALSE(shade.interactive());

    rig.press_on("module.4.on");
    EXPECT_EQ(rig.card(4).data().enabled, 1) << "the switch turns it back on";
    test::RecordingRenderer lit;
    // The same shade object now paints nothing. It stays in the tree while the module is on and
    // looks at the flag when it is painted.
    shade.paint(Painter(lit, *skin, true));
    EXPECT_TRUE(lit.calls.empty());
}

TEST(CardEq, TheMultiPeakPanelStaysHiddenWithoutAMultiPeakBand) {
    CardRig rig(showroom_patch());
    ModuleCard& eq = rig.card(1);
    ASSERT_NE(eq.eq_editor, nullptr);
    // The panel is part of the card even when there is nothing to show, so the lookup succeeds and
    // only its visibility changes.
    ASSERT_NE(rig.find("module.1.multi_peak"), nullptr);
    EXPECT_FALSE(rig.find("module.1.multi_peak")->visible);
    // Checked again after a tick, since the panel must also stay hidden once the editor has run.
    // The band is -1 when no multi-peak band is there to edit.
    rig.tick();
    EXPECT_EQ(eq.eq_editor->multi_peak_band(), -1);
    EXPECT_FALSE(rig.find("module.1.multi_peak")->visible);
}

} // namespace
