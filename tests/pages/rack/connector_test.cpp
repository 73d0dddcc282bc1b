// The add-module menu of a connector: which types it offers at the per-rack limits, the notice of a
// full rack, the id and position of an inserted module, and the plus button opening the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/rack/connector.h"
#include "tests/pages/rack/rack_fixture.h"
#include "tests/widgets/test_editor_model.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::rack_of;
using M = ModuleType;

std::vector<std::string> labels(std::vector<MenuItem> const& items) {
    std::vector<std::string> out;
    for (MenuItem const& item : items) out.push_back(item.label);
    return out;
}

// Appends each type n times through insert_module with ids counting up from 1, so {{Eq, 8}} gives
// eight EQs with ids 1 to 8. A refused insert is reported here instead of silently leaving a short
// rack.
Rack repeated(std::vector<std::pair<M, int>> const& counts) {
    Rack rack;
    int id = 1;
    for (auto const& [type, n] : counts)
        for (int i = 0; i < n; ++i) EXPECT_TRUE(insert_module(rack, make_module(type, id++, 0), rack.count));
    return rack;
}

TEST(AddModuleMenu, OffersEveryTypeBelowItsCount) {
    using Labels = std::vector<std::string>;
    Labels const all = {"EQ",      "Side EQ", "Waveshaper", "Distortion", "Clipper",     "Phaser",
                        "Flanger", "Delay",   "Space",      "Tail gate",  "Pitch shift", "Chord resonator"};
    // EQ and Side EQ are two entries for the same type, told apart by side, so eight EQs take both
    // away.
    Labels without_eq(all.begin() + 2, all.end());
    Labels without_delay = all;
    std::erase(without_delay, "Delay");
    // 8 EQs and four each of five kinds, then three delays: 31 modules.
    Rack const thirty_one = repeated({{M::Eq, 8},
                                      {M::Waveshaper, 4},
                                      {M::Flanger, 4},
                                      {M::Space, 4},
                                      {M::Saturator, 4},
                                      {M::HardClip, 4},
                                      {M::Delay, 3}});
    // Saturator and HardClip have no entry in the menu: their eight modules raise the total
    // without removing a label. Eq, Waveshaper, Flanger and Space are at their counts, while Delay
    // at three of four is still offered.
    ASSERT_EQ(thirty_one.count, 31);
    Rack thirty_two = thirty_one;
    // The phaser is the first of its type, so it is the total of 32 that replaces the list with
    // the notice. Id 99 stays clear of 1 to 31.
    ASSERT_TRUE(insert_module(thirty_two, make_module(M::Phaser, 99, 0), 0));

    struct Case {
        const char* name;
        Rack rack;
        Labels labels;
    };
    Case const cases[] = {
        {"empty rack", Rack{}, all},
        {"8 EQs", repeated({{M::Eq, 8}}), without_eq},
        {"4 delays", repeated({{M::Delay, 4}}), without_delay},
        {"31 modules",
         thirty_one,
         {"Distortion", "Clipper", "Phaser", "Delay", "Tail gate", "Pitch shift", "Chord resonator"}},
        {"32 modules", thirty_two, {"The rack is full"}},
        {"five types at their counts",
         repeated({{M::Eq, 8}, {M::Waveshaper, 4}, {M::Distortion, 4}, {M::Clipper, 4}, {M::Phaser, 4}}),
         {"Flanger", "Delay", "Space", "Tail gate", "Pitch shift", "Chord resonator"}},
    };
    Editor editor(EditorContext{}, nullptr);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The menu is built from the rack in the editor's patch at the time of the call, so one
        // editor serves every case once its rack is replaced.
        EditorTestAccess::patch(editor).rack = c.rack;
        std::vector<MenuItem> const items = add_module_entries(editor, 0);
        EXPECT_EQ(labels(items), c.labels);
        if (c.labels.size() == 1) {
            EXPECT_FALSE(items[0].action) << "the notice only closes the menu";
        }
    }
}

// The new id is one more than the highest in the rack: 3, 9, 5 gives 10, leaving the gaps
// unfilled, and 2, 1 gives 3 although the last module's id is 1. An empty rack starts at 1.
TEST(AddModuleMenu, AnInsertTakesTheNextIdAtTheConnectorsPosition) {
    struct Case {
        const char* name;
        Rack rack;
        int position;
        // Index into the menu. Each rack here is below the limits, so the full list applies: 0 is
        // EQ, 1 is Side EQ and 11 is Chord resonator.
        std::size_t entry;
        int id;
        M type;
        int side;
    };
    Case const cases[] = {
        {"empty rack", Rack{}, 0, 0, 1, M::Eq, 0},
        {"ids with gaps", rack_of({M::Delay, M::Space, M::Flanger}, {3, 9, 5}), 1, 1, 10, M::Eq, 1},
        {"at the end", rack_of({M::Delay, M::Space}, {2, 1}), 2, 11, 3, M::ChordResonator, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(EditorContext{}, nullptr);
        test::show(editor, [&] {
            Patch p;
            p.rack = c.rack;
            return p;
        }());
        std::vector<MenuItem> const items = add_module_entries(editor, c.position);
        ASSERT_GT(items.size(), c.entry);
        items[c.entry].action();
        Rack const& rack = editor.preset().rack;
        ASSERT_EQ(rack.count, c.rack.count + 1);
        ModuleData const& added = rack.modules[static_cast<std::size_t>(c.position)];
        EXPECT_EQ(added.id, c.id);
        EXPECT_EQ(added.type, c.type);
        EXPECT_EQ(added.side, c.side);
        EXPECT_EQ(added, make_module(c.type, c.id, c.side)) << "the table's defaults";
        EXPECT_TRUE(editor.rebuild_requested());
    }
}

// The widget tests' model with a patch to read.
struct MenuModel : test::TestEditorModel {
    Patch patch;
    // Gives the connector's menu the rack set on `patch` without building an Editor.
    Patch const& preset() const override { return patch; }
};

TEST(AddModuleMenu, ThePlusButtonOpensTheMenuBesideIt) {
    MenuModel model;
    model.patch.rack = rack_of({M::Delay});
    Connector connector(model, 1);
    connector.rect = {100, 300, 590, 32};
    connector.on_layout();
    ASSERT_TRUE(connector.button->press(MouseEvent{}));
    ASSERT_TRUE(model.popup);
    EXPECT_EQ(model.popup->title, "ADD A MODULE");
    EXPECT_EQ(model.popup->items.size(), 12u);
    // The button starts 54 right of the connector's left edge and is 36 wide; a gap of 4 puts the
    // menu at 194.
    EXPECT_DOUBLE_EQ(model.popup->anchor.x, 154 + 36 + 4) << "right of the button";
    EXPECT_DOUBLE_EQ(model.popup->anchor.y, 306) << "level with its top";
}

TEST(AddModuleMenu, PressingThePlusButtonOpensTheEditorsMenu) {
    Editor editor(EditorContext{}, nullptr);
    Patch patch;
    patch.rack = rack_of({M::Delay});
    test::show(editor, patch);
    test::Pointer pointer{editor};
    // The button's place comes from the editor's own layout, so the gap of 4 is checked without
    // fixed coordinates.
    Rect const button = test::rect_of(editor, "insert.0");
    pointer.press_on("insert.0");
    ASSERT_TRUE(editor.menu_open());
    EXPECT_EQ(editor.popup()->title, "ADD A MODULE");
    EXPECT_DOUBLE_EQ(editor.popup()->anchor.x, button.x + button.w + 4);
    EXPECT_DOUBLE_EQ(editor.popup()->anchor.y, button.y);
    EXPECT_EQ(editor.captured(), editor.popup()) << "the menu holds the pointer";
}

} // namespace
