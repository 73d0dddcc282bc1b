// The link inspector's lanes, views, results, read-out texts and geometry over a test patch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/make_module.h"
#include "model/modules.h"
#include "model/targets.h"
#include "pages/linking/destination.h"
#include "pages/linking/link_inspector.h"
#include "tests/pages/page_model.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using Zone = LinkInspector::Zone;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

int const kLevel0 = osc_target(0, OscParam::Level);

// Shared set-up for the inspector tests. Oscillator 0 has a level of 0.8, which is the 80% input
// in the results, and all modulators are switched on, because a lane whose modulator is off never
// counts as live.
struct InspectorTest : testing::Test {
    test::PageModel model;
    float idle[kModulators] = {};

    InspectorTest() {
        model.size = {1200, 800};
        Oscillator& osc = model.patch.oscillators[0];
        osc.kind = OscKind::Blend;
        osc.level = 0.8f;
        for (int s = 0; s < kModulators; ++s) model.patch.envelopes[s].on = 1;
    }
    // Appends a route without checking for a full table; the argument order here differs from
    // nothing but the defaults, and follows the field order of RouteData. Lanes appear in the
    // order of these calls.
    void route(int source, int target, float depth, int bipolar = 0, float offset = 0.0f, float curve = 0.0f,
               int range = 0) {
        RouteTable& routes = model.patch.routes;
        routes.items[routes.count++] =
            RouteData{source, target, depth, bipolar, offset, curve, uint8_t(range)};
    }
    // Opens a parameter inspector at time 0 with the window size of that moment. Routes and size
    // changes must come first, because the constructor already picks the lanes, places the panel
    // and decides whether it is closed.
    LinkInspector param(std::vector<int> ids, double x = 100, double y = 300) {
        return LinkInspector(model, "P", std::move(ids), -1, x, y, model.size, 0.0);
    }
    // Marks the source as a macro and sets the order count to -1, with which a macro counts as
    // present although it is not listed.
    void make_macro(int source) {
        model.patch.mod_is_macro[source] = 1;
        model.patch.mod_order.count = -1;
    }
};

TEST_F(InspectorTest, ViewsOfLevelAndAdditiveLanes) {
    struct Row {
        const char* name;
        int target;
        float depth;
        int bipolar;
        float offset;
        float curve;
        int range;
        float value; // the source now; < 0 not running
        double min, max, now;
    };
    int const fine = osc_target(0, OscParam::Fine);
    // MIN and MAX are the effects at the source's bottom and top, not a sorted pair: level depth
    // -2 starts at 1 and would reach 1 - 2 = -1, which stops at 0. Bipolar lanes swing half the
    // depth each way, so depth 2 with offset 0.25 spans -0.75 to 1.25, and a source at 0.75 gives
    // 0.25 + 2 * (0.75 - 0.5) = 0.75.
    for (Row const& row : {
             Row{"unipolar level 0.25", kLevel0, 0.25f, 0, 0, 0, 0, -1, 0.75, 1.0, 1.0},
             Row{"unipolar level -2", kLevel0, -2.0f, 0, 0, 0, 0, -1, 1.0, 0.0, 1.0},
             Row{"bipolar level 0.5", kLevel0, 0.5f, 1, 0, 0, 0, -1, 0.75, 1.25, 1.0},
             Row{"range mode 0.2 + 0.6", kLevel0, 0.6f, 0, 0.2f, 0, 1, 1.0f, 0.2, 0.8, 0.8},
             Row{"live level at the source's top", kLevel0, 0.5f, 1, 0, 0, 0, 2.0f, 0.75, 1.25, 1.25},
             Row{"additive bipolar 1", fine, 1.0f, 1, 0, 0, 0, -1, -0.5, 0.5, 0.0},
             Row{"curve 0.5 at 0.5", fine, 1.0f, 0, 0, 0.5f, 0, 0.5f, 0.0, 1.0, 0.25},
             Row{"additive bipolar live", fine, 2.0f, 1, 0.25f, 0, 0, 0.75f, -0.75, 1.25, 0.75},
         }) {
        SCOPED_TRACE(row.name);
        model.patch.routes.count = 0;
        route(2, row.target, row.depth, row.bipolar, row.offset, row.curve, row.range);
        LinkInspector inspector = param({row.target});
        float values[kModulators] = {};
        // All sources start at -1, which means not running, so the one under test is the only
        // possible live one. A source value above 1, such as the 2.0 in one row, counts as its
        // top.
        std::fill(std::begin(values), std::end(values), -1.0f);
        values[2] = row.value;
        LinkInspector::View const view = inspector.view_of({2, row.target}, values, true);
        EXPECT_NEAR(view.min, row.min, 1e-6);
        EXPECT_NEAR(view.max, row.max, 1e-6);
        EXPECT_NEAR(view.now, row.now, 1e-6);
        EXPECT_EQ(view.live, row.value >= 0.0f);
        EXPECT_EQ(view.level, row.target == kLevel0);
        // Level lanes multiply, so their neutral effect is 1; the others add, so theirs is 0. A
        // lane that is not live rests at this value even when, as in range mode, its own ends lie
        // elsewhere.
        EXPECT_EQ(view.neutral, row.target == kLevel0 ? 1.0 : 0.0);
    }
}

TEST_F(InspectorTest, NotLiveViewsRestAtTheirNeutralEffect) {
    route(1, kLevel0, 0.5f);
    route(1, osc_target(0, OscParam::Fine), 0.5f);
    LinkInspector inspector = param({kLevel0, osc_target(0, OscParam::Fine)});
    float values[kModulators] = {};
    values[1] = kNaN;
    // The first pass has live state but a NaN from the source, the second has none at all. Both
    // must give the neutral effect, so that a NaN never reaches a drawn position or a sum.
    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "a NaN source" : "no live state");
        EXPECT_FALSE(inspector.view_of(inspector.lanes[0], values, live).live);
        EXPECT_EQ(inspector.view_of(inspector.lanes[0], values, live).now, 1.0);
        EXPECT_EQ(inspector.view_of(inspector.lanes[1], values, live).now, 0.0);
    }
    values[1] = 0.5f;
    // The value is valid now, so the switched-off modulator alone keeps the lane from being live.
    model.patch.envelopes[1].on = 0;
    EXPECT_FALSE(inspector.view_of(inspector.lanes[0], values, true).live) << "a modulator not in use";
    EXPECT_EQ(inspector.view_of({1, 77}, values, true).min, 0.0) << "a lane without a route";
}

TEST_F(InspectorTest, LevelResultMultipliesTheLanes) {
    // Depth 1 one way runs from 0 to 1, so a source at 0.5 gives a factor of 0.5; bipolar it runs
    // from 0.5 to 1.5, so a source at its top gives 1.5. The result is 0.8 * 0.5 * 1.5 = 0.6,
    // which is 0.2 below the input.
    route(1, kLevel0, 1.0f);
    route(2, kLevel0, 1.0f, 1);
    LinkInspector inspector = param({kLevel0});
    float values[kModulators] = {};
    std::fill(std::begin(values), std::end(values), -1.0f);
    values[1] = 0.5f; // now 0.5
    values[2] = 1.0f; // now 1.5
    LinkInspector::Result const r = inspector.result_at(values, true);
    ASSERT_TRUE(r.available);
    EXPECT_TRUE(r.level);
    EXPECT_TRUE(r.live);
    EXPECT_NEAR(r.result, 0.6, 1e-6);
    EXPECT_NEAR(r.delta, -0.2, 1e-6);
    EXPECT_EQ(r.input_text, "80%");
    EXPECT_EQ(r.result_text, "60%");
    EXPECT_EQ(r.delta_text, "-20%");
    // Without live state both lanes rest at a factor of 1, so the result falls back to the input's
    // 80%.
    LinkInspector::Result const resting = inspector.combined(); // no live block
    EXPECT_FALSE(resting.live);
    EXPECT_EQ(resting.result_text, "80%");
}

TEST_F(InspectorTest, EqGainResultStopsAtTheGainLimit) {
    ModuleData eq = make_module(ModuleType::Eq, 5, 0);
    eq.bands[0].gain = 0.0f;
    eq.gain_limit = 96.0f;
    model.patch.rack.modules[model.patch.rack.count++] = eq;
    int const gain = module_target(5, 0);
    // Makes sure that parameter 0 of module 5 really resolves to the EQ gain, kind 0; otherwise
    // the dB figures below would be testing something else.
    ASSERT_EQ(destination_of(model.patch, gain).kind, 0);
    route(3, gain, 1.0f);
    LinkInspector inspector = param({gain});
    EXPECT_EQ(inspector.limit(inspector.lanes[0]), 16.0);
    float values[kModulators] = {};
    std::fill(std::begin(values), std::end(values), -1.0f);
    values[3] = 1.0f;
    LinkInspector::Result const r = inspector.result_at(values, true);
    ASSERT_TRUE(r.available);
    // Depth 1 at the source's top adds 24 dB to a gain of 0. The graph's scale then places +24 dB
    // at (24 + 36) / 84 and 0 dB at 36 / 84, which means it runs from -36 to +48 dB.
    EXPECT_EQ(r.result_text, "+24.0 dB");
    EXPECT_EQ(r.input_text, "+0.0 dB");
    EXPECT_NEAR(r.result, 60.0 / 84.0, 1e-9);
    EXPECT_NEAR(r.input, 36.0 / 84.0, 1e-9);
    EXPECT_TRUE(r.delta_text.empty());
    // An effect of 5 asks for 5 * 24 = 120 dB, and the text stops at the module's limit of 96. The
    // graph position is clamped separately, to 1.
    EXPECT_EQ(inspector.absolute(inspector.lanes[0], 5.0), "+96.0 dB");
    EXPECT_EQ(inspector.normalised_value(gain, 5.0), 1.0);
}

TEST_F(InspectorTest, NormalisedValueAndAbsoluteTextPerKind) {
    Oscillator& osc = model.patch.oscillators[1];
    osc.kind = OscKind::Sub;
    osc.phase = 350.0f;
    osc.high_cut = 1000.0f;
    osc.fine = 10.0f;
    ModuleData eq = make_module(ModuleType::Eq, 7, 0);
    // Parameters go in threes per band, gain, frequency and Q, so the targets 4 and 5 used below
    // are the frequency and Q of band 1, the values set here.
    eq.bands[1].freq = 1000.0f;
    eq.bands[1].q = 1.0f;
    model.patch.rack.modules[model.patch.rack.count++] = eq;
    struct Row {
        const char* name;
        int target;
        double m;
        double position;
        const char* text;
    };
    // The effect is scaled before it is added: 20/360 of a turn takes a phase of 350 to 370, which
    // wraps to 10 degrees. FINE asks for 10 + 2 * 100 and is held at 100 ct. For cutoffs 0.2 is
    // one of five octaves, 1000 to 2000 Hz, placed at ln 100 / ln 1000, about 0.67. Q moves over
    // four octaves, so 0.25 doubles it from 1 to 2.
    for (Row const& row : {
             Row{"PHASE wraps", osc_target(1, OscParam::Phase), 20.0 / 360.0, 10.0 / 360.0, "10.0 deg"},
             Row{"PHASE wraps below 0", osc_target(1, OscParam::Phase), -1.0, 350.0 / 360.0, "350.0 deg"},
             Row{"HIGH CUT is logarithmic", osc_target(1, OscParam::HighCut), 0.2,
                 std::log(2000.0 / 20.0) / std::log(1000.0), "2.00 kHz"},
             Row{"FINE clamps", osc_target(1, OscParam::Fine), 2.0, 1.0, "100.0 ct"},
             Row{"level", osc_target(1, OscParam::Level), 0.25, 0.25, "25%"},
             Row{"EQ frequency", module_target(7, 4), 0.2, std::log(2000.0 / 20.0) / std::log(1000.0),
                 "2.00 kHz"},
             Row{"EQ Q in single precision", module_target(7, 5), 0.25,
                 std::log(double(2.0f) / double(0.05f)) / 7.154615342012502, "Q 2.00"},
             Row{"an empty oscillator", osc_target(4, OscParam::Fine), 0.5, 0.0, ""},
             Row{"a module that is gone", module_target(9, 0), 0.5, 0.0, ""},
         }) {
        SCOPED_TRACE(row.name);
        // No targets are given, so there are no lanes; both functions work from the patch and
        // their arguments alone. An oscillator that is empty or a module that is gone must give
        // position 0 and an empty text.
        LinkInspector inspector(model, "T", {}, -1, 0, 0, model.size, 0.0);
        EXPECT_NEAR(inspector.normalised_value(row.target, row.m), row.position, 1e-6);
        EXPECT_EQ(inspector.absolute({0, row.target}, row.m), row.text);
    }
}

TEST(DisplayUnit, PerDestinationKind) {
    Patch patch;
    patch.oscillators[0].kind = OscKind::Blend;
    struct Row {
        const char* name;
        Destination d;
        double scale;
        const char* unit;
        int decimals;
    };
    // The scale is what an effect of 1 amounts to in the shown unit, for example 24 dB for a gain
    // or 5 octaves for a frequency. Oscillator parameters share one kind and take their unit from
    // the table entry, which is why FINE shows cents and BLEND per cent. An empty destination
    // gives the bare number with three decimals.
    for (Row const& row : {
             Row{"EQ gain", {0, 1, 0, -1, nullptr}, 24, "dB", 1},
             Row{"EQ frequency", {1, 1, 0, -1, nullptr}, 5, "oct", 2},
             Row{"EQ Q", {2, 1, 0, -1, nullptr}, 4, "Q oct", 2},
             Row{"level", {4, kOscSlotBase, -1, 0, &kOscTargetInfo[0]}, 100, "%", 0},
             Row{"FINE", {5, kOscSlotBase, -1, 3, &kOscTargetInfo[3]}, 100, "ct", 1},
             Row{"BLEND in per cent", destination_of(patch, osc_target(0, OscParam::Blend)), 100, "%", 1},
             Row{"WT POSITION in per cent", {5, kOscSlotBase, -1, 7, &kOscTargetInfo[7]}, 100, "%", 1},
             Row{"none", {}, 1, "", 3},
         }) {
        SCOPED_TRACE(row.name);
        DisplayUnit const unit = display_unit(row.d);
        EXPECT_EQ(unit.scale, row.scale);
        EXPECT_EQ(unit.unit, row.unit);
        EXPECT_EQ(unit.decimals, row.decimals);
    }
}

TEST(ReadoutText, NumbersAndFrequencies) {
    // A unit is set off by a space, except for the per cent sign, and an empty unit leaves no
    // trailing space. The tie -2.5 goes to the even -2.
    EXPECT_EQ(number_text(12.345, 1, "ct"), "12.3 ct");
    EXPECT_EQ(number_text(12.345, 1, "%"), "12.3%");
    EXPECT_EQ(number_text(-2.5, 0, ""), "-2");
    // Hz or kHz is chosen before rounding, so 999.6 stays in Hz and reads "1000 Hz", while 1000.0
    // itself is the first value in kHz.
    EXPECT_EQ(frequency_text(999.6), "1000 Hz");
    EXPECT_EQ(frequency_text(1000.0), "1.00 kHz");
    EXPECT_EQ(frequency_text(19999.0), "20.00 kHz");
}

TEST_F(InspectorTest, HeightsFollowTheLanesAndTheCombinedSection) {
    route(1, kLevel0, 0.5f);
    LinkInspector one = param({kLevel0});
    // 46 px above the lanes, 124 for the single lane, 112 for COMBINED and 4 below make 286.
    EXPECT_EQ(one.rect.h, 286.0);
    EXPECT_EQ(one.rect.w, 332.0);

    make_macro(4);
    LinkInspector empty_macro(model, "", {}, 4, 100, 300, model.size, 0.0);
    EXPECT_FALSE(empty_macro.closed);
    EXPECT_EQ(empty_macro.rect.h, 246.0);
    EXPECT_FALSE(empty_macro.title.empty());

    route(2, kLevel0, 0.5f);
    route(3, kLevel0, 0.5f);
    LinkInspector three = param({kLevel0});
    double const three_high = three.rect.h;
    EXPECT_EQ(three_high, 124.0 * 3 + 46 + 112 + 4);
    // The refresh takes in the fourth route but keeps the height, so the panel does not jump while
    // it is open. Only layout() adds the 18 px for the scroll footer.
    route(5, kLevel0, 0.5f);
    three.refresh();
    EXPECT_EQ(three.visible.size(), 3u);
    EXPECT_EQ(three.rect.h, three_high) << "a fourth lane waits for a later layout";
    three.layout();
    EXPECT_EQ(three.rect.h, three_high + 18);

    // With four lanes and three places the largest scroll is 1. Values beyond either end are
    // pulled back by the refresh, so callers may set a scroll without checking it.
    three.scroll = 5;
    three.refresh();
    EXPECT_EQ(three.scroll, 1);
    EXPECT_EQ(three.visible.front().source, 2);
    three.scroll = -3;
    three.refresh();
    EXPECT_EQ(three.scroll, 0);

    route(6, osc_target(0, OscParam::Fine), 0.5f);
    // Lanes of two different targets have no common input, so COMBINED and its 112 px drop out;
    // the footer stays because there are five lanes.
    LinkInspector mixed = param({kLevel0, osc_target(0, OscParam::Fine)});
    EXPECT_EQ(mixed.common_target(), -1);
    EXPECT_FALSE(mixed.result_available());
    EXPECT_EQ(mixed.rect.h, 124.0 * 3 + 46 + 18 + 4);
}

TEST_F(InspectorTest, ClosesWhenNothingIsLeftToShow) {
    EXPECT_TRUE(param({kLevel0}).closed) << "a parameter without routes";
    EXPECT_TRUE(LinkInspector(model, "", {}, 4, 0, 0, model.size, 0.0).closed) << "not a macro";
    make_macro(4);
    // Being a macro is not enough once an order list is in use: with a count of 0 the list is
    // empty and the inspector closes, and listing source 4 opens it again.
    model.patch.mod_order.count = 0;
    EXPECT_TRUE(LinkInspector(model, "", {}, 4, 0, 0, model.size, 0.0).closed) << "not listed";
    model.patch.mod_order.count = 1;
    model.patch.mod_order.items[0] = 4;
    LinkInspector macro(model, "", {}, 4, 0, 0, model.size, 0.0);
    EXPECT_FALSE(macro.closed);
    // The macro flag and the routes can change while an inspector is open, so closing must also
    // follow from a refresh and not just from the constructor.
    model.patch.mod_is_macro[4] = 0;
    macro.refresh();
    EXPECT_TRUE(macro.closed) << "stops being a macro";

    route(1, kLevel0, 0.5f);
    LinkInspector inspector = param({kLevel0});
    model.patch.routes.count = 0;
    inspector.refresh();
    EXPECT_TRUE(inspector.closed);
}

TEST_F(InspectorTest, MacroLevelLanesOfferNoResult) {
    make_macro(4);
    route(4, kLevel0, 0.5f);
    LinkInspector inspector = param({kLevel0});
    // A macro's lane on a level is not treated as a factor, so although all lanes share a target
    // there is no result to offer. This is why result_available() needs more than common_target().
    EXPECT_FALSE(inspector.scales_level(inspector.lanes[0]));
    EXPECT_EQ(inspector.limit(inspector.lanes[0]), 4.0);
    EXPECT_EQ(inspector.common_target(), kLevel0);
    EXPECT_FALSE(inspector.result_available());
    EXPECT_FALSE(inspector.result_at(idle, false).available);
}

TEST_F(InspectorTest, HorizontalPlaceKeepsThePanelInTheWindow) {
    route(1, kLevel0, 0.5f);
    struct Row {
        double x;
        int width;
        double left;
    };
    // The panel opens 22 px right of x, 100 + 22 = 122. At 1000 it would pass the window's edge,
    // so it goes to the left, 1000 - 22 - 332 = 646. In a 300 px window neither side fits and it
    // stays 6 px from the left edge. A fractional x ends on a whole pixel.
    for (Row const& row :
         {Row{100, 1200, 122}, Row{1000, 1200, 646}, Row{100, 300, 6}, Row{100.7, 1200, 122}}) {
        SCOPED_TRACE(row.x);
        model.size = {row.width, 800};
        EXPECT_EQ(param({kLevel0}, row.x).rect.x, row.left);
    }
    model.size = {1200, 800};
    EXPECT_EQ(param({kLevel0}, 100, 20).rect.y, 6.0) << "clamped at the top";
    EXPECT_EQ(param({kLevel0}, 100, 900).rect.y, 800.0 - 6 - 286) << "and at the bottom";
}

TEST_F(InspectorTest, HitTestIsHalfOpenAndButtonsWinOverTheTitle) {
    route(1, kLevel0, 0.5f);
    LinkInspector inspector = param({kLevel0}, 100, 300);
    Rect const r = inspector.rect;
    Rect const close = inspector.zone_rect(-1, Zone::CLOSE);
    Rect const track = inspector.zone_rect(0, Zone::TRACK);
    Rect const min = inspector.zone_rect(0, Zone::MIN);
    struct Row {
        const char* name;
        double x, y;
        int lane;
        Zone zone;
    };
    // Zones own their left and top edges but not their right and bottom ones, so neighbours never
    // both claim a point. The close button lies inside the title bar and must win there, while the
    // title takes over at the button's right edge. MAX starts 98 px after MIN, which leaves a gap
    // that belongs to the body.
    for (Row const& row : {
             Row{"close inside the title", close.x, close.y, -1, Zone::CLOSE},
             Row{"right of close", close.x + close.w, close.y, -1, Zone::TITLE},
             Row{"below the title", r.x + 1, r.y + 34, -1, Zone::BODY},
             Row{"pin", inspector.zone_rect(-1, Zone::PIN).x, r.y + 8, -1, Zone::PIN},
             Row{"track", track.x, track.y, 0, Zone::TRACK},
             Row{"track's bottom edge", track.x, track.y + track.h, -1, Zone::BODY},
             Row{"min's right edge is in the gap", min.x + min.w, min.y, -1, Zone::BODY},
             Row{"max", min.x + 98, min.y, 0, Zone::MAX},
             Row{"del", inspector.zone_rect(0, Zone::DEL).x, inspector.zone_rect(0, Zone::DEL).y, 0,
                 Zone::DEL},
             Row{"the panel's right edge", r.x + r.w, r.y + 1, -1, Zone::NONE},
             Row{"outside", r.x - 1, r.y + 1, -1, Zone::NONE},
             Row{"macro zones only for a macro", r.x + 20, r.y + 50, -1, Zone::BODY},
         }) {
        SCOPED_TRACE(row.name);
        LinkInspector::Hit const hit = inspector.hit_at(row.x, row.y);
        EXPECT_EQ(hit.lane, row.lane);
        EXPECT_EQ(hit.zone, row.zone);
    }
    make_macro(4);
    LinkInspector macro(model, "", {}, 4, 100, 300, model.size, 0.0);
    // The same offset from the corner that was plain body in the parameter inspector is the depth
    // control here, since the macro's own controls exist just for a macro.
    EXPECT_EQ(macro.hit_at(macro.rect.x + 20, macro.rect.y + 50).zone, Zone::MACRO_DEPTH);
    EXPECT_EQ(macro.hit_at(macro.rect.x + macro.rect.w - 20, macro.rect.y + 80).zone, Zone::MACRO_MODE);
}

TEST_F(InspectorTest, AxesGrowOnlyAndRestartForANewLane) {
    int const fine = osc_target(0, OscParam::Fine);
    route(1, fine, 0.5f);
    route(2, fine, 0.5f);
    route(3, fine, 0.5f);
    // Source 5, the fourth lane, starts out of view, and its larger depth makes the restarted axis
    // easy to tell from the others after scrolling.
    route(5, fine, 3.0f);
    LinkInspector inspector = param({fine});
    LinkInspector::Axis const first = inspector.axes[0];
    // L = 4: lo = min(0, 0.5, -0.5) = -0.5, hi = 0.5, pad = 0.18 * 1
    EXPECT_NEAR(first.lo, -0.68, 1e-9);
    EXPECT_NEAR(first.hi, 0.68, 1e-9);
    // A smaller depth keeps the axis as it was, so the scale does not shift under the pointer
    // while an end is dragged inwards.
    model.patch.routes.items[0].depth = 0.1f;
    inspector.refresh();
    EXPECT_EQ(inspector.axes[0].lo, first.lo) << "never shrinks";
    EXPECT_EQ(inspector.axes[0].hi, first.hi);
    model.patch.routes.items[0].depth = 2.0f;
    inspector.refresh();
    EXPECT_NEAR(inspector.axes[0].hi, 2.0 + 0.18 * 2.5, 1e-6) << "grows";
    // Scrolling by one puts sources 2, 3 and 5 into the three slots. Slot 0 must restart at 0.68
    // for source 2 instead of keeping the 2.45 that source 1 had grown it to, and slot 2 takes 3 +
    // 0.18 * 3.5 = 3.63 for source 5.
    inspector.scroll = 1;
    inspector.refresh();
    EXPECT_NEAR(inspector.axes[2].hi, 3.0 + 0.18 * 3.5, 1e-6) << "a new key restarts the slot";
    EXPECT_NEAR(inspector.axes[0].hi, 0.68, 1e-6);
    route(7, kLevel0, 0.5f);
    LinkInspector level = param({kLevel0});
    EXPECT_EQ(level.axes[0].lo, 0.0);
    EXPECT_EQ(level.axes[0].hi, 1.5);
    Rect const track = level.zone_rect(0, Zone::TRACK);
    // Values off the axis are held at its ends, 10 px inside the track, so -1 lands where 0 does.
    // With a level depth of 0.5 the MAX end is at 1 and the MIN end at 0.5.
    EXPECT_EQ(level.track_x(0, -1.0), track.x + 10);
    EXPECT_EQ(level.track_x(0, 1.5), track.x + track.w - 10);
    EXPECT_EQ(level.track_end_x(0, true), level.track_x(0, 1.0));
    EXPECT_EQ(level.track_end_x(0, false), level.track_x(0, 0.5));
}

TEST_F(InspectorTest, StaticHashFollowsPlaceTitleAndPin) {
    route(1, kLevel0, 0.5f);
    LinkInspector inspector = param({kLevel0});
    // Each call hashes into a new Hash, so equal results mean equal state and not leftovers from
    // an earlier call.
    auto hash_of = [&] {
        Hash h;
        inspector.hash(h);
        return h.value;
    };
    std::uint64_t const base = hash_of();
    inspector.pinned = true;
    EXPECT_NE(hash_of(), base);
    // Undoing the pin must bring back the first hash, which shows that it depends on the current
    // state and not on how often that state has changed.
    inspector.pinned = false;
    EXPECT_EQ(hash_of(), base);
    inspector.rect.w = 10;
    EXPECT_EQ(hash_of(), base) << "the width is not part of it";
    inspector.rect.y += 1;
    EXPECT_NE(hash_of(), base);
}

} // namespace
