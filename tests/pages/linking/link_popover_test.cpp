// The link popover: defaults and read-outs by destination, the previews, DONE, CANCEL and REMOVE
// and what they send, a source already holding four links, the wheel, placement, and a source
// beyond a link set whose other routes must survive every outcome on the engine's copy too.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/apply_edit.h"
#include "model/edit_kinds.h"
#include "pages/linking/link_popover.h"
#include "pages/linking/source_links.h"
#include "tests/pages/editor_page.h"
#include "tests/pages/linking/link_patch.h"
#include "tests/pages/page_model.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::add_route;
using test::band_target;
using test::delay_target;
using test::level_target;

// Turns a Rect into an array, so one EXPECT_EQ compares all four numbers exactly and a failure
// prints them.
std::array<double, 4> box(Rect const& r) {
    return {r.x, r.y, r.w, r.h};
}

// A choice with one enabled destination, for tests that need no parameter buttons.
LinkChoice single(int target) {
    return {"TITLE", {target}, {true}, ""};
}
// The order here fixes the button ids: popover.param0 is gain, param1 frequency and param2 Q. The
// enabled flags follow the same order.
LinkChoice band_choice(std::vector<bool> enabled = {true, true, true}) {
    return {"EQ 1",
            {band_target(BandParam::Gain), band_target(BandParam::Freq), band_target(BandParam::Q)},
            std::move(enabled),
            ""};
}

// GoogleTest builds a fresh fixture for each test, so edits and patch changes never leak between
// tests. Inside a test they do persist, which is why the loops over cases reset the patch
// themselves.
struct LinkPopoverTest : testing::Test {
    test::PageModel model;

    void SetUp() override { model.patch = test::link_patch(); }

    // Builds a popover and calls begin(), which sends the first preview. The edit count is
    // compared with its value before construction, so unread edits from an earlier popover do no
    // harm here. They do stay in the model, so a test that counts edits afterwards calls sent()
    // first.
    std::unique_ptr<LinkPopover> open(int source, LinkChoice choice, int target, double x = 300,
                                      double y = 300) {
        std::size_t const before = model.edits.size();
        auto popover = std::make_unique<LinkPopover>(model, source, std::move(choice), target, x, y,
                                                     Size{1200, 800}, model.clock);
        EXPECT_EQ(model.edits.size(), before) << "the constructor sends nothing";
        popover->begin();
        return popover;
    }
    Button& button(LinkPopover& p, std::string const& id) { return *dynamic_cast<Button*>(p.find(id)); }
    // Edits sent since the last call.
    std::vector<Edit> sent() {
        std::vector<Edit> out = std::move(model.edits);
        // A moved-from vector has no guaranteed contents, so it is cleared to make the next call
        // start from nothing.
        model.edits.clear();
        return out;
    }
};

// Opens a popover on a source without routes for each kind of destination, then checks the draft,
// the single preview edit and the route that edit leaves in the patch.
TEST_F(LinkPopoverTest, ANewLinkOpensUpAtTheDefaultStrengthOfItsKind) {
    struct Case {
        char const* name;
        int target;
        float strength;
    };
    std::vector<Case> const cases = {
        {"oscillator level", level_target(), 1.0f},
        {"band gain", band_target(BandParam::Gain), 0.5f},
        {"band frequency", band_target(BandParam::Freq), 0.2f},
        {"band Q", band_target(BandParam::Q), 0.25f},
        {"module parameter", delay_target(0), 0.25f},
        {"other oscillator parameter", osc_target(0, OscParam::Octave), 0.25f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The preview of the previous case is still in the patch, as that popover was neither
        // cancelled nor removed. Without the reset, source 4 would hold more than the one link
        // expected below.
        model.patch = test::link_patch();
        auto const p = open(4, single(c.target), c.target);
        EXPECT_EQ(p->draft(c.target).mode, LinkMode::UP);
        EXPECT_FLOAT_EQ(p->draft(c.target).strength, c.strength);
        std::vector<Edit> const edits = sent();
        ASSERT_EQ(edits.size(), 1u) << "begin previews the new link";
        EXPECT_EQ(edits[0].kind, kind_of(EditKind::EnvelopeLinks));
        EXPECT_EQ(edits[0].index, 4);
        ASSERT_EQ(source_links(model.patch, 4).count, 1);
        EXPECT_FLOAT_EQ(source_links(model.patch, 4).routes[0].depth, c.strength);
    }
}

// Slider position is sqrt(strength / scale), and setting a position squares it again. Band gain
// has a scale of 4 and reads 24 dB per unit of strength.
TEST_F(LinkPopoverTest, TheStrengthSliderWorksOnTheSquareRootOfTheTargetsScale) {
    int const gain = band_target(BandParam::Gain);
    auto const p = open(1, band_choice(), gain);
    Slider& slider = *p->strength_slider;
    // The default 0.5 on a scale of 4 is sqrt(0.125), about 0.354 along the slider, and reads 0.5
    // * 24 = 12 dB. The right end is strength 4, or 96 dB.
    EXPECT_NEAR(slider.value(), std::sqrt(0.5 / 4.0), 1e-6);
    EXPECT_EQ(slider.text(), "12.0 dB");
    slider.set(1.0);
    EXPECT_FLOAT_EQ(p->draft(gain).strength, 4.0f);
    EXPECT_EQ(slider.text(), "96.0 dB");
    p->set_strength(9.0f);
    EXPECT_FLOAT_EQ(p->draft(gain).strength, 4.0f) << "clamped to the scale";
    p->set_strength(-1.0f);
    EXPECT_FLOAT_EQ(p->draft(gain).strength, 0.0f);

    auto const level = open(2, single(level_target()), level_target());
    EXPECT_DOUBLE_EQ(level->strength_slider->value(), 1.0) << "a new level link stands at the right end";
}

// Checks the text for the span a link covers, which starts from the value the patch holds: band 0
// at 1000 Hz, +3 dB and Q 1.
TEST_F(LinkPopoverTest, RangesByDestination) {
    struct Case {
        char const* name;
        int target;
        LinkMode mode;
        float strength;
        char const* range;
    };
    // Gain adds 24 dB per unit: 3 + 0.5 * 24 = 15, and downwards 3 - 4 * 24 = -93. CENTER puts
    // half the span on each side, so 0.3 on a module parameter gives 15 % either way. Frequency
    // spans by ratio: 0.2 covers one octave, and centred on 1000 Hz that runs from 1000 / sqrt(2)
    // = 707 Hz to 1000 * sqrt(2) = 1.41 kHz.
    std::vector<Case> const cases = {
        {"new level link", level_target(), LinkMode::UP, 1.0f, "level 0 %   to   100 %"},
        {"level down", level_target(), LinkMode::DOWN, 0.25f, "level 100 %   to   75 %"},
        {"level centre", level_target(), LinkMode::CENTER, 1.0f, "level 50 %   to   150 %"},
        {"band gain up", band_target(BandParam::Gain), LinkMode::UP, 0.5f, "+3.0 dB   to   +15.0 dB"},
        {"band gain down to the range", band_target(BandParam::Gain), LinkMode::DOWN, 4.0f,
         "+3.0 dB   to   -93.0 dB"},
        {"band frequency", band_target(BandParam::Freq), LinkMode::CENTER, 0.2f, "707 Hz   to   1.41 kHz"},
        {"band Q", band_target(BandParam::Q), LinkMode::UP, 0.25f, "Q 1.00   to   Q 2.00"},
        {"module parameter centred", delay_target(0), LinkMode::CENTER, 0.3f, "-15 %   to   +15 %"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        model.patch = test::link_patch();
        auto const p = open(1, single(c.target), c.target);
        p->set_mode(c.mode);
        p->set_strength(c.strength);
        EXPECT_EQ(p->range_text(), c.range);
    }
    model.patch = test::link_patch();
    // This link is stored before the popover opens and is read without an edit. Setting the mode
    // or strength first would rewrite the link and clear its offset and range, so the text would
    // no longer come from them: 0.25 to 0.25 + 0.5.
    RouteData& ranged = add_route(model.patch, 1, level_target(), 0.5f);
    ranged.offset = 0.25f;
    ranged.range = 1;
    auto const p = open(1, single(level_target()), level_target());
    EXPECT_EQ(p->range_text(), "level 25 %   to   75 %") << "range mode: offset to offset + depth";
}

// The source holds two links and the popover edits one, so comparing the whole patch also proves
// that the other link and its place in the list come through.
TEST_F(LinkPopoverTest, CancelRestoresTheOpeningLinksAndEndsThePopover) {
    add_route(model.patch, 3, delay_target(1), 0.4f);
    add_route(model.patch, 3, level_target(), 0.6f);
    Patch const before = model.patch;
    auto const p = open(3, single(delay_target(1)), delay_target(1));
    button(*p, "popover.down").action();
    // Position 0.5 is strength 0.5 * 0.5 = 0.25 on the module parameter's scale of 1, and DOWN
    // stores it as a negative depth.
    p->strength_slider->set(0.5);
    EXPECT_FLOAT_EQ(model.patch.routes.items[0].depth, -0.25f) << "previewed";
    // Drops the previews, so that the next call returns only what CANCEL sends.
    sent();
    button(*p, "popover.cancel").action();
    EXPECT_EQ(p->outcome, LinkPopover::Outcome::cancel);
    std::vector<Edit> const edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].kind, kind_of(EditKind::EnvelopeLinks));
    EXPECT_EQ(edits[0].links, p->initial_links);
    EXPECT_EQ(model.patch, before);

    // CANCEL has already set the outcome, so each of these calls must return without sending. The
    // later tick shows that no preview was left waiting either.
    p->commit();
    p->remove();
    p->cancel();
    EXPECT_TRUE(sent().empty()) << "once ended, nothing more is sent";
    p->tick(5.0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(LinkPopoverTest, WithFourOtherLinksOnlyCancelActs) {
    // Three delay links here and the level link below make four, the most a link set carries. The
    // popover then opens on a fifth destination, band gain.
    for (int param = 0; param < 3; ++param)
        add_route(model.patch, 6, delay_target(param), 0.1f * float(param + 1));
    add_route(model.patch, 6, level_target(), 0.9f);
    Patch const before = model.patch;
    int const gain = band_target(BandParam::Gain);
    auto const p = open(6, band_choice(), gain);
    EXPECT_TRUE(p->full());
    EXPECT_EQ(p->note(), "ENV 7 has 4 links: remove one first");
    // A control is disabled by leaving its function empty, so these tests check the function
    // itself rather than a separate flag.
    for (char const* id : {"popover.up", "popover.down", "popover.center", "popover.done", "popover.remove"})
        EXPECT_FALSE(button(*p, id).action) << id;
    EXPECT_FALSE(p->strength_slider->set);
    EXPECT_TRUE(button(*p, "popover.cancel").action);
    EXPECT_FALSE(button(*p, "popover.up").toggle()) << "no mode is lit";

    std::vector<Edit> const previews = sent();
    // begin() still sends a preview when the source is full, but it carries the opening set, so
    // applying it changes nothing.
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].links, p->initial_links) << "the four links, unchanged";
    // The wheel event still counts as handled, though it moves nothing.
    EXPECT_TRUE(p->wheel({0, 0, 1.0}));
    EXPECT_TRUE(sent().empty()) << "the wheel does nothing";
    EXPECT_EQ(model.patch, before);
    button(*p, "popover.cancel").action();
    EXPECT_EQ(sent()[0].links, p->initial_links);
    EXPECT_EQ(model.patch, before);
}

// Walks through three destinations in one popover: Q is only opened, gain is selected and edited,
// and frequency is selected last and left at its default. DONE must link gain and frequency but
// not Q.
TEST_F(LinkPopoverTest, ChoosingFreqAfterGainKeepsTheGainDraftAndDoneLinksOnlyWhatWasEdited) {
    int const gain = band_target(BandParam::Gain);
    int const freq = band_target(BandParam::Freq);
    int const q = band_target(BandParam::Q);
    auto const p = open(1, band_choice({false, true, true}), q);
    EXPECT_FALSE(button(*p, "popover.param0").action) << "a gain the band type cannot take";
    // select() accepts a destination whose button is disabled; the enabled flag only takes away
    // the button's action.
    p->select(gain); // as link mode may still start on it
    p->set_strength(1.0f);
    button(*p, "popover.param1").action();
    EXPECT_EQ(p->target, freq);
    EXPECT_TRUE(button(*p, "popover.param1").toggle());
    EXPECT_FLOAT_EQ(p->draft(gain).strength, 1.0f) << "kept";
    EXPECT_EQ(button(*p, "popover.param0").label_fn(), "GAIN \u2022") << "linked in the patch";
    EXPECT_EQ(button(*p, "popover.param2").label_fn(), "Q") << "looked at, not linked";
    button(*p, "popover.done").action();
    EXPECT_EQ(p->outcome, LinkPopover::Outcome::done);

    EnvLinks const links = source_links(model.patch, 1);
    ASSERT_EQ(links.count, 2);
    EXPECT_EQ(links.routes[0].target, gain);
    EXPECT_FLOAT_EQ(links.routes[0].depth, 1.0f);
    // Frequency was never edited, yet it is linked at its default 0.2 because it is the current
    // destination when DONE is pressed.
    EXPECT_EQ(links.routes[1].target, freq);
    EXPECT_FLOAT_EQ(links.routes[1].depth, 0.2f);
}

// An existing link may hold an offset, a curve and range mode, which a draft of mode and strength
// cannot express. Untouched, the route must stay equal in every field; once touched, it is rebuilt
// from the draft and those fields return to 0.
TEST_F(LinkPopoverTest, DoneRewritesAnEditedLinkWholeAndKeepsAnUntouchedOne) {
    for (bool touched : {false, true}) {
        SCOPED_TRACE(touched);
        model.patch = test::link_patch();
        RouteData& r = add_route(model.patch, 2, level_target(), -0.5f);
        r.offset = 0.6f;
        r.curve = 0.4f;
        r.range = 1;
        // A copy is needed because r refers to the live route, which commit() may rewrite.
        RouteData const kept = r;
        auto const p = open(2, single(level_target()), level_target());
        EXPECT_EQ(p->draft(level_target()).mode, LinkMode::DOWN);
        EXPECT_FLOAT_EQ(p->draft(level_target()).strength, 0.5f);
        // Sets the strength the draft already has: the call itself marks the link as edited, even
        // though the value does not change.
        if (touched) p->set_strength(0.5f);
        p->commit();
        RouteData const& now = model.patch.routes.items[0];
        if (!touched) {
            EXPECT_EQ(now, kept);
        } else {
            EXPECT_FLOAT_EQ(now.depth, -0.5f);
            EXPECT_EQ(now.offset, 0.0f);
            EXPECT_EQ(now.curve, 0.0f);
            EXPECT_EQ(now.range, 0);
        }
    }
}

// DONE sends the links first and the shape second. The shape edit carries the whole envelope, so
// the point count and the points must be copied along with the on flag or switching on would lose
// them.
TEST_F(LinkPopoverTest, DoneOnASwitchedOffSourceSwitchesItOn) {
    model.patch.envelopes[5].on = 0;
    model.patch.envelopes[5].count = 3;
    model.patch.envelopes[5].points[2].y = 0.7f;
    auto const p = open(5, single(delay_target(0)), delay_target(0));
    EXPECT_EQ(p->note(), "ENV 6 is off: Done switches it on");
    sent();
    p->commit();
    std::vector<Edit> const edits = sent();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].kind, kind_of(EditKind::EnvelopeLinks));
    EXPECT_EQ(edits[1].kind, kind_of(EditKind::EnvelopeShape));
    EXPECT_EQ(edits[1].index, 5);
    EXPECT_EQ(edits[1].shape.on, 1);
    EXPECT_EQ(edits[1].shape.count, 3);
    EXPECT_EQ(model.patch.envelopes[5].on, 1);
    EXPECT_FLOAT_EQ(model.patch.envelopes[5].points[2].y, 0.7f);

    // Source 5 was switched on by the first popover, so this second one needs only the links edit.
    auto const q = open(5, single(delay_target(1)), delay_target(1));
    sent();
    q->commit();
    EXPECT_EQ(sent().size(), 1u) << "a switched-on source gets no shape edit";
}

// A wheel notch moves the slider position by 0.025, or by 0.005 with ctrl. The step is taken on
// the position, not on the strength.
TEST_F(LinkPopoverTest, TheWheelStepsTheSliderPosition) {
    struct Case {
        bool ctrl;
        double delta;
        double position; // after the step, from 0.5
    };
    for (Case const& c : {Case{true, 1.0, 0.505}, Case{false, 1.0, 0.525}, Case{false, -1.0, 0.475}}) {
        SCOPED_TRACE(testing::Message() << c.ctrl << " " << c.delta);
        model.patch = test::link_patch();
        auto const p = open(1, single(delay_target(0)), delay_target(0));
        // Strength 0.25 on a scale of 1 puts the slider at sqrt(0.25) = 0.5, the starting point of
        // each case.
        p->set_strength(0.25f);
        EXPECT_TRUE(p->wheel({0, 0, c.delta, false, c.ctrl}));
        EXPECT_NEAR(p->strength_slider->value(), c.position, 1e-6);
    }
    auto const p = open(1, single(delay_target(0)), delay_target(0));
    // Strength 0.0001 is position 0.01, so a step of 0.025 down passes 0 and is clamped. At the
    // other end 0.99 is position 0.995, and a step up passes 1.
    p->set_strength(0.0001f);
    p->wheel({0, 0, -1.0});
    EXPECT_EQ(p->draft(delay_target(0)).strength, 0.0f) << "below position 0";
    p->set_strength(0.99f);
    p->wheel({0, 0, 1.0});
    EXPECT_EQ(p->draft(delay_target(0)).strength, 1.0f);
}

// The popover goes 18 right of and 40 above the given point, rounded down to whole pixels: 300.5 +
// 18 gives 318 and 300.7 - 40 gives 260. It flips to the left when its right edge would pass 1194,
// then is held 6 inside the window.
TEST_F(LinkPopoverTest, PlacementFlipsLeftNearTheRightEdgeAndStaysInside) {
    struct Case {
        double x, y;
        Rect rect;
    };
    std::vector<Case> const cases = {
        {300.5, 300.7, {318, 260, 260, 188}}, {930, 300, {652, 260, 260, 188}}, // 930 + 18 + 260 passes 1194
        {900, 300, {918, 260, 260, 188}},                                       // ends at 1178
        {100, 10, {118, 6, 260, 188}},                                          // the top stays 6 inside
        {200, 790, {218, 606, 260, 188}},                                       // the bottom too
        {-200, 300, {6, 260, 260, 188}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // begin() is not called, as the constructor alone decides the placement.
        LinkPopover p(model, 0, single(level_target()), level_target(), c.x, c.y, {1200, 800}, 0.0);
        EXPECT_EQ(box(p.rect), box(c.rect));
    }
    // Three destinations add a row of parameter buttons, making the popover 32 taller: 220 instead
    // of 188. The lowest top is therefore 800 - 6 - 220 = 574. The row sits at 574 + 32 = 606 and
    // pushes the mode buttons down to 638.
    LinkPopover band(model, 0, band_choice(), band_target(BandParam::Gain), 300, 790, {1200, 800}, 0.0);
    EXPECT_EQ(box(band.rect), box({318, 574, 260, 220}));
    EXPECT_EQ(box(band.find("popover.param2")->rect), box({332 + 158, 606, 74, 24}));
    EXPECT_EQ(band.find("popover.up")->rect.y, 638.0);
}

// ---- a source beyond a link set, through the editor and the engine's copy ----

struct ManyRoutesTest : testing::Test {
    test::EditorPage page;
    std::vector<RouteData> original; // source 0's routes, in order

    // Source 0 holds `count` links to distinct targets, with other sources' routes between them.
    void SetUp() override { fill(10); }
    // Rebuilds the patch, so a test can call it again with another count, up to the ten targets
    // listed. Source 1's route comes first and source 2's after the fifth link, so source 0's
    // routes are not contiguous and an edit that mixes up list positions shows.
    void fill(int count) {
        Patch& p = EditorTestAccess::patch(*page.editor);
        p = test::link_patch();
        add_route(p, 1, delay_target(0), 0.3f);
        std::vector<int> const targets = {delay_target(0),
                                          delay_target(1),
                                          delay_target(2),
                                          level_target(),
                                          band_target(BandParam::Gain),
                                          band_target(BandParam::Freq),
                                          band_target(BandParam::Q),
                                          band_target(BandParam::Gain, 1),
                                          band_target(BandParam::Freq, 1),
                                          band_target(BandParam::Q, 1)};
        for (int i = 0; i < count; ++i) {
            // Depths rise by 0.05, which makes each route distinct: index 2, the one most tests
            // open, has depth 0.15. The curve of 0.1 reveals whether a route was rewritten.
            add_route(p, 0, targets[std::size_t(i)], 0.05f * float(i + 1)).curve = 0.1f;
            if (i == 4) add_route(p, 2, level_target(), 0.7f);
        }
        p.mod_is_macro[0] = 1;
        original = test::routes_of(p, 0);
        // Flushes whatever the setup queued, so the ring holds only the test's own edits from here
        // on.
        page.tick(1.0);
        page.ring_edits();
    }
    Patch const& editor_patch() { return page.patch(); }

    // The index counts source 0's routes only, not positions in the patch's route list.
    std::unique_ptr<LinkPopover> open_on(int route) {
        int const target = original[std::size_t(route)].target;
        auto popover = std::make_unique<LinkPopover>(page.model(), 0, LinkChoice{"X", {target}, {true}, ""},
                                                     target, 300, 300, Size{1200, 800}, 1.0);
        popover->begin();
        return popover;
    }
    // Drains the ring into a copy of the patch as it was, as the audio thread would.
    void expect_engine_follows(Patch engine) {
        page.tick(page.clock + 0.1);
        for (Edit const& e : page.ring_edits()) {
            EXPECT_NE(e.kind, kind_of(EditKind::EnvelopeLinks)) << "a link set would drop routes";
            apply_edit(engine, e);
        }
        EXPECT_EQ(engine, editor_patch());
    }
};

TEST_F(ManyRoutesTest, CancelAfterAMoveRestoresEveryRoute) {
    Patch const before = editor_patch();
    auto const p = open_on(2);
    // The source has more than four links, but this destination is already one of them, so the
    // popover can still edit it.
    EXPECT_FALSE(p->full());
    // Position 0.9 is depth 0.9 * 0.9 = 0.81.
    p->strength_slider->set(0.9);
    EXPECT_FLOAT_EQ(test::routes_of(editor_patch(), 0)[2].depth, 0.81f) << "previewed";
    EXPECT_EQ(test::routes_of(editor_patch(), 0).size(), 10u);
    p->cancel();
    EXPECT_EQ(test::routes_of(editor_patch(), 0), original);
    EXPECT_EQ(editor_patch(), before);
    expect_engine_follows(before);
}

TEST_F(ManyRoutesTest, DoneKeepsTheChangeAndEveryOtherRoute) {
    Patch const before = editor_patch();
    {
        auto const untouched = open_on(2);
        untouched->commit();
        EXPECT_EQ(editor_patch(), before) << "an untouched DONE changes nothing";
    }
    auto const p = open_on(2);
    p->set_mode(LinkMode::CENTER);
    p->commit();
    std::vector<RouteData> expected = original;
    // The strength is not touched, so the depth stays 0.15; only the mode flag changes, and the
    // rewrite clears the curve.
    expected[2].bipolar = 1;
    expected[2].curve = 0.0f;
    EXPECT_EQ(test::routes_of(editor_patch(), 0), expected);
    expect_engine_follows(before);
}

TEST_F(ManyRoutesTest, RemoveTakesOutOnlyItsRoute) {
    // Five is the edge case: after the removal four links are left, which would fit a link set,
    // while the engine's copy still holds five routes.
    for (int count : {10, 5}) {
        SCOPED_TRACE(count);
        fill(count);
        Patch const before = editor_patch();
        auto const p = open_on(2);
        ASSERT_TRUE(p->remove_button->action);
        p->remove_button->action();
        std::vector<RouteData> expected = original;
        expected.erase(expected.begin() + 2);
        EXPECT_EQ(test::routes_of(editor_patch(), 0), expected) << "the fifth survives the drop to four";
        EXPECT_EQ(test::routes_of(editor_patch(), 2).size(), 1u);
        expect_engine_follows(before);
    }
}

TEST_F(ManyRoutesTest, ANewTargetIsFullAndSendsNothing) {
    Patch const before = editor_patch();
    // The octave is not among the targets fill() links, so this would be an eleventh link.
    int const target = osc_target(0, OscParam::Octave);
    LinkPopover p(page.model(), 0, LinkChoice{"X", {target}, {true}, ""}, target, 300, 300, {1200, 800}, 1.0);
    p.begin();
    EXPECT_TRUE(p.full());
    p.cancel();
    EXPECT_EQ(editor_patch(), before);
    expect_engine_follows(before);
}

} // namespace
