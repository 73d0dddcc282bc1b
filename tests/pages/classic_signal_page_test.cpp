// The classic layout's signal page at 1200 x 800: where its parts stand, which EQ each slot shows
// for a stored choice and how a chooser button switches it, and the STEREO knobs on a patch with
// and without the modules they act on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/default_patch.h"
#include "model/host_parameters.h"
#include "model/make_module.h"
#include "model/rack_edit.h"
#include "pages/eq_slot.h"
#include "pages/panel.h"
#include "pages/signal_page.h"
#include "tests/pages/expect_rect.h"
#include "tests/pages/signal_page.h"
#include "widgets/knob.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

using test::expect_rect;

// A page in the classic layout holding the default rack, with lookups by title, key or module type
// for parts the tests need as typed objects.
struct ClassicPage : test::SignalPage {
    ClassicPage() {
        editor->set_classic(true);
        editor->show_page(Page::signal);
        // The patch is copied, given the default rack and shown again, because the STEREO knobs
        // need the modules in that rack to act on.
        Patch patch = editor->preset();
        patch.rack = default_rack();
        show(patch);
    }

    // Looks at the direct children of the root and no deeper, in their order there. The tree keeps
    // ownership, so look a part up again after a rebuild instead of holding its pointer.
    template <class T> std::vector<T*> on_root() {
        std::vector<T*> out;
        for (auto const& child : editor->root()->children)
            if (auto* found = dynamic_cast<T*>(child.get())) out.push_back(found);
        return out;
    }
    Panel* panel(std::string const& title) {
        for (Panel* p : on_root<Panel>())
            if (p->title == title) return p;
        // Records the failure without ending the test, and the caller then receives null.
        ADD_FAILURE() << "no panel " << title;
        return nullptr;
    }
    // The knobs are the first three children of the panel: 0 is the space amount, 1 the side low
    // cut and 2 dry/wet. The panel is looked up on each call, and a child that is no Knob makes
    // the cast throw.
    Knob& stereo(int i) { return dynamic_cast<Knob&>(*panel("STEREO")->children[std::size_t(i)]); }
    EqSlot* slot(std::string const& key) {
        for (EqSlot* s : on_root<EqSlot>())
            if (s->key == key) return s;
        ADD_FAILURE() << "no slot " << key;
        return nullptr;
    }
    // Returns a pointer into the editor's own patch, so a test can change a parameter without
    // going through an edit. Null when the rack holds no such module.
    ModuleData* first(ModuleType type) {
        Patch& patch = EditorTestAccess::patch(*editor);
        for (int i = 0; i < patch.rack.count; ++i)
            if (patch.rack.modules[std::size_t(i)].type == type) return &patch.rack.modules[std::size_t(i)];
        return nullptr;
    }
};

TEST(ClassicSignalPage, GeometryAt1200By800) {
    ClassicPage page;
    EqSlot* left = page.slot("eq.slot.left");
    EqSlot* right = page.slot("eq.slot.right");
    ASSERT_TRUE(left && right);
    // The columns keep gaps of 12: 12 + 426 + 12 = 450 for the right slot, 450 + 426 + 12 = 888
    // for the side column, and 888 + 300 leaves 12 before the edge at 1200.
    expect_rect(left->rect, {12, 70, 426, 305}, "left slot");
    expect_rect(right->rect, {450, 70, 426, 305}, "right slot");
    double const xs[] = {138, 234, 330};
    for (int i = 0; i < 3; ++i)
        expect_rect(page.rect("eq.select.eq.slot.left." + std::to_string(i)), {xs[i], 78, 92, 22},
                    "left button " + std::to_string(i));
    expect_rect(page.rect("eq.shown.eq.slot.left.1"), {24, 104, 402, 259}, "left editor");
    // Two columns and two rows, with ids starting at env.3. View 3 is in column 1, row 1, so it
    // stands at x 12 + 438 = 450 and y 387 + 158 = 545.
    for (int i = 0; i < 4; ++i)
        expect_rect(page.rect("env." + std::to_string(i + 3)),
                    {12.0 + (i % 2) * 438.0, 387.0 + (i / 2) * 158.0, 426, 146},
                    "env view " + std::to_string(i));
    Panel* shaper = page.panel("WAVESHAPER");
    ASSERT_NE(shaper, nullptr);
    expect_rect(shaper->rect, {888, 70, 300, 191}, "waveshaper panel");
    expect_rect(shaper->children.at(0)->rect, {900, 104, 276, 145}, "shaper editor");
    expect_rect(page.panel("STEREO")->rect, {888, 273, 300, 120}, "stereo panel");
    for (int i = 0; i < 3; ++i) {
        expect_rect(page.stereo(i).rect, {916.0 + 100 * i, 313, 44, 44}, "stereo knob " + std::to_string(i));
        // Half of 44 added to 916 gives 938, and the middle knob at 1038 is centred in the panel,
        // 888 + 150.
        EXPECT_DOUBLE_EQ(page.stereo(i).centre_x(), 938.0 + 100 * i);
        EXPECT_DOUBLE_EQ(page.stereo(i).centre_y(), 335.0);
    }
    expect_rect(page.rect("scroll.rack"), {888, 421, 300, 271}, "rack column");
    // The heading is recognised by its place and height alone. It is 16 high, so it ends at 421,
    // where the rack column begins.
    bool heading = false;
    for (auto const& child : page.editor->root()->children)
        if (child->rect.y == 405 && child->rect.x == 888 && child->rect.h == 16) heading = true;
    EXPECT_TRUE(heading) << "the SIGNAL PATH heading at y 405";
}

TEST(ClassicSignalPage, StoredChoiceSelectsTheLeftSlotsEq) {
    struct Case {
        int stored;
        int shown;
        const char* caption;
    };
    // Stored choices count from 1, so 2 shows index 1. Out-of-range values go to the nearest end,
    // 9 to the last and -3 to the first, but 0 selects the main EQ, not the first.
    for (Case const c : {Case{2, 1, "MAIN EQ"}, Case{9, 2, "MID-SIDE EQ"}, Case{-3, 0, "PRE-CLIP EQ"},
                         Case{0, 1, "MAIN EQ"}}) {
        ClassicPage page;
        page.editor->choice("eq.slot.left") = c.stored;
        page.rebuild();
        EqSlot* slot = page.slot("eq.slot.left");
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->selected(), c.shown) << c.stored;
        EXPECT_STREQ(slot->choices[std::size_t(slot->selected())].long_caption, c.caption);
        for (int i = 0; i < 3; ++i) {
            std::string const n = std::to_string(i);
            // All three editors exist in the slot at once; the choice decides which one is visible
            // and which button is lit.
            EXPECT_EQ(page.find("eq.shown.eq.slot.left." + n)->visible, i == c.shown) << c.stored << " " << i;
            EXPECT_EQ(page.widget<Button>("eq.select.eq.slot.left." + n).toggle(), i == c.shown);
        }
    }
}

TEST(ClassicSignalPage, ChoosingPostMidSideRebuildsWithItsEditor) {
    ClassicPage page;
    EXPECT_TRUE(page.find("eq.shown.eq.slot.right.0")->visible);
    page.click("eq.select.eq.slot.right.1");
    // The button at index 1 stores 2, the same count from 1 that the stored choices use.
    EXPECT_EQ(page.editor->choice("eq.slot.right"), 2);
    // The switch needs a frame and the end of the page motion before the new state can be read, so
    // the widgets are looked up again after both.
    page.editor->tick(page.time + 1.0);
    page.editor->finish_page_motion();
    EXPECT_TRUE(page.find("eq.shown.eq.slot.right.1")->visible);
    EXPECT_FALSE(page.find("eq.shown.eq.slot.right.0")->visible);
    EXPECT_TRUE(page.widget<Button>("eq.select.eq.slot.right.1").toggle());
    EXPECT_EQ(page.widget<Button>("eq.select.eq.slot.right.1").state(), ButtonState::on);
}

TEST(ClassicSignalPage, DryWetReadsAndReachesTheHost) {
    ClassicPage page;
    ModuleData* shaper = page.first(ModuleType::Waveshaper);
    ASSERT_NE(shaper, nullptr) << "the default rack has a waveshaper";
    // Written straight into the patch with no rebuild, so the knob must read the module's present
    // value to show 35 %.
    shaper->params[0] = 0.35f;
    Knob& knob = page.stereo(2);
    EXPECT_EQ(knob.label, "DRY / WET");
    EXPECT_EQ(knob.text(), "35 %");
    // The parameter is a float and the knob value a double, so 0.35 matches only to within a
    // tolerance.
    EXPECT_NEAR(knob.value(), 0.35, 1e-6);
    EXPECT_EQ(knob.key, module_target(shaper->id, 0));
    // Drops what the setup sent, so the last entry read below comes from the knob.
    page.host_values.clear();
    knob.set(0.5);
    page.editor->tick(page.time + 1.0);
    ASSERT_FALSE(page.host_values.empty());
    EXPECT_EQ(page.host_values.back().id, std::uint32_t(kParamDryWet));
    EXPECT_NEAR(page.host_values.back().normalised, 0.5, 1e-6);
}

TEST(ClassicSignalPage, SpaceAtItsTopReadsAHundredPercent) {
    ClassicPage page;
    ModuleData* space = page.first(ModuleType::Space);
    ASSERT_NE(space, nullptr);
    // This parameter is stored as 0 to 100, unlike the dry/wet one at 0 to 1, so the knob has to
    // scale it to reach 1.0.
    space->params[0] = 100.0f;
    EXPECT_EQ(page.stereo(0).text(), "100 %");
    EXPECT_DOUBLE_EQ(page.stereo(0).value(), 1.0);
    EXPECT_EQ(page.stereo(1).label, "SIDE LOW CUT");
}

TEST(ClassicSignalPage, WithoutTheModuleTheKnobIsInert) {
    ClassicPage page;
    Patch patch = page.patch();
    patch.rack = Rack{};
    page.show(patch);
    // Both records are emptied after the patch is shown, so the checks at the end see what the
    // knob.set calls cause and nothing from the setup.
    page.edits();
    page.host_values.clear();
    for (int i = 0; i < 3; ++i) {
        Knob& knob = page.stereo(i);
        EXPECT_EQ(knob.value(), 0.0);
        EXPECT_EQ(knob.key, -1);
        EXPECT_FALSE(knob.modulated());
        knob.set(0.7);
    }
    // Read after each knob was set to 0.7: with no module to hold the value, the texts stay at
    // zero.
    EXPECT_EQ(page.stereo(0).text(), "0 %");
    EXPECT_EQ(page.stereo(1).text(), "0 Hz");
    // The frame has to run before the two checks, or an edit still waiting to be sent would go
    // unnoticed.
    page.editor->tick(page.time + 1.0);
    EXPECT_TRUE(page.edits().empty());
    EXPECT_TRUE(page.host_values.empty());
}

} // namespace
