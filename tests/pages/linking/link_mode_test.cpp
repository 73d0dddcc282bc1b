// Link mode in the editor (entering and leaving, the bar's place, hit tests, the choice a target
// offers, the folded-module menu) and macro recording (knob moves turned into the macro's links,
// the limits, the restore), through an offscreen editor whose edits are drained into a copy of the
// patch as the audio thread would apply them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/apply_edit.h"
#include "model/edit_kinds.h"
#include "model/make_module.h"
#include "pages/linking/link_popover.h"
#include "tests/pages/editor_page.h"
#include "tests/pages/linking/link_patch.h"
#include "tests/pages/signal_page.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::add_route;
using test::band_target;
using test::delay_target;
using test::level_target;

// GoogleTest builds a new fixture, and so a new page, for each test. The accessors ask the editor
// again at every call, because switching the source replaces the bar and finishing a popover
// removes it. Don't keep their pointers across such a step. A null bar means link mode is off, a
// null popover that none is open.
struct LinkModeTest : testing::Test {
    test::EditorPage page;
    Patch& patch() { return EditorTestAccess::patch(*page.editor); }
    Editor& editor() { return *page.editor; }
    LinkBar* bar() { return EditorTestAccess::link_bar(editor()); }
    LinkPopover* popover() { return EditorTestAccess::popover(editor()); }
    // The patch is written straight into the editor instead of being sent as edits. The tick lets
    // the editor take it in, and the drained ring is thrown away so that later checks on edits see
    // only what the test itself caused.
    void SetUp() override {
        patch() = test::link_patch();
        page.tick(0.5);
        page.ring_edits();
    }
};

// Toggling the running source ends link mode, toggling another one moves it there without a pass
// through -1, and the bar exists exactly as long as a source is set.
TEST_F(LinkModeTest, TogglingStartsSwitchesAndEnds) {
    ASSERT_EQ(bar(), nullptr);
    editor().toggle_linking(3);
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(editor().linking(), 3);
    EXPECT_EQ(bar()->rect.x, 200.0); // the first bar of an editor
    EXPECT_EQ(bar()->rect.y, 46.0);
    editor().toggle_linking(3);
    EXPECT_EQ(editor().linking(), -1);
    EXPECT_EQ(bar(), nullptr);

    // The place is changed from the default 200, 46 first. Otherwise a bar that had merely opened
    // at the default would look the same as one that inherited its place.
    editor().toggle_linking(3);
    editor().place_link_bar(100, 300);
    LinkBar const* first = bar();
    editor().toggle_linking(5);
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(editor().linking(), 5);
    EXPECT_EQ(bar()->source, 5);
    EXPECT_EQ(bar()->rect.x, 100.0); // the new bar opens where the old one was
    EXPECT_EQ(bar()->rect.y, 300.0);
    (void)first;

    // A source index out of range ends link mode instead of being ignored. Toggling 2 first makes
    // sure there is a running mode to end: in the first round it switches from 5, in the second it
    // starts from nothing.
    for (int invalid : {19, -1}) {
        editor().toggle_linking(2);
        editor().toggle_linking(invalid);
        EXPECT_EQ(editor().linking(), -1) << invalid;
        EXPECT_EQ(bar(), nullptr);
    }
}

// The bar is clamped so that its whole rectangle stays inside the window. At 1100 x 800 the
// largest x is 1100 - 888 = 212 and the largest y is 800 - 44 = 756, while negative places become
// 0.
TEST_F(LinkModeTest, BarIsPlacedInsideTheWindow) {
    editor().set_size({1100, 800});
    editor().toggle_linking(0);
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->rect.w, 888.0);
    EXPECT_EQ(bar()->rect.h, 44.0);
    editor().place_link_bar(500, 10);
    EXPECT_EQ(bar()->rect.x, 212.0);
    editor().place_link_bar(-50, 5000);
    EXPECT_EQ(bar()->rect.x, 0.0);
    EXPECT_EQ(bar()->rect.y, 756.0);
    // The grip drags through the bound callback.
    bar()->actions.moved(20, 30);
    EXPECT_EQ(bar()->rect.x, 20.0);
    EXPECT_EQ(bar()->rect.y, 30.0);
}

// The reach is measured from the target's centre and the radius is not added: with radius 4, a
// centre 18 away is still hit and one 18.01 away is missed.
TEST_F(LinkModeTest, TargetAtPicksTheNearestActiveWithinEighteen) {
    auto target = [](double x, double y, std::string label, bool active = true) {
        LinkTarget t;
        t.x = x;
        t.y = y;
        t.radius = 4;
        t.label = std::move(label);
        t.active = active;
        return t;
    };
    // Both centres are 10 away from the point. On such a tie the later entry of the list wins, so
    // the order in which targets are listed matters.
    std::vector<LinkTarget> const ties = {target(90, 100, "A"), target(110, 100, "B")};
    ASSERT_NE(editor().target_at(ties, 100, 100), nullptr);
    EXPECT_EQ(editor().target_at(ties, 100, 100)->label, "B");
    std::vector<LinkTarget> const far = {target(118, 100, "A")};
    EXPECT_NE(editor().target_at(far, 100, 100), nullptr);
    std::vector<LinkTarget> const beyond = {target(118.01, 100, "A")};
    EXPECT_EQ(editor().target_at(beyond, 100, 100), nullptr);
    // An inactive target is passed over even with the point exactly on its centre.
    std::vector<LinkTarget> const inactive = {target(100, 100, "A", false)};
    EXPECT_EQ(editor().target_at(inactive, 100, 100), nullptr);
}

// The popover lists gain, frequency and Q in this order whatever the band's type. The flags run
// parallel to that list and switch off what the type doesn't use: a notch loses gain, a comb keeps
// frequency alone, a bell keeps the three.
TEST_F(LinkModeTest, EditLinkOffersTheBandsPartsByType) {
    struct Case {
        int type;
        std::vector<bool> flags;
    };
    for (Case const& c : {Case{kNotch, {false, true, true}}, Case{kComb, {false, true, false}},
                          Case{kBell, {true, true, true}}}) {
        SCOPED_TRACE(c.type);
        patch().rack.modules[0].bands[0].type = c.type;
        editor().toggle_linking(0);
        // The target asked for is the one selected when the popover opens; its two sister
        // parameters are offered beside it.
        editor().edit_link(band_target(BandParam::Freq), 300, 300);
        ASSERT_NE(popover(), nullptr);
        EXPECT_EQ(popover()->choice.title, "EQ 1");
        EXPECT_EQ(popover()->choice.targets,
                  (std::vector<int>{band_target(BandParam::Gain), band_target(BandParam::Freq),
                                    band_target(BandParam::Q)}));
        EXPECT_EQ(popover()->choice.enabled, c.flags);
        EXPECT_EQ(popover()->target, band_target(BandParam::Freq));
        popover()->cancel();
        editor().finish_popover();
        // Cancelling leaves link mode on, so it has to be ended here. Without this the toggle at
        // the start of the next round would end link mode instead of starting it.
        editor().toggle_linking(0);
    }
}

// A bypassed module or a switched-off oscillator can still be linked, and the popover only adds a
// note. A module id that is not in the rack opens no popover at all.
TEST_F(LinkModeTest, EditLinkNotesAndRefusals) {
    patch().rack.modules[1].enabled = 0;
    patch().oscillators[0].on = 0;
    editor().toggle_linking(0);
    editor().edit_link(delay_target(0), 300, 300);
    ASSERT_NE(popover(), nullptr);
    EXPECT_EQ(popover()->choice.note, "this module is bypassed");
    editor().close_popover(); // as a rebuild does: link mode stays
    EXPECT_EQ(editor().linking(), 0);
    editor().edit_link(level_target(), 300, 300);
    ASSERT_NE(popover(), nullptr);
    EXPECT_EQ(popover()->choice.note, "this oscillator is off");
    editor().close_popover();
    editor().edit_link(module_target(77, 0), 300, 300); // a module that is not there
    EXPECT_EQ(popover(), nullptr);
}

// Both ways out go through finish_popover, and whether cancel or commit came before it decides if
// link mode survives.
TEST_F(LinkModeTest, CancelKeepsLinkModeDoneEndsIt) {
    editor().toggle_linking(0);
    editor().edit_link(delay_target(0), 300, 300);
    ASSERT_NE(popover(), nullptr);
    popover()->cancel();
    editor().finish_popover();
    EXPECT_EQ(popover(), nullptr);
    EXPECT_EQ(editor().linking(), 0);
    EXPECT_NE(bar(), nullptr);

    // No new toggle is needed here, since the cancelled popover left link mode running.
    editor().edit_link(delay_target(0), 300, 300);
    popover()->commit();
    editor().finish_popover();
    EXPECT_EQ(popover(), nullptr);
    EXPECT_EQ(editor().linking(), -1);
    EXPECT_EQ(bar(), nullptr);
}

// Calls the bar's actions as its widgets would. choose opens the popover on the chip's target.
// stop is called on the bar itself, which is gone once link mode ends, so the mode lasts until the
// tick.
TEST_F(LinkModeTest, ChipsAndCancelAreBound) {
    add_route(patch(), 0, delay_target(1));
    editor().toggle_linking(0);
    ASSERT_TRUE(bar()->actions.choose);
    bar()->actions.choose(delay_target(1), 250, 90);
    ASSERT_NE(popover(), nullptr);
    EXPECT_EQ(popover()->target, delay_target(1));
    popover()->cancel();
    editor().finish_popover();
    bar()->actions.stop();
    EXPECT_EQ(editor().linking(), 0); // deferred to the next tick
    page.tick(1.0);
    EXPECT_EQ(editor().linking(), -1);
}

// The menu holds one entry per listed band and one per parameter of the folded delay. Band labels
// count from 1, so bands[2] reads EQ BAND 3. The separator flag sits on the first entry of the
// second module, and current marks an entry that the source is already linked to.
TEST_F(LinkModeTest, FoldedMenuListsBandsAndParameters) {
    Patch& p = patch();
    p.rack.modules[0].bands[0].on = 1;
    p.rack.modules[0].bands[2].on = 1;
    p.rack.modules[0].bands[2].type = kBell;
    p.rack.modules[0].bands[2].freq = 500;
    p.rack.modules[0].bands[2].q = 1;
    p.rack.modules[0].band_count = 7;
    add_route(p, 0, band_target(BandParam::Freq, 2));
    editor().choice("fold." + std::to_string(test::kEqId)) = 1;
    editor().choice("fold." + std::to_string(test::kDelayId)) = 1;
    editor().toggle_linking(0);
    // Counted after the two fold keys were written, because choice() hands out a reference and
    // those writes may add keys themselves.
    std::size_t const keys = EditorTestAccess::choices(editor()).size();
    std::vector<MenuItem> items = editor().folded_targets(100, 100);
    EXPECT_EQ(EditorTestAccess::choices(editor()).size(), keys); // asking adds no key
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[0].label, "EQ BAND 1");
    EXPECT_EQ(items[1].label, "EQ BAND 3");
    EXPECT_TRUE(items[1].current);
    EXPECT_FALSE(items[0].current);
    EXPECT_EQ(items[2].label, "DELAY MIX");
    EXPECT_TRUE(items[2].separator);
    EXPECT_FALSE(items[1].separator);
    EXPECT_EQ(items[3].label, "DELAY TIME");
    EXPECT_EQ(items[4].label, "DELAY FEEDBACK");
    // A band's entry opens the popover on the band's frequency, which is also where the route
    // added above points.
    items[1].action();
    ASSERT_NE(popover(), nullptr);
    EXPECT_EQ(popover()->target, band_target(BandParam::Freq, 2));
    editor().close_popover();

    // An unfolded rack offers nothing.
    editor().choice("fold." + std::to_string(test::kEqId)) = 0;
    editor().choice("fold." + std::to_string(test::kDelayId)) = 0;
    editor().toggle_linking(0);
    EXPECT_TRUE(editor().folded_targets(0, 0).empty());
}

// ---- macro recording ----

struct MacroTest : LinkModeTest {
    // The base set-up has to run first, since it replaces the whole patch. Source 0 becomes the
    // macro with one old link that a recording should replace, and source 1 gets a link that must
    // survive it. The copy is taken last so that it includes both.
    void SetUp() override {
        LinkModeTest::SetUp();
        patch().mod_is_macro[0] = 1;
        add_route(patch(), 1, delay_target(2), 0.3f);
        add_route(patch(), 0, delay_target(1), 0.4f); // the macro's previous link
        before = patch();
    }
    // Records, lets `move` change the editor's patch as knob edits would, and finishes.
    template <class Move> std::vector<Edit> record(Move&& move) {
        // Needs `before` to equal the editor's patch on entry, since the restored rack and
        // oscillators are compared with it. Returns the edits that the finish sent; the ring was
        // already checked to be empty during the recording.
        editor().record_macro(0);
        EXPECT_EQ(editor().recording_macro(), 0);
        move(patch());
        page.tick(1.0);
        EXPECT_TRUE(page.ring_edits().empty()); // nothing reaches the engine while recording
        editor().finish_macro(true);
        EXPECT_EQ(editor().recording_macro(), -1);
        // Every knob moved jumps back; only the macro's links may differ.
        EXPECT_EQ(patch().rack, before.rack);
        EXPECT_EQ(patch().oscillators, before.oscillators);
        page.tick(1.1); // the rebuild the finish asked for, and a notice after it
        PopupMenu const* const popup = page.popup();
        // A popup that is already closing counts as no notice, which leaves the title empty.
        notice = popup && !popup->closing ? popup->title : std::string();
        return page.ring_edits();
    }
    // The patch as it stood before the recording. A test that changes the patch must copy it here
    // again before it calls record().
    Patch before;
    std::string notice; // the title of the popup a finish opened
};

// A move becomes a strength by its share of the destination's span: 12 dB of gain gives 0.5, so
// the span is 24 dB, and 50 points of delay mix out of 100 give 0.5 too. For frequency and Q the
// ratio counts: one doubling gives 0.2 and 0.25.
TEST_F(MacroTest, StrengthsFollowTheDestinationsSpans) {
    using Change = void (*)(Patch&);
    struct Case {
        const char* what;
        Change setup; // before the recording
        Change move;  // during it
        int target;   // -1: no link
        double strength;
    };
    Change const none = [](Patch&) {};
    // The cases with target -1 are moves that yield no link: a change too small to count, a phase
    // on a sampler, a high cut on a blend, and no move at all.
    std::vector<Case> const cases = {
        {"gain +12 dB", none, [](Patch& p) { p.rack.modules[0].bands[0].gain += 12.0f; },
         band_target(BandParam::Gain), 0.5},
        {"frequency doubled", none, [](Patch& p) { p.rack.modules[0].bands[0].freq *= 2.0f; },
         band_target(BandParam::Freq), 0.2},
        {"Q doubled", none, [](Patch& p) { p.rack.modules[0].bands[0].q *= 2.0f; }, band_target(BandParam::Q),
         0.25},
        {"delay mix 50 to 100", [](Patch& p) { p.rack.modules[1].params[0] = 50.0f; },
         [](Patch& p) { p.rack.modules[1].params[0] = 100.0f; }, delay_target(0), 0.5},
        {"level by 0.0000005", none, [](Patch& p) { p.oscillators[0].level += 0.0000005f; }, -1, 0.0},
        {"sampler phase", [](Patch& p) { p.oscillators[0].kind = OscKind::Sampler; },
         [](Patch& p) { p.oscillators[0].phase = 90.0f; }, -1, 0.0},
        {"high cut of a blend",
         [](Patch& p) {
             p.oscillators[0].kind = OscKind::Blend;
             p.oscillators[0].high_cut = 2000.0f;
         },
         [](Patch& p) { p.oscillators[0].high_cut = 4000.0f; }, -1, 0.0},
        {"nothing moved", none, none, -1, 0.0},
    };
    // Kept apart because `before` is overwritten in each round; every case thus starts from the
    // fixture's patch and not from the links the last one recorded.
    Patch const start = before;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        patch() = start;
        // The setup must come before the copy. Taken the other way round, the setup's own changes
        // would show up as differences when record() checks the restore.
        c.setup(patch());
        before = patch();
        std::vector<Edit> const edits = record(c.move);
        if (c.target == -1) {
            // With nothing to record no edit is sent, not even one with an empty list.
            EXPECT_TRUE(edits.empty());
            continue;
        }
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_EQ(edits[0].kind, std::uint8_t(EditKind::MacroRoutes));
        EXPECT_EQ(edits[0].index, 0);
        ASSERT_EQ(edits[0].route_count, 1);
        EXPECT_EQ(edits[0].routes[0].source, 0);
        EXPECT_EQ(edits[0].routes[0].target, c.target);
        // Depths are floats and 0.2 has no exact binary form, so the comparison needs a tolerance.
        EXPECT_NEAR(edits[0].routes[0].depth, c.strength, 1e-6);
        // The other sources' routes survive; the macro's old link is replaced.
        Patch engine = before;
        apply_edit(engine, edits[0]);
        EXPECT_EQ(engine, patch());
        EXPECT_EQ(test::routes_of(engine, 1), test::routes_of(before, 1));
        ASSERT_EQ(test::routes_of(engine, 0).size(), 1u);
        EXPECT_EQ(test::routes_of(engine, 0)[0].target, c.target);
    }
}

// A Space module takes no links from its parameters even when each one moves. A frequency that
// starts at 0 has no ratio to its new value, so going from 0 to 100 gives no strength either.
TEST_F(MacroTest, SpaceAndZeroDenominatorsGiveNothing) {
    patch().rack.modules[1] = make_module(ModuleType::Space, test::kDelayId, 0);
    patch().rack.modules[0].bands[0].freq = 0.0f;
    patch().routes.count = 0;
    before = patch();
    std::vector<Edit> const edits = record([](Patch& p) {
        for (float& v : p.rack.modules[1].params) v += 1.0f;
        p.rack.modules[0].bands[0].freq = 100.0f;
    });
    EXPECT_TRUE(edits.empty());
}

// Two limits apply. 65 links for one macro are too many even with no other routes, and the total
// may reach 547 but not pass it: 40 beside 507 is sent, 40 beside 520 makes 560 and is refused.
TEST_F(MacroTest, LimitsShowTheNoticeAndSendNothing) {
    struct Case {
        int changes;
        int others;
        bool sent;
    };
    for (Case const& c : {Case{65, 0, false}, Case{40, 520, false}, Case{40, 507, true}}) {
        SCOPED_TRACE(testing::Message() << c.changes << " beside " << c.others);
        patch() = test::link_patch();
        patch().mod_is_macro[0] = 1;
        Rack& rack = patch().rack;
        // Two EQs of 16 bands: 96 candidates.
        rack.count = 0;
        for (int m = 0; m < 2; ++m) {
            ModuleData eq = make_module(ModuleType::Eq, 20 + m, 0);
            eq.band_count = 16;
            // A bell uses all three parameters. Frequency and Q must not be 0, because the
            // recording below doubles them and a zero start would give no link.
            for (BandData& band : eq.bands) {
                band.on = 1;
                band.type = kBell;
                band.freq = 1000.0f;
                band.q = 1.0f;
            }
            rack.modules[std::size_t(rack.count++)] = eq;
        }
        // 1 + i % 5 runs through sources 1 to 5 and never hits 0, so none of these routes belongs
        // to the macro being recorded.
        for (int i = 0; i < c.others; ++i) add_route(patch(), 1 + i % 5, delay_target(0), 0.1f);
        before = patch();
        std::vector<Edit> const edits = record([&](Patch& p) {
            for (int i = 0; i < c.changes; ++i) {
                // Each EQ holds 16 x 3 = 48 values. For i = 64 this picks module 1, band 16 / 3 =
                // 5 and value 64 % 3 = 1, its frequency. Gain is raised by 6, frequency and Q are
                // doubled.
                BandData& band = p.rack.modules[std::size_t(i / 48)].bands[std::size_t(i % 48 / 3)];
                float* const value[3] = {&band.gain, &band.freq, &band.q};
                *value[i % 3] += i % 3 ? *value[i % 3] : 6.0f;
            }
        });
        if (c.sent) {
            ASSERT_EQ(edits.size(), 1u);
            EXPECT_EQ(edits[0].route_count, c.changes);
            EXPECT_EQ(notice, "");
        } else {
            EXPECT_TRUE(edits.empty());
            EXPECT_EQ(notice, "MACRO NOT RECORDED");
        }
        editor().finish_macro(false);
        // The notice would otherwise stay up and be read as the next case's.
        EditorTestAccess::popup(editor()) = nullptr;
    }
}

// Recording and link mode exclude each other: starting a recording ends a running link mode, and
// toggling is refused until the recording is finished, here by discarding it.
TEST_F(MacroTest, LinkModeIsRefusedAndInspectorsCloseWhileRecording) {
    editor().open_link_inspector("X", {delay_target(0)}, 300, 300);
    std::size_t const open = EditorTestAccess::inspectors(editor()).size();
    editor().toggle_linking(0);
    editor().record_macro(0);
    EXPECT_EQ(editor().linking(), -1);
    EXPECT_TRUE(EditorTestAccess::inspectors(editor()).empty() || open == 0);
    editor().toggle_linking(0);
    EXPECT_EQ(editor().linking(), -1);
    EXPECT_EQ(bar(), nullptr);
    editor().finish_macro(false);
    editor().toggle_linking(0);
    EXPECT_EQ(editor().linking(), 0);
}

// END on the macro's row, pressed at its centre as a user presses it: the press rebuilds the page,
// and the notice that says why nothing was recorded must outlive that rebuild and the next frame.
TEST(MacroEndButton, TheNoticeOutlivesTheRebuild) {
    struct Case {
        char const* what;
        int changes;
        int others; // routes of other sources
        bool notice;
    };
    // The same limits as above, reached through the page's own button. The macro's old link is not
    // counted, since the new ones replace it: 507 + 40 = 547 still fits.
    for (Case const& c : {Case{"65 changed values", 65, 0, true}, Case{"547 routes passed", 40, 520, true},
                          Case{"547 routes reached", 40, 507, false}}) {
        SCOPED_TRACE(c.what);
        test::SignalPage page;
        Patch start = test::listing({4, 3});
        start.mod_is_macro[4] = 1;
        // Two EQs of 16 bands: 96 candidates.
        for (int m = 0; m < 2; ++m) {
            ModuleData eq = make_module(ModuleType::Eq, 20 + m, 0);
            eq.band_count = 16;
            for (BandData& band : eq.bands) {
                band.on = 1;
                band.type = kBell;
                band.freq = 1000.0f;
                band.q = 1.0f;
            }
            start.rack.modules[std::size_t(start.rack.count++)] = eq;
        }
        for (int i = 0; i < c.others; ++i) add_route(start, 3, module_target(20, 0), 0.1f);
        add_route(start, 4, module_target(21, 0), 0.4f); // the macro's previous link
        page.show(start);
        // Empties the ring so that the edits read at the end come from the recording alone.
        page.edits();

        // One button starts and ends the recording. Its label turns to END only after the page has
        // been ticked.
        page.click("env.4.record");
        ASSERT_EQ(page.e().recording_macro(), 4);
        page.e().tick(page.time + 0.5);
        ASSERT_EQ(page.label("env.4.record"), "END");
        Patch& current = EditorTestAccess::patch(page.e());
        for (int i = 0; i < c.changes; ++i) {
            // i / 48 reaches the EQs only while they are the rack's first two modules.
            BandData& band = current.rack.modules[std::size_t(i / 48)].bands[std::size_t(i % 48 / 3)];
            float* const value[3] = {&band.gain, &band.freq, &band.q};
            *value[i % 3] += i % 3 ? *value[i % 3] : 6.0f;
        }
        page.click("env.4.record");
        page.e().tick(page.time + 0.5);
        page.e().tick(page.time + 0.6);

        EXPECT_EQ(page.e().recording_macro(), -1);
        EXPECT_EQ(page.patch().rack, start.rack) << "every knob jumps back";
        PopupMenu const* const popup = page.menu();
        // Drained once into a variable, because reading the edits empties the ring and both
        // branches below need them.
        std::vector<Edit> const sent = page.edits();
        if (c.notice) {
            ASSERT_NE(popup, nullptr);
            EXPECT_FALSE(popup->closing);
            EXPECT_EQ(popup->title, "MACRO NOT RECORDED");
            EXPECT_EQ(popup->message, "Too many modulation targets. The previous macro was kept.");
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(test::routes_of(page.patch(), 4), test::routes_of(start, 4)) << "the old links stay";
        } else {
            EXPECT_EQ(popup, nullptr);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].kind, std::uint8_t(EditKind::MacroRoutes));
            EXPECT_EQ(sent[0].route_count, c.changes);
        }
    }
}

} // namespace
