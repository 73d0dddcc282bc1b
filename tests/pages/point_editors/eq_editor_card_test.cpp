// The EQ band editor as the rack page's EQ card hosts it, pressed through an offscreen editor's
// routing: adding a band, retyping it from its menu, the multi-peak panel following the active band,
// and deleting it again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/edit_ring.h"
#include "model/band_types.h"
#include "model/edit_kinds.h"
#include "pages/point_editors/eq_editor.h"
#include "pages/rack/module_card.h"
#include "tests/pages/rack/card_menu.h"
#include "tests/pages/rack/rack_fixture.h"
#include "widgets/popup_menu.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Drives one EQ module through a whole editor by pointer presses instead of calling the band
// editor directly. SetUp builds a one-module rack and looks up the graph and its multi-peak panel
// by name; the test then presses, ticks and reads results from the editor's preset, the panel's
// visibility and the edit ring. The ring is drained on reading, so each read shows only what was
// sent since the last one. The id is also written into the looked-up names, so both must change
// together.
constexpr int kEqId = 4;

struct EqCardTest : testing::Test {
    // Declared before the editor because the context holds a raw pointer to it: members are
    // destroyed in reverse order, so the ring outlives its user.
    std::unique_ptr<EditRing> ring = std::make_unique<EditRing>();
    std::unique_ptr<Editor> editor;
    std::unique_ptr<test::Pointer> pointer;
    EqEditor* eq = nullptr;
    Component* panel = nullptr;

    void SetUp() override {
        EditorContext context;
        context.edits = ring.get();
        editor = std::make_unique<Editor>(std::move(context), nullptr);
        pointer = std::make_unique<test::Pointer>(test::Pointer{*editor});
        Patch patch{};
        patch.rack = test::rack_of({ModuleType::Eq}, {kEqId});
        test::show(*editor, patch);
        // A missing component or one of another type both give null here, which the test's first
        // assertion catches.
        eq = dynamic_cast<EqEditor*>(editor->find("module.4.graph"));
        panel = editor->find("module.4.multi_peak");
    }
    BandData const& band(int i) const { return editor->preset().rack.modules[0].bands[std::size_t(i)]; }
    void tick() { editor->tick(pointer->time + 0.5); }
    PopupMenu* popup() { return test::popup_of(*editor); }
    std::vector<std::string> labels() { return test::menu_labels(*editor); }
    void choose(std::string const& label) {
        tick();
        test::choose_in_menu(*editor, *pointer, label);
    }
    std::vector<Edit> ring_edits() { return test::drain_edits(*ring); }
};

TEST_F(EqCardTest, ABandAddedInTheCardIsRetypedShownInTheMultiPeakPanelAndDeleted) {
    ASSERT_NE(eq, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_GT(eq->rect.w, 100.0);
    ASSERT_GT(eq->rect.h, 60.0);
    // With 84 dB over the height, 0.3 of the way down is 48 - 0.3 * 84 = 22.8 dB; 0.4 across is
    // about 317 Hz.
    double const x = eq->rect.x + eq->rect.w * 0.4;
    double const y = eq->rect.y + eq->rect.h * 0.3;

    EXPECT_EQ(pointer->press(x, y, MouseButton::secondary), eq);
    pointer->release(x, y, MouseButton::secondary);
    ASSERT_EQ(band(0).on, 1);
    EXPECT_EQ(band(0).type, kBell);
    EXPECT_NEAR(band(0).freq, eq->freq_hz_at(x), 0.01);
    EXPECT_NEAR(band(0).gain, eq->gain_db_at(y), 1e-4);
    tick();
    std::vector<Edit> sent = ring_edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, kind_of(EditKind::EqBand));
    EXPECT_EQ(sent[0].index, kEqId);

    // The same spot now holds a band, so the right press leads to its menu instead of adding a
    // second one.
    pointer->press(x, y, MouseButton::secondary);
    pointer->release(x, y, MouseButton::secondary);
    EXPECT_EQ(labels(),
              (std::vector<std::string>{"BELL", "MULTI PEAK", "SPREAD BELL", "LOW SHELF", "HIGH SHELF",
                                        "LOW CUT", "HIGH CUT", "NOTCH", "COMB", "Delete"}));
    choose("MULTI PEAK");
    EXPECT_EQ(band(0).type, kMultiPeak);
    EXPECT_EQ(eq->active_band, 0) << "the right press on the band made it active";
    tick();
    EXPECT_EQ(eq->multi_peak_band(), 0);
    EXPECT_TRUE(panel->visible) << "the card shows the spread controls of the active band";

    pointer->press(x, y, MouseButton::secondary);
    pointer->release(x, y, MouseButton::secondary);
    choose("Delete");
    EXPECT_EQ(band(0).on, 0);
    tick();
    EXPECT_EQ(eq->multi_peak_band(), -1);
    EXPECT_FALSE(panel->visible);
    // Nothing was drained since the add, so the retyping is in here too and only the last edit
    // speaks for the deletion.
    sent = ring_edits();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().band.on, 0);
}

} // namespace
