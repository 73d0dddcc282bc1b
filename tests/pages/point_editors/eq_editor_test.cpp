// The EQ band editor on the test model: the plane, adding into the right slot, group moves that
// stop as a block, the wheel over every type, the type menu, the read-out, removal, the active
// multi-peak band and the shared stand-in module; then the gestures through an offscreen editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/band_types.h"
#include "model/edit_kinds.h"
#include "model/make_module.h"
#include "pages/point_editors/band_links.h"
#include "pages/point_editors/eq_editor.h"
#include "tests/editor/editor_test_access.h"
#include "tests/pages/editor_page.h"
#include "tests/pages/page_model.h"
#include "tests/widgets/widget_fixture.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Checks the EQ band editor at two levels. Most tests call it directly on a page model that
// records edits, menus and inspectors, changing the model's patch in place and then comparing both
// the patch and the recorded edits. The later ones place it in an offscreen page, where presses
// and drags pass through the editor's routing and edits go out through a ring that must be ticked
// and drained. One test between them reads the module record from two threads. Band indices, route
// targets and pixel positions are worked out by hand from the plane and the numbering of targets.
constexpr int kEqId = 5;
// Chosen for round numbers: 84 dB over 168 px is 2 px per dB, so 0 dB lies at y = 20 + 48 * 2 =
// 116, and the three decades from 20 Hz to 20 kHz take 100 px each.
constexpr Rect kPlane{10, 20, 300, 168};

Patch eq_patch() {
    Patch patch{};
    patch.rack.count = 1;
    patch.rack.modules[0] = make_module(ModuleType::Eq, kEqId, 0);
    return patch;
}

// Starts from the default record, so fields not passed in hold known values such as Q 1, slope 1
// and spread 0.35, which the read-out test relies on.
BandData band(int32_t type, float freq, float gain = 0.0f) {
    BandData b = default_band();
    b.on = 1;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    return b;
}

// The depth is fixed so that whole routes can be compared with a freshly built one.
RouteData route(int source, int target) {
    RouteData r;
    r.source = source;
    r.target = target;
    r.depth = 0.5f;
    return r;
}

// Appends at the current count and does not check the capacity; a test has to stay within the
// array.
void add_route(Patch& patch, int source, int target) {
    patch.routes.items[std::size_t(patch.routes.count++)] = route(source, target);
}

// The model is declared before the editor that is constructed from it. The patch is filled in only
// afterwards and replaced during tests, which works because the editor looks its module up in the
// model when asked.
struct EqEditorTest : testing::Test {
    test::PageModel model;
    EqEditor editor{model, kEqId};

    void SetUp() override {
        model.patch = eq_patch();
        editor.rect = kPlane;
    }
    ModuleData& eq() { return model.patch.rack.modules[0]; }
    BandData& at(int i) { return eq().bands[std::size_t(i)]; }
    // Reduces the recorded edits to their kinds, in sending order, so that one comparison covers
    // their number, type and sequence.
    std::vector<int> kinds() const {
        std::vector<int> out;
        for (Edit const& e : model.edits) out.push_back(e.kind);
        return out;
    }
};

TEST_F(EqEditorTest, ThePlaneMapsFrequencyLogarithmicallyAndGainLinearlyAndPointsClampToIt) {
    EXPECT_DOUBLE_EQ(editor.x_at_freq(20.0), 10.0);
    EXPECT_DOUBLE_EQ(editor.x_at_freq(20000.0), 310.0);
    // The geometric mean of the two ends is the middle of a logarithmic axis: 10 + 300 / 2 = 160.
    EXPECT_NEAR(editor.x_at_freq(std::sqrt(20.0 * 20000.0)), 160.0, 1e-9);
    EXPECT_NEAR(editor.freq_hz_at(editor.x_at_freq(1234.5)), 1234.5, 1e-9);
    EXPECT_DOUBLE_EQ(editor.y_at_gain(48.0), 20.0);
    EXPECT_DOUBLE_EQ(editor.y_at_gain(-36.0), 188.0);
    EXPECT_DOUBLE_EQ(editor.gain_db_at(20.0 + 84.0), 6.0);

    struct Case {
        const char* name;
        BandData band;
        Point point;
    };
    // Out-of-range values land on the nearest edge on both axes. Types without a gain ignore the
    // stored one and sit at y = 116, so the low cut's 30 dB and the comb's -20 dB must not show.
    const std::vector<Case> cases = {
        {"a bell in range", band(kBell, 20.0f, 6.0f), {10.0, 104.0}},
        {"below 20 Hz and above +48 dB", band(kHighShelf, 5.0f, 90.0f), {10.0, 20.0}},
        {"above 20 kHz and below -36 dB", band(kMultiPeak, 40000.0f, -100.0f), {310.0, 188.0}},
        {"a cut sits on 0 dB whatever its gain", band(kLowCut, 20000.0f, 30.0f), {310.0, 20.0 + 48.0 * 2.0}},
        {"so does a comb", band(kComb, 20.0f, -20.0f), {10.0, 116.0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Point const p = editor.point_of(c.band);
        EXPECT_NEAR(p.x, c.point.x, 1e-9);
        EXPECT_NEAR(p.y, c.point.y, 1e-9);
    }
}

// Slots are searched for the first that is free and has no route; if each free slot is routed, the
// first free one is taken anyway. Routes matter only below the band count, while slots up to 16
// can be used.
TEST_F(EqEditorTest, AddingFillsTheFirstFreeUnroutedBandAndSwitchesABypassedEqOn) {
    struct Case {
        const char* name;
        std::vector<int> taken;  // bands present before
        std::vector<int> routed; // bands whose gain a leftover route still feeds
        bool bypassed;
        int added;
        std::vector<int> kinds;
    };
    std::vector<int> all(16);
    for (int i = 0; i < 16; ++i) all[std::size_t(i)] = i;
    std::vector<int> all_but_0(all.begin() + 1, all.end());
    std::vector<int> all_but_0_1(all.begin() + 2, all.end());
    // Erases the half-open range from 8 to 10, leaving slots 8 and 9 free.
    std::vector<int> all_but_8_9 = all;
    all_but_8_9.erase(all_but_8_9.begin() + 8, all_but_8_9.begin() + 10);
    // In the fourth case slot 8 carries a route, but 8 is past the band count of 7, so the route
    // is ignored and 8 wins over 9. Kind 1 is the band's edit; kind 2 follows only when the module
    // has to be switched on.
    const std::vector<Case> cases = {
        {"bands 0 and 1 free, band 0 routed", all_but_0_1, {0}, false, 1, {1}},
        {"only band 0 free, and routed", all_but_0, {0}, false, 0, {1}},
        {"an empty EQ", {}, {}, false, 0, {1}},
        {"a routed band past the band count", all_but_8_9, {8}, false, 8, {1}},
        {"all 16 in use", all, {}, false, -1, {}},
        {"a bypassed EQ", {}, {}, true, 0, {1, 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Bands and routes stay in the patch after a case, so each one starts from a fresh patch
        // and an empty edit list.
        model.patch = eq_patch();
        model.edits.clear();
        eq().band_count = 7;
        eq().enabled = c.bypassed ? 0 : 1;
        for (int i : c.taken) at(i) = band(kBell, 500.0f);
        // Each band owns three consecutive targets starting at 3 * i, the first being its gain;
        // band 8 therefore begins at 24.
        for (int i : c.routed) add_route(model.patch, 0, module_target(kEqId, 3 * i));
        EXPECT_EQ(editor.add_at(160.0, 104.0), c.added);
        EXPECT_EQ(kinds(), c.kinds);
        if (c.added >= 0) {
            EXPECT_EQ(model.edits[0].index, kEqId);
            EXPECT_EQ(model.edits[0].sub, c.added);
            EXPECT_TRUE(editor.present(c.added));
        }
        if (c.bypassed) {
            EXPECT_EQ(model.edits[1].index, kEqId);
            EXPECT_FLOAT_EQ(model.edits[1].value, 1.0f);
            EXPECT_EQ(eq().enabled, 1);
        }
    }

    // The new band's fields, whatever the slot held before.
    model.patch = eq_patch();
    // Leaves odd values in the free slot, so the checks below fail if adding only sets the flag,
    // type and position and keeps the rest.
    at(0).comb_feedback = 0.1f;
    at(0).peaks = 7;
    at(0).q = 9.0f;
    model.edits.clear();
    ASSERT_EQ(editor.add_at(160.0, 104.0), 0);
    BandData const& sent = model.last_edit().band;
    EXPECT_EQ(sent.on, 1);
    EXPECT_EQ(sent.type, kBell);
    // x = 160 is the middle of the plane, about 632.5 Hz, and y = 104 is 12 px above the 0 dB
    // line, so 6 dB.
    EXPECT_NEAR(sent.freq, std::sqrt(20.0 * 20000.0), 1e-3);
    EXPECT_FLOAT_EQ(sent.gain, 6.0f);
    EXPECT_FLOAT_EQ(sent.q, 1.0f);
    EXPECT_FLOAT_EQ(sent.slope, 1.0f);
    EXPECT_FLOAT_EQ(sent.spread, 0.35f);
    EXPECT_FLOAT_EQ(sent.comb_feedback, 0.6f);
    EXPECT_FLOAT_EQ(sent.comb_mix, 0.5f);
    EXPECT_FLOAT_EQ(sent.legacy_wide, 0.0f);
    EXPECT_EQ(sent.peaks, 3);
    EXPECT_EQ(sent.spread_mode, 2);
    EXPECT_EQ(sent.spread_dir, 2);

    // Outside the plane, the new band lands on its edge.
    ASSERT_EQ(editor.add_at(-50.0, 500.0), 1);
    EXPECT_FLOAT_EQ(model.last_edit().band.freq, 20.0f);
    EXPECT_FLOAT_EQ(model.last_edit().band.gain, -36.0f);
}

// Refusal has three causes here: no free slot, no module with the editor's id, and a module with
// that id but another type. None of them may record an edit.
TEST_F(EqEditorTest, AFullEqOrNoEqRefusesTheAddAndTheBaseShowsTheFullMessage) {
    for (int i = 0; i < 16; ++i) at(i) = band(kBell, 100.0f * float(i + 1));
    EXPECT_EQ(editor.full_message(), "ALL 16 BANDS ARE IN USE");
    // The bands sit on the 0 dB line between 100 and 1600 Hz, so this press is far from them and
    // asks for a new band.
    ASSERT_TRUE(editor.press(test::at(300, 180, MouseButton::secondary)));
    EXPECT_TRUE(model.edits.empty());
    EXPECT_EQ(editor.message, "ALL 16 BANDS ARE IN USE");

    EqEditor orphan(model, 77);
    orphan.rect = kPlane;
    EXPECT_EQ(orphan.add_at(100, 100), -1);
    // The id still matches, so only the type check can refuse this one.
    model.patch.rack.modules[0].type = ModuleType::Delay;
    EXPECT_EQ(editor.add_at(100, 100), -1);
    EXPECT_TRUE(model.edits.empty());
}

TEST_F(EqEditorTest, MovingABandSetsItsFrequencyAndOnlyAGainTypesGain) {
    at(0) = band(kBell, 1000.0f, 3.0f);
    at(1) = band(kNotch, 1000.0f, 5.0f);
    at(1).q = 4.0f;
    editor.move_to(0, 160.0, 104.0);
    EXPECT_NEAR(at(0).freq, std::sqrt(20.0 * 20000.0), 1e-3);
    EXPECT_FLOAT_EQ(at(0).gain, 6.0f);
    // x = 500 is past the right edge and is held at 20 kHz; the y would mean the top of the gain
    // range, but a notch has no gain to set.
    editor.move_to(1, 500.0, 0.0);
    EXPECT_FLOAT_EQ(at(1).freq, 20000.0f);
    EXPECT_FLOAT_EQ(at(1).gain, 5.0f) << "a notch keeps its stored gain";
    EXPECT_FLOAT_EQ(at(1).q, 4.0f);
    ASSERT_EQ(model.edits.size(), 2u);
    EXPECT_EQ(model.edits[1].kind, kind_of(EditKind::EqBand));
    EXPECT_EQ(model.edits[1].sub, 1);
}

// Offsets are always in pixels from where the group began, not from the previous step, and the
// whole group is limited by whichever member reaches an edge first.
TEST_F(EqEditorTest, AGroupMoveKeepsItsShapeAndStopsAsABlockAtThePlanesEdges) {
    at(0) = band(kBell, 1000.0f, 40.0f);
    at(1) = band(kLowCut, 100.0f, 7.0f);
    at(3) = band(kBell, 5000.0f, 0.0f);
    // Band 2 was never switched on, so it is dropped when the group is captured.
    editor.begin_group_move({0, 1, 2});
    ASSERT_EQ(editor.group_start.size(), 2u) << "a free band is not part of the group";
    EXPECT_EQ(editor.group_start[1].band, 1);

    // 50 px up is 25 dB, but the bell at +40 dB has only 8 dB left. The low cut has no gain and so
    // does not limit the move.
    editor.move_group(0.0, -50.0);
    EXPECT_FLOAT_EQ(at(0).gain, 48.0f) << "25 dB up, held to 8 by the bell at +40";
    EXPECT_FLOAT_EQ(at(1).gain, 7.0f) << "the cut's gain field stays";
    EXPECT_FLOAT_EQ(at(3).gain, 0.0f) << "not in the group";

    // 100 Hz can fall to 20 Hz, a factor of 5, so the 1000 Hz band falls by the same factor to 200
    // Hz.
    editor.move_group(-1000.0, 0.0);
    EXPECT_NEAR(at(1).freq, 20.0, 1e-3) << "the lowest band stops at 20 Hz";
    EXPECT_NEAR(at(0).freq, 200.0, 1e-2) << "the other keeps its distance";
    EXPECT_FLOAT_EQ(at(0).gain, 40.0f) << "measured from the start, not from the last step";

    // Here the 1000 Hz band sets the limit: it can rise by a factor of 20, which takes the 100 Hz
    // band to 2000 Hz.
    editor.move_group(1000.0, 1000.0);
    EXPECT_NEAR(at(0).freq, 20000.0, 0.1) << "the highest band stops at 20 kHz";
    EXPECT_NEAR(at(1).freq, 2000.0, 1e-2);
    EXPECT_FLOAT_EQ(at(0).gain, -36.0f);

    // A band that left the group meanwhile is not brought back.
    at(1).on = 0;
    model.edits.clear();
    editor.move_group(10.0, 0.0);
    ASSERT_EQ(model.edits.size(), 1u);
    EXPECT_EQ(model.edits[0].sub, 0);
    EXPECT_EQ(at(1).on, 0);

    // An empty group sends nothing.
    editor.begin_group_move({});
    model.edits.clear();
    editor.move_group(10.0, 10.0);
    EXPECT_TRUE(model.edits.empty());
}

// A plain turn changes Q, or feedback on a comb. With shift it changes slope on bells and cuts,
// spread on the two spread types and mix on a comb; shelves and the notch report it as unhandled
// and send nothing.
TEST_F(EqEditorTest, TheWheelAdjustsEachTypesSettingsPlainShiftedAndFine) {
    struct Case {
        const char* name;
        int32_t type;
        double delta;
        bool shift;
        bool fine;
        bool handled;
        float slope_before;
        float q, slope, spread, feedback, mix; // expected after
    };
    // Before: Q 1, spread 1, feedback 0.5, mix 0.5.
    const double up = std::pow(2.0, 0.2);
    // Fine is a quarter of the normal exponent, about 1.035 per notch.
    const double fine = std::pow(2.0, 0.05);
    // Spread moves by 0.05 and the comb values by 0.03, a quarter of that when fine: 1 - 0.0125 =
    // 0.9875 and 0.5 - 0.0075 = 0.4925. Slope moves in whole steps even when fine, and its floor
    // is 1 for a cut but 0 for a bell.
    const std::vector<Case> cases = {
        {"bell Q up", kBell, 1, false, false, true, 1, float(up), 1, 1, 0.5f, 0.5f},
        {"bell Q down fine", kBell, -1, false, true, true, 1, float(1 / fine), 1, 1, 0.5f, 0.5f},
        {"low cut fine Q up", kLowCut, 1, false, true, true, 1, float(fine), 1, 1, 0.5f, 0.5f},
        {"low shelf Q up", kLowShelf, 1, false, false, true, 1, float(up), 1, 1, 0.5f, 0.5f},
        {"notch Q up", kNotch, 1, false, false, true, 1, float(up), 1, 1, 0.5f, 0.5f},
        {"an unknown type's Q", 12, 1, false, false, true, 1, float(up), 1, 1, 0.5f, 0.5f},
        {"bell slope up, fine is still a whole step", kBell, 1, true, true, true, 1, 1, 2, 1, 0.5f, 0.5f},
        {"high cut slope up", kHighCut, 1, true, false, true, 1, 1, 2, 1, 0.5f, 0.5f},
        {"low cut slope 1 stays 1 down", kLowCut, -1, true, false, true, 1, 1, 1, 1, 0.5f, 0.5f},
        {"bell slope 0 stays 0 down", kBell, -1, true, false, true, 0, 1, 0, 1, 0.5f, 0.5f},
        {"multi peak spread up", kMultiPeak, 1, true, false, true, 1, 1, 1, 1.05f, 0.5f, 0.5f},
        {"spread bell spread down fine", kSpreadBell, -1, true, true, true, 1, 1, 1, 0.9875f, 0.5f, 0.5f},
        {"low shelf shift: nothing", kLowShelf, 1, true, false, false, 1, 1, 1, 1, 0.5f, 0.5f},
        {"high shelf shift: nothing", kHighShelf, 1, true, false, false, 1, 1, 1, 1, 0.5f, 0.5f},
        {"notch shift: nothing", kNotch, -1, true, false, false, 1, 1, 1, 1, 0.5f, 0.5f},
        {"comb feedback up", kComb, 1, false, false, true, 1, 1, 1, 1, 0.53f, 0.5f},
        {"comb mix down fine", kComb, -1, true, true, true, 1, 1, 1, 1, 0.5f, 0.4925f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        model.edits.clear();
        BandData b = band(c.type, 1000.0f, 3.0f);
        b.q = 1.0f;
        b.slope = c.slope_before;
        b.spread = 1.0f;
        b.comb_feedback = 0.5f;
        b.comb_mix = 0.5f;
        at(2) = b;
        EXPECT_EQ(editor.adjust(2, c.delta, c.shift, c.fine), c.handled);
        // A turn that is handled but changes nothing, such as slope 1 going down on a low cut,
        // still sends one edit.
        EXPECT_EQ(model.edits.size(), c.handled ? 1u : 0u);
        BandData const& now = at(2);
        EXPECT_NEAR(now.q, c.q, 1e-5);
        EXPECT_FLOAT_EQ(now.slope, c.slope);
        EXPECT_NEAR(now.spread, c.spread, 1e-6);
        EXPECT_NEAR(now.comb_feedback, c.feedback, 1e-6);
        EXPECT_NEAR(now.comb_mix, c.mix, 1e-6);
        EXPECT_FLOAT_EQ(now.freq, 1000.0f);
        EXPECT_FLOAT_EQ(now.gain, 3.0f);
    }

    // The limits: feedback never reaches the self-oscillating end, Q and slope keep their ranges.
    at(2) = band(kComb, 1000.0f);
    // A full step would give 0.97.
    at(2).comb_feedback = 0.94f;
    editor.adjust(2, 1, false, false);
    EXPECT_FLOAT_EQ(at(2).comb_feedback, 0.95f);
    at(2) = band(kBell, 1000.0f);
    // 60 * 1.149 is about 68.9, so the upper limit of 64 applies.
    at(2).q = 60.0f;
    at(2).slope = 3.6f;
    editor.adjust(2, 1, false, false);
    EXPECT_FLOAT_EQ(at(2).q, 64.0f);
    editor.adjust(2, 1, true, false);
    EXPECT_FLOAT_EQ(at(2).slope, 4.0f) << "3.6 rounds to 4, and 4 is the top";
    at(2).q = 0.06f;
    // Three notches down multiply by 2^-0.6, about 0.66; 0.06 would become 0.04, below the floor
    // of 0.05.
    editor.adjust(2, -3, false, false);
    EXPECT_FLOAT_EQ(at(2).q, 0.05f);
}

// The menu entries act on the record as it is when they are chosen. Turning a band into a comb
// fills in feedback or mix only where they are zero, so values set earlier survive a change of
// type and back.
TEST_F(EqEditorTest, TheTypeMenuListsTheNineTypesInMenuOrderAndRetypesOnlyTheType) {
    at(1) = band(kComb, 800.0f, 2.0f);
    at(1).comb_feedback = 0.7f;
    at(1).comb_mix = 0.3f;
    std::vector<MenuItem> items = editor.type_items(1);
    const std::vector<std::string> labels = {"BELL",      "MULTI PEAK", "SPREAD BELL",
                                             "LOW SHELF", "HIGH SHELF", "LOW CUT",
                                             "HIGH CUT",  "NOTCH",      "COMB"};
    ASSERT_EQ(items.size(), labels.size()) << "not routed: no link entry";
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(items[i].label, labels[i]);
        EXPECT_EQ(items[i].current, labels[i] == "COMB");
        EXPECT_FALSE(items[i].icon.empty());
        EXPECT_FALSE(items[i].separator);
    }
    EXPECT_EQ(items[1].icon.size(), 27u);
    EXPECT_EQ(items[0].icon.size(), 6u);

    items[0].action(); // BELL from a COMB keeps the comb's fields in the record
    EXPECT_EQ(at(1).type, kBell);
    EXPECT_FLOAT_EQ(at(1).comb_feedback, 0.7f);
    EXPECT_FLOAT_EQ(at(1).comb_mix, 0.3f);
    EXPECT_FLOAT_EQ(at(1).freq, 800.0f);
    EXPECT_FLOAT_EQ(at(1).gain, 2.0f);

    // The action reads the band when chosen, not when the menu was built.
    at(1).comb_feedback = 0.2f;
    at(1).comb_mix = 0.0f;
    at(1).q = 3.0f;
    items[8].action();
    EXPECT_EQ(at(1).type, kComb);
    EXPECT_FLOAT_EQ(at(1).comb_feedback, 0.2f);
    EXPECT_FLOAT_EQ(at(1).comb_mix, 0.5f);
    EXPECT_FLOAT_EQ(at(1).q, 3.0f);
    // The band is a comb already, yet choosing COMB again still fills the empty feedback with 0.6.
    at(1).comb_feedback = 0.0f;
    items[8].action();
    EXPECT_FLOAT_EQ(at(1).comb_feedback, 0.6f);
    EXPECT_EQ(model.last_edit().kind, kind_of(EditKind::EqBand));
    EXPECT_EQ(model.last_edit().sub, 1);

    // A band removed while its menu was open stays removed.
    at(1).on = 0;
    std::size_t const sent = model.edits.size();
    // The flag is checked when the entry runs; without that, the action would write to a slot that
    // is no longer in use.
    items[3].action();
    EXPECT_EQ(model.edits.size(), sent);
}

// The link entry depends on a route to one of the band's three targets, and only for bands below
// the band count. Band 1 owns targets 3 to 5, so the route to 5 counts; band 8 would own 24 to 26,
// but its route to 25 is ignored.
TEST_F(EqEditorTest, ARoutedBandBelowTheBandCountOffersItsLinkInspector) {
    at(1) = band(kBell, 1000.0f, 6.0f);
    at(8) = band(kBell, 2000.0f, 6.0f);
    add_route(model.patch, 4, module_target(kEqId, 3 * 1 + 2));
    add_route(model.patch, 4, module_target(kEqId, 3 * 8 + 1)); // past the band count of 7

    std::vector<MenuItem> items = editor.type_items(1);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[9].label, "Edit Modulation Link");
    EXPECT_TRUE(items[9].separator);
    // Taken before the frequency changes, because it is compared with the inspector's position
    // afterwards.
    Point const where = editor.position(1);
    at(1).freq = 5000.0f; // the inspector opens where the band was when the menu was built
    items[9].action();
    ASSERT_EQ(model.inspectors.size(), 1u);
    EXPECT_EQ(model.inspectors[0].title, "EQ 2");
    // All three targets of the band are passed, not just the routed one; a module's targets start
    // at its id times 64.
    EXPECT_EQ(model.inspectors[0].targets,
              (std::vector<int>{kEqId * 64 + 3, kEqId * 64 + 4, kEqId * 64 + 5}));
    EXPECT_DOUBLE_EQ(model.inspectors[0].x, where.x);
    EXPECT_DOUBLE_EQ(model.inspectors[0].y, where.y);

    // Neither the link entry nor the MOD mark appears for a band past the count.
    EXPECT_EQ(editor.type_items(8).size(), 9u);
    EXPECT_EQ(editor.describe(8).title, "BAND 9  \u00b7  BELL");

    // Through the base: the menu gets the link entry, then Delete, under the band's title.
    editor.open_point_menu(1, 50, 60);
    ASSERT_EQ(model.menus.size(), 1u);
    // Nine types, the link entry and Delete.
    EXPECT_EQ(model.menus[0].items.size(), 11u);
    EXPECT_EQ(model.menus[0].items.back().label, "Delete");
    EXPECT_EQ(model.menus[0].title, "BAND 2  \u00b7  BELL  \u00b7  MOD");
}

// The title is built from the band number counted from 1, the type and then the MOD and BYPASSED
// marks in that order. The value line shows only what the type uses, so cuts, the comb and unknown
// types have no gain.
TEST_F(EqEditorTest, TheReadoutNamesTheBandAndShowsItsTypesValuesAndHints) {
    struct Case {
        const char* name;
        BandData band;
        bool routed;
        bool bypassed;
        std::string title, value, hint;
    };
    BandData bell = band(kBell, 1000.0f, 3.0f);
    // The unit is chosen from the raw frequency: 999.6 is below 1000, so it stays in Hz and is
    // rounded to 1000 Hz. The slope of 2.6 is likewise rounded, to 3.
    BandData low = band(kLowCut, 999.6f);
    low.q = 0.707f;
    low.slope = 2.6f;
    BandData comb = band(kComb, 150.0f, 4.0f);
    comb.comb_feedback = 0.25f;
    comb.comb_mix = 1.0f;
    BandData multi = band(kMultiPeak, 12346.0f, -4.26f);
    multi.spread = 1.5f;
    multi.peaks = 5;
    // Mode 7 reads as LINEAR, while mode 0, checked after the loop, reads as EXPONENTIAL.
    multi.spread_mode = 7;
    BandData spread = band(kSpreadBell, 20.0f, 0.0f);
    // -0.04 dB rounds to zero and must read +0.0, not -0.0.
    BandData shelf = band(kLowShelf, 19999.0f, -0.04f);
    BandData unknown = band(11, 440.0f, 9.0f);
    const std::string hint_q = "scroll: Q   right-click: type";
    const std::string hint_slope = "scroll: Q   shift: slope   right-click: type";
    const std::string hint_spread = "scroll: Q   shift: spread   right-click: type";
    const std::vector<Case> cases = {
        {"a bell", bell, false, false, "BAND 1  \u00b7  BELL", "1.00 kHz   +3.0 dB   Q 1.00   SLOPE 1",
         hint_slope},
        {"999.6 Hz reads 1000 Hz", low, true, false, "BAND 1  \u00b7  LOW CUT  \u00b7  MOD",
         "1000 Hz   Q 0.71   SLOPE 3", hint_slope},
        {"a bypassed comb", comb, true, true, "BAND 1  \u00b7  COMB  \u00b7  MOD  \u00b7  BYPASSED",
         "150 Hz   FEEDBACK 0.25   MIX 1.00", "scroll: feedback   shift: mix   right-click: type"},
        {"a multi peak", multi, false, true, "BAND 1  \u00b7  MULTI PEAK  \u00b7  BYPASSED",
         "12.35 kHz   -4.3 dB   Q 1.00   SPREAD 1.50   5 PEAKS   LINEAR", hint_spread},
        {"a spread bell", spread, false, false, "BAND 1  \u00b7  SPREAD BELL",
         "20 Hz   +0.0 dB   Q 1.00   SPREAD 0.35", hint_spread},
        {"a shelf", shelf, false, false, "BAND 1  \u00b7  LOW SHELF", "20.00 kHz   +0.0 dB   Q 1.00", hint_q},
        {"an unknown type", unknown, false, false, "BAND 1  \u00b7  ?", "440 Hz   Q 1.00", hint_q},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        model.patch = eq_patch();
        at(0) = c.band;
        eq().enabled = c.bypassed ? 0 : 1;
        // Target 1 is the second of band 0's three, so a route to any one of them, not just to the
        // gain, is expected to bring up the mark.
        if (c.routed) add_route(model.patch, 2, module_target(kEqId, 1));
        PointEditor::Readout const r = editor.describe(0);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.hint, c.hint);
    }
    model.patch = eq_patch();
    at(0) = band(kBell, 1000.0f);
    at(0).peaks = 4;
    at(0).spread_mode = 0;
    at(0).type = kMultiPeak;
    EXPECT_EQ(editor.describe(0).value, "1.00 kHz   +0.0 dB   Q 1.00   SPREAD 0.35   4 PEAKS   EXPONENTIAL");
}

// The edit for the band keeps its other fields, and a modulator that loses a route is sent its
// whole remaining set of links. Modulators that did not feed the band get no edit.
TEST_F(EqEditorTest, RemovingClearsOnlyThePresentFlagAndTakesOutTheBandsRoutes) {
    at(2) = band(kBell, 700.0f, 5.0f);
    at(2).q = 2.0f;
    at(3) = band(kBell, 900.0f);
    // Target 9 is the first one past band 2's range of 6 to 8, and 10 the next; both must survive,
    // as must target 1 of band 0.
    add_route(model.patch, 3, module_target(kEqId, 3 * 3)); // band 3
    add_route(model.patch, 5, module_target(kEqId, 10));    // modulator 5: band 3 only
    add_route(model.patch, 3, module_target(kEqId, 7));     // band 2 frequency
    add_route(model.patch, 3, module_target(kEqId, 1));     // band 0

    editor.remove(2);
    ASSERT_EQ(model.edits.size(), 2u);
    EXPECT_EQ(model.edits[0].kind, kind_of(EditKind::EqBand));
    EXPECT_EQ(model.edits[0].band.on, 0);
    EXPECT_FLOAT_EQ(model.edits[0].band.q, 2.0f);
    EXPECT_FLOAT_EQ(model.edits[0].band.freq, 700.0f);
    EXPECT_EQ(model.edits[1].kind, kind_of(EditKind::EnvelopeLinks));
    EXPECT_EQ(model.edits[1].index, 3);
    // Modulator 3 had targets 9, 7 and 1; without 7 the other two remain in their order.
    ASSERT_EQ(model.edits[1].links.count, 2);
    EXPECT_EQ(model.edits[1].links.routes[0], route(3, module_target(kEqId, 9)));
    EXPECT_EQ(model.edits[1].links.routes[1], route(3, module_target(kEqId, 1)));
    EXPECT_FALSE(band_routed(model.patch, kEqId, 2));
    EXPECT_TRUE(band_routed(model.patch, kEqId, 3));
    ASSERT_EQ(model.patch.routes.count, 3);
    EXPECT_EQ(model.patch.routes.items[2], route(5, module_target(kEqId, 10)));

    // Past the band count a band has no links: only the band edit.
    at(9) = band(kBell, 900.0f);
    // Target 27 is 3 * 9, the gain of band 9, but 9 is not below the band count of 7.
    add_route(model.patch, 6, module_target(kEqId, 27));
    model.edits.clear();
    editor.remove(9);
    ASSERT_EQ(model.edits.size(), 1u);
    EXPECT_EQ(model.edits[0].kind, kind_of(EditKind::EqBand));
}

// The active index is only set by pressing a band. The multi-peak query derives its answer from
// that index each time and gives -1 unless the band there is present and of the multi-peak type.
TEST_F(EqEditorTest, TheActiveMultiPeakBandFollowsPressesAndEndsWithItsBand) {
    at(0) = band(kMultiPeak, 1000.0f, 6.0f);
    at(1) = band(kBell, 100.0f, 6.0f);
    EXPECT_EQ(editor.multi_peak_band(), -1) << "nothing pressed yet";
    Point const p0 = editor.position(0);
    Point const p1 = editor.position(1);

    Hash before;
    // The two hashes surround the press so that the change of active band is what tells them
    // apart; an unchanged hash would leave the picture as it was.
    editor.hash(before);
    editor.press(test::at(p0.x, p0.y));
    editor.release(test::at(p0.x, p0.y));
    EXPECT_EQ(editor.active_band, 0);
    EXPECT_EQ(editor.multi_peak_band(), 0);
    Hash after;
    editor.hash(after);
    EXPECT_NE(before.value, after.value) << "the multi-peak panel's band is part of the picture";

    editor.press(test::at(300, 30)); // free space: the active band stays
    editor.release(test::at(300, 30));
    EXPECT_EQ(editor.multi_peak_band(), 0);

    editor.remove(0);
    // Removal leaves the index alone; it is the cleared flag that makes the query answer -1. A
    // multi-peak band put back into slot 0 is therefore reported again without a press.
    EXPECT_EQ(editor.active_band, 0);
    EXPECT_EQ(editor.multi_peak_band(), -1);
    at(0) = band(kMultiPeak, 1000.0f, 6.0f); // a new band in the slot counts only once pressed
    EXPECT_EQ(editor.multi_peak_band(), 0);
    editor.remove(0);
    editor.press(test::at(p1.x, p1.y));
    EXPECT_EQ(editor.active_band, 1);
    EXPECT_EQ(editor.multi_peak_band(), -1) << "a bell has no spread controls";
}

// Two views of one plug-in run two editors on two threads; an editor whose module is gone reads
// the shared stand-in, which must read the same from both at once.
TEST(EqEditorMissingModule, TwoThreadsReadTheSameEmptyEq) {
    // This model has no EQ and the other has one with id 5, so ids 3 and 4 match nothing in
    // either.
    test::PageModel a;
    test::PageModel b;
    b.patch = eq_patch();
    EqEditor first(a, 3);
    EqEditor second(b, 4);
    ModuleData const* seen[2] = {nullptr, nullptr};
    // Asks for the module anew on each pass and stores its address only once the contents look
    // right, so a wrong first read leaves the pointer null.
    auto read = [](EqEditor const& editor, ModuleData const*& out) {
        for (int i = 0; i < 2000; ++i) {
            ModuleData const& m = editor.module();
            if (m.bands[15].on != 0 || m.band_count != 7) return;
            out = &m;
        }
    };
    // A thread copies its arguments, so the wrappers are needed to pass the editors themselves and
    // to write back into the array. Each thread writes its own element.
    std::thread one(read, std::cref(first), std::ref(seen[0]));
    std::thread two(read, std::cref(second), std::ref(seen[1]));
    // Both threads must have ended before the array is read; the joins also make their writes
    // visible here.
    one.join();
    two.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]) << "one record for every editor";

    ModuleData const& m = *seen[0];
    EXPECT_EQ(m.type, ModuleType::Eq);
    EXPECT_EQ(m.enabled, 1);
    EXPECT_EQ(m.id, 0);
    EXPECT_FLOAT_EQ(m.gain_limit, 96.0f);
    for (BandData const& band : m.bands) EXPECT_EQ(band, default_band());
    for (float const p : m.params) EXPECT_EQ(p, 0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(first.present(i));
    // With no module there are no routes either, so the menu has the nine types and no link entry.
    EXPECT_TRUE(first.type_items(0).size() == 9u);
}

// ---- through an offscreen editor ----

struct EqEditorPageTest : testing::Test {
    test::EditorPage page;
    EqEditor* editor = nullptr;

    void SetUp() override {
        EditorTestAccess::patch(*page.editor) = eq_patch();
        editor =
            &page.place(std::make_unique<EqEditor>(page.model(), kEqId), "eq.graph", {100, 100, 400, 168});
        page.tick(1.0);
        page.ring_edits();
    }
    Patch& patch() { return EditorTestAccess::patch(*page.editor); }
    BandData& at(int i) { return patch().rack.modules[0].bands[std::size_t(i)]; }
};

TEST_F(EqEditorPageTest, ARightPressAddsABandThatFollowsThePointerAndADoubleClickRemovesIt) {
    EXPECT_EQ(page.press(200, 150, MouseButton::secondary), editor);
    ASSERT_TRUE(editor->present(0));
    // The drag ends halfway across and on the 0 dB line, so the new band should be at about 632 Hz
    // with no gain.
    EXPECT_EQ(page.drag(300, 196), editor);
    page.release(300, 196, MouseButton::secondary);
    EXPECT_NEAR(at(0).freq, editor->freq_hz_at(300), 0.01);
    EXPECT_FLOAT_EQ(at(0).gain, 0.0f);

    // The ticks set the time of the presses that follow: half a second after the add, then two
    // presses 0.1 s apart that count as a double click.
    page.tick(1.5);
    page.press(300, 196);
    page.release(300, 196);
    page.tick(1.6);
    page.press(300, 196);
    // Checked before the release, since the second press itself removes the band.
    EXPECT_FALSE(editor->present(0));
    page.release(300, 196);
    page.tick(1.7);
    std::vector<Edit> const sent = page.ring_edits();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().kind, kind_of(EditKind::EqBand));
    EXPECT_EQ(sent.back().band.on, 0);
}

// A ring that refuses edits makes the editor hold them back, and a later edit of the same band
// replaces the waiting one. However long the drag, at most the latest state of each moved band is
// left to send.
TEST_F(EqEditorPageTest, ABoxSelectionMovesTheGroupAndAFullRingKeepsOnePendingEditPerBand) {
    at(1) = band(kBell, 200.0f, 0.0f);
    at(4) = band(kHighShelf, 2000.0f, 12.0f);
    at(6) = band(kBell, 15000.0f, 0.0f); // outside the box
    Point const p1 = editor->position(1);
    Point const p4 = editor->position(4);

    // The box runs from about x = 223 to 377; band 6 at 15 kHz lies near x = 483 and stays out.
    page.press(p1.x - 10, 105);
    page.drag(p4.x + 10, 260);
    page.release(p4.x + 10, 260);
    EXPECT_EQ(editor->selection, (std::set<int>{1, 4}));

    Edit filler;
    filler.kind = 200; // no kind: fills the ring without effect
    // Pushes until the ring refuses, so that nothing from the drag can get in.
    while (page.ring->push(filler)) {
    }
    page.press(p4.x, p4.y);
    EXPECT_TRUE(editor->group_move);
    // Seventeen steps add up to 51 px left and 34 px up. Two bands moved at each step would make
    // 34 edits if they were not merged.
    for (int step = 1; step <= 17; ++step) page.drag(p4.x - 3.0 * step, p4.y - 2.0 * step);
    page.release(p4.x - 51, p4.y - 34);

    std::vector<Edit> const& pending = page.editor->pending_edits();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].sub, 1);
    EXPECT_EQ(pending[1].sub, 4);
    for (Edit const& e : pending) EXPECT_EQ(e.kind, kind_of(EditKind::EqBand));
    // 1000 is the span of the axis from 20 Hz to 20 kHz; 51 of 400 px to the left gives a factor
    // of about 0.414 for both bands.
    double const ratio = std::pow(1000.0, -51.0 / 400.0);
    EXPECT_NEAR(at(1).freq, 200.0 * ratio, 0.01);
    EXPECT_NEAR(at(4).freq, 2000.0 * ratio, 0.1);
    // 34 px at 0.5 dB each is 17 dB, so 12 becomes 29 and the other band goes from 0 to 17.
    EXPECT_NEAR(at(4).gain, 12.0 + 34.0 * 84.0 / 168.0, 1e-4);
    EXPECT_FLOAT_EQ(at(1).gain, 17.0f);
    EXPECT_FLOAT_EQ(at(6).freq, 15000.0f);
    EXPECT_EQ(pending[1].band, at(4));

    // Empties the filler first, so that the tick has room to pass the waiting edits on and the
    // next drain sees only those.
    page.ring_edits();
    page.tick(2.0);
    std::vector<Edit> const sent = page.ring_edits();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].band, at(1));
    EXPECT_TRUE(page.editor->pending_edits().empty());
}

// A macro holds more routes than a link set carries: removing a band must take out exactly its
// routes, on the engine's copy as on the editor's.
TEST_F(EqEditorPageTest, RemovingABandFedByATenRouteMacroKeepsItsOtherSevenRoutes) {
    at(2) = band(kBell, 500.0f, 3.0f);
    Patch& p = patch();
    add_route(p, 1, module_target(kEqId, 0));
    // Band 2's three targets, deliberately out of order, so that removal cannot depend on their
    // being sorted.
    int const to_band[] = {module_target(kEqId, 7), module_target(kEqId, 6), module_target(kEqId, 8)};
    std::vector<RouteData> kept;
    for (int i = 0; i < 10; ++i) {
        // Dividing these indices by 4 gives 0, 1 and 2, so each of the band's targets is used
        // once. The other seven routes get targets 0, 2, 3, 5, 15, 16 and 18.
        bool const feeds_band = i == 1 || i == 4 || i == 8;
        int const target = feeds_band ? to_band[(i / 4)] : module_target(kEqId, i < 6 ? i % 6 : 9 + i);
        RouteData r = route(0, target);
        // A different depth on each route lets the comparison below notice a wrong route being
        // taken out or two changing places.
        r.depth = 0.1f * float(i + 1);
        p.routes.items[std::size_t(p.routes.count++)] = r;
        if (!feeds_band) kept.push_back(r);
    }
    // With one foreign route before the macro's ten and one after, any disturbance of the
    // neighbours shows too.
    add_route(p, 2, module_target(kEqId, 9));
    p.mod_is_macro[0] = 1;
    Patch engine = p; // the audio thread's copy, in step before the removal

    editor->remove(2);
    page.tick(2.0);
    std::vector<Edit> const sent = page.ring_edits();
    // One edit for the band and one for each of the three routes, instead of a single link set as
    // for an ordinary modulator.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].kind, kind_of(EditKind::EqBand));
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].kind, kind_of(EditKind::Route));
        EXPECT_EQ(sent[i].index, 0);
        EXPECT_FLOAT_EQ(sent[i].value, 1.0f);
    }
    // Replays the edits in sending order on the copy taken earlier; equal patches mean that both
    // sides also agree on the order of the routes.
    for (Edit const& e : sent) apply_edit(engine, e);
    EXPECT_EQ(engine, patch());

    // Twelve routes less the three that fed the band.
    ASSERT_EQ(patch().routes.count, 9);
    std::vector<RouteData> macro;
    for (int i = 0; i < patch().routes.count; ++i)
        if (patch().routes.items[std::size_t(i)].source == 0)
            macro.push_back(patch().routes.items[std::size_t(i)]);
    EXPECT_EQ(macro, kept) << "the other seven, in their order";
    EXPECT_EQ(patch().routes.items[0], route(1, module_target(kEqId, 0)));
    // Modulator 2's route was at index 11 and has moved down by the three removed before it.
    EXPECT_EQ(patch().routes.items[8], route(2, module_target(kEqId, 9)));
    EXPECT_FALSE(band_routed(patch(), kEqId, 2));
}

} // namespace
