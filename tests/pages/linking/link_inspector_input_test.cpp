// The link inspector's gestures through an offscreen editor, pressing at the centres of its zones:
// grabbing and dragging the ends on the track, MODE and SWAP, the typed entry, the macro rows,
// wheel steps and the history sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/band_types.h"
#include "model/edit_kinds.h"
#include "tests/editor/editor_test_access.h"
#include "tests/pages/editor_page.h"
#include "tests/pages/linking/link_patch.h"
#include "tests/pages/page_model.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using Access = EditorTestAccess;
using Zone = LinkInspector::Zone;

// Drives a real editor with presses, drags, keys and wheel steps, then reads the result straight
// from its patch. The patch and route accessors return references into the editor, so a test can
// also reset a route between rows, but an inspector already open must be refreshed afterwards to
// see it. Positions come from the panel's own zones. The rig's clock moves only with press() and
// wheel(), which keeps separate gestures apart, while a double click needs its second press at an
// unchanged time.
struct InspectorRig : testing::Test {
    test::EditorPage page;
    double time = 10.0;

    InspectorRig() {
        patch() = test::link_patch();
        patch().mod_order.count = -1;
    }
    Patch& patch() { return Access::patch(*page.editor); }
    RouteData& route(int i = 0) { return patch().routes.items[std::size_t(i)]; }
    // Returns the newest inspector. The editor's list holds pointers, so opening another does not
    // move this one, but the reference ends when the panel closes.
    LinkInspector& open(std::vector<int> targets) {
        EXPECT_TRUE(page.editor->open_link_inspector("P", std::move(targets), 100, 300));
        return *Access::inspectors(*page.editor).back();
    }
    LinkInspector& open_macro(int source) {
        page.editor->open_macro_inspector(source, 100, 300);
        EXPECT_FALSE(Access::inspectors(*page.editor).empty());
        return *Access::inspectors(*page.editor).back();
    }
    // Lane -1 asks for a zone of the panel itself, such as PIN or the macro mode button, rather
    // than one of a lane.
    static Point centre(LinkInspector const& in, int lane, Zone zone) {
        Rect const r = in.zone_rect(lane, zone);
        return {r.x + r.w / 2.0, r.y + r.h / 2.0};
    }
    // A press a second after the last one, so that it never pairs into a double click.
    void press(double x, double y, bool shift = false, bool ctrl = false,
               MouseButton button = MouseButton::primary) {
        time += 1.0;
        page.clock = time;
        page.press(x, y, button, shift, ctrl);
    }
    void click(Point p, MouseButton button = MouseButton::primary) {
        press(p.x, p.y, false, false, button);
        page.release(p.x, p.y, button);
    }
    // click() moves the clock on a second, so its press cannot pair with an earlier one. The
    // second press goes straight to the page at the same time and place, and so completes the
    // double click.
    void double_click(Point p) {
        click(p);
        page.press(p.x, p.y);
        page.release(p.x, p.y);
    }
    // The modifiers go with both the press and the move, and one single move covers the whole
    // distance.
    void drag(Point from, Point to, bool shift = false, bool ctrl = false) {
        press(from.x, from.y, shift, ctrl);
        page.drag(to.x, to.y, shift, ctrl);
        page.release(to.x, to.y);
    }
    void type(std::string const& text) {
        for (char c : text) page.editor->key(event(KeyKind::character, c));
    }
    static KeyEvent event(KeyKind code, int character = 0) {
        KeyEvent k;
        k.code = code;
        k.character = character;
        return k;
    }
    void key(KeyKind code) { page.editor->key(event(code)); }
    // The wheel takes its time as an argument instead of from the page's clock, so the shared time
    // is advanced here as well.
    void wheel(Point p, double delta, bool ctrl = false) {
        time += 1.0;
        page.editor->wheel(p.x, p.y, delta, false, ctrl, time);
    }
    // The MIN and MAX a lane shows with nothing running.
    static LinkInspector::View ends(LinkInspector const& in, int lane = 0) {
        float const idle[kModulators] = {};
        return in.view_of(in.visible[std::size_t(lane)], idle, false);
    }
    // Route units per track unit of lane 0.
    static double per_px(LinkInspector const& in) {
        // The axis spans the track less a margin of 10 at either side. A track 220 wide with an
        // axis from -1 to 1 gives 2 / 200 = 0.01 per unit.
        return (in.axes[0].hi - in.axes[0].lo) / (in.zone_rect(0, Zone::TRACK).w - 20.0);
    }
};

TEST_F(InspectorRig, CloseEndsAreGrabbedByTheHalfOfTheTrack) {
    int const target = test::delay_target(0);
    test::add_route(patch(), 1, target, 0.05f).offset = 0.2f;
    LinkInspector& in = open({target});
    double const pp = per_px(in);
    Rect const track = in.zone_rect(0, Zone::TRACK);
    struct Row {
        char const* name;
        double y;     // where on the track
        double min;   // in track units moved by the drag of 20
        double depth; // after the drag, in track units
    };
    // The press lands 5 units from both ends, so distance cannot decide and the half of the track
    // must. In the upper half MIN moves from 0 to 20 and passes MAX at 10, leaving a depth of -10.
    // In the lower half MAX goes from 10 to 30 and MIN stays.
    for (Row const& row : {Row{"upper half grabs MIN", track.y + track.h * 0.25, 20, -10},
                           Row{"lower half grabs MAX", track.y + track.h * 0.75, 0, 30}}) {
        SCOPED_TRACE(row.name);
        route() = RouteData{1, target, float(10 * pp), 0, 0.2f};
        in.refresh();
        double const xmin = in.track_x(0, 0.2);
        // pp was measured before the route was rewritten, so this makes sure that the refreshed
        // axis still has the same scale.
        ASSERT_NEAR(in.track_x(0, 0.2 + 10 * pp) - xmin, 10.0, 1e-3);
        double const x = xmin + 5.0;
        drag({x, row.y}, {x + 20.0, row.y});
        EXPECT_NEAR(route().offset, 0.2 + row.min * pp, 1e-5);
        EXPECT_NEAR(route().depth, row.depth * pp, 1e-5);
        EXPECT_FALSE(in.dragging());
    }
}

TEST_F(InspectorRig, TrackPressesBeyondAndBetweenTheEnds) {
    int const target = test::delay_target(0);
    test::add_route(patch(), 1, target, 0.1f).offset = 0.2f;
    LinkInspector& in = open({target});
    Rect const track = in.zone_rect(0, Zone::TRACK);
    double const cy = track.y + track.h / 2.0;
    // A copy, because refreshing the inspector may work out its axes again. The rows below check
    // that the lower bound is still the same.
    LinkInspector::Axis const axis = in.axes[0];
    // The inverse of track_x: track.x + 10 gives the axis's low bound, and 10 before the track's
    // right edge gives its high one.
    auto value_at = [&](double x) {
        return axis.lo + (axis.hi - axis.lo) * (x - track.x - 10.0) / (track.w - 20.0);
    };

    // Beyond both ends the nearer one jumps to the pointer.
    click({track.x + track.w - 15.0, cy});
    EXPECT_NEAR(ends(in).min, 0.2, 1e-6);
    EXPECT_NEAR(ends(in).max, value_at(track.x + track.w - 15.0), 1e-5);
    // MAX now sits near the right edge, so a press 5 units inside the low end of the axis is
    // nearer to MIN.
    click({track.x + 15.0, cy});
    EXPECT_NEAR(ends(in).min, value_at(track.x + 15.0), 1e-5);

    // Between them both move, held inside the axis and the limit.
    struct Row {
        char const* name;
        double dx;
        double min, max;
    };
    // The ends start at -0.4 and 0.4 and are held at 0, midway between them. Their distance of 0.8
    // must survive the bounds: pulled far to the right, MAX stops at the axis's end and MIN stops
    // 0.8 below it, instead of closing up.
    for (Row const& row :
         {Row{"right", 1000.0, axis.hi - 0.8, axis.hi}, Row{"left", -1000.0, axis.lo, axis.lo + 0.8},
          Row{"a little", 10.0, -0.4 + 10.0 * per_px(in), 0.4 + 10.0 * per_px(in)}}) {
        SCOPED_TRACE(row.name);
        route() = RouteData{1, target, 0.8f, 0, -0.4f};
        in.refresh();
        ASSERT_EQ(in.axes[0].lo, axis.lo);
        double const x = in.track_x(0, 0.0);
        drag({x, cy}, {x + row.dx, cy});
        EXPECT_NEAR(ends(in).min, row.min, 1e-5);
        EXPECT_NEAR(ends(in).max, row.max, 1e-5);
    }
}

TEST_F(InspectorRig, ASingleEndSnapsToNeutralUnlessShiftOrCtrl) {
    int const target = test::delay_target(0);
    test::add_route(patch(), 1, target, 0.3f).offset = 0.2f;
    LinkInspector& in = open({target});
    double const pp = per_px(in);
    Rect const track = in.zone_rect(0, Zone::TRACK);
    double const cy = track.y + track.h / 2.0;
    // The press is exactly on MIN at 0.2, and the move would bring it to 3 units above zero, close
    // enough to snap.
    double const dx = -0.2 / pp + 3.0; // lands 3 track units above neutral
    struct Row {
        char const* name;
        bool shift, ctrl;
        double min;
    };
    // With Shift only a tenth of the move counts: 0.2 - 0.02 + 0.3 * pp, or 0.18 + 0.3 * pp, which
    // is far from neutral and does not snap.
    for (Row const& row : {Row{"snaps", false, false, 0.0}, Row{"Ctrl keeps it", false, true, 3.0 * pp},
                           Row{"Shift moves a tenth", true, false, 0.2 + 0.1 * dx * pp}}) {
        SCOPED_TRACE(row.name);
        route() = RouteData{1, target, 0.3f, 0, 0.2f};
        in.refresh();
        double const x = in.track_x(0, 0.2);
        drag({x, cy}, {x + dx, cy}, row.shift, row.ctrl);
        EXPECT_NEAR(ends(in).min, row.min, 1e-5);
        EXPECT_NEAR(ends(in).max, 0.5, 1e-6) << "the other end stays";
    }
}

TEST_F(InspectorRig, ModeCyclesALevelRouteAndSwapExchangesTheEnds) {
    test::add_route(patch(), 1, test::level_target(), 0.5f).curve = 0.3f;
    LinkInspector& in = open({test::level_target()});
    struct Step {
        float depth;
        int bipolar;
    };
    // From a depth of 0.5 the clicks give -0.5, then 0.5 bipolar, then plain 0.5 again. The first
    // click also clears the curve of 0.3, and offset and range stay zero throughout.
    for (Step const step : {Step{-0.5f, 0}, Step{0.5f, 1}, Step{0.5f, 0}}) {
        click(centre(in, 0, Zone::SWAP));
        EXPECT_EQ(route().depth, step.depth);
        EXPECT_EQ(route().bipolar, step.bipolar);
        EXPECT_EQ(route().offset, 0.0f);
        EXPECT_EQ(route().curve, 0.0f);
        EXPECT_EQ(route().range, 0);
    }

    // The level route is removed so that route() means the new one. Off the level, the same zone
    // exchanges the ends: 0.2 to 0.8 becomes 0.8 to 0.2, stored as an offset of 0.8 with a depth
    // of -0.6.
    patch().routes.count = 0;
    int const target = test::delay_target(0);
    test::add_route(patch(), 1, target, 0.6f).offset = 0.2f;
    LinkInspector& other = open({target});
    click(centre(other, 0, Zone::SWAP));
    EXPECT_FLOAT_EQ(route().offset, 0.8f);
    EXPECT_FLOAT_EQ(route().depth, -0.6f);
}

TEST_F(InspectorRig, AnEndAdjustmentTurnsABipolarLevelRouteIntoRangeMode) {
    struct Row {
        char const* name;
        Zone zone;
        double dy; // upwards
        double min, max;
    };
    // A bipolar depth of 0.5 spans 0.75 to 1.25. Dragging up by 15 adds 15 / 150 = 0.1, so MIN
    // becomes 0.85. The long drags stop at the level's bounds of 0 and 1.5, and the end not
    // dragged keeps its value.
    for (Row const& row :
         {Row{"MIN up", Zone::MIN, 15.0, 0.85, 1.25}, Row{"MAX to the top", Zone::MAX, 1000.0, 0.75, 1.5},
          Row{"MIN to the bottom", Zone::MIN, -1000.0, 0.0, 1.25}}) {
        SCOPED_TRACE(row.name);
        patch().routes.count = 0;
        test::add_route(patch(), 1, test::level_target(), 0.5f).bipolar = 1;
        LinkInspector& in = open({test::level_target()});
        Point const p = centre(in, 0, row.zone);
        // Screen y grows downwards, so an upward drag subtracts dy.
        drag(p, {p.x, p.y - row.dy});
        EXPECT_EQ(route().range, 1);
        EXPECT_EQ(route().bipolar, 0);
        // In range mode the offset holds MIN itself, and the depth is the distance from there to
        // MAX.
        EXPECT_NEAR(route().offset, row.min, 1e-6);
        EXPECT_NEAR(double(route().offset) + double(route().depth), row.max, 1e-6);
    }
}

TEST_F(InspectorRig, TypedValuesInTheUnitShown) {
    int const gain = test::band_target(BandParam::Gain);
    test::add_route(patch(), 1, gain, 0.5f);
    LinkInspector& in = open({gain});
    Point const min_field = centre(in, 0, Zone::MIN);

    double_click(min_field);
    EXPECT_EQ(in.edit_lane, 0);
    EXPECT_EQ(in.edit_field, 0);
    // The entry opens empty instead of showing the current value, so typing replaces it.
    EXPECT_EQ(in.edit_text, "");
    EXPECT_TRUE(page.editor->wants_text());
    type("-.5");
    key(KeyKind::enter);
    EXPECT_EQ(in.edit_lane, -1);
    // The gain field is typed in a unit 24 times finer than the route's, so -0.5 is stored as
    // about -0.0208. MAX stays at 0.5, which means that the depth has to grow by the same amount.
    EXPECT_NEAR(ends(in).min, -0.5 / 24.0, 1e-6);
    EXPECT_NEAR(ends(in).max, 0.5, 1e-6);

    // A copy, not a reference, since it is compared with the route after later entries have been
    // committed or dropped.
    RouteData const before = route();
    double_click(min_field);
    type("+-");
    key(KeyKind::enter);
    EXPECT_EQ(route(), before) << "nothing converted";

    double_click(min_field);
    // Letters, the exponent sign and the comma are dropped one by one, and the digits around them
    // still count. Pasted text goes through the same filter and is appended, so 4x5.6e7 adds
    // 45.67.
    type("1a2e3E,");
    EXPECT_EQ(in.edit_text, "123");
    KeyEvent paste = event(KeyKind::paste);
    paste.text = "4x5.6e7";
    page.editor->key(paste);
    EXPECT_EQ(in.edit_text, "12345.67");
    // The text already has eight characters, so 8901 still fits and the last four digits are
    // ignored.
    type("89012345");
    EXPECT_EQ(in.edit_text, "12345.678901") << "twelve characters at most";
    key(KeyKind::backspace);
    EXPECT_EQ(in.edit_text, "12345.67890");
    // The key must be reported as handled by the editor as well as closing the entry.
    EXPECT_TRUE(page.editor->key(event(KeyKind::escape)));
    EXPECT_EQ(in.edit_lane, -1);
    EXPECT_EQ(route(), before) << "Escape drops the entry";
}

TEST_F(InspectorRig, AnOpenEntryIsKeptOnItsFieldAndCommittedByAnythingElse) {
    int const gain = test::band_target(BandParam::Gain);
    test::add_route(patch(), 1, gain, 0.5f);
    LinkInspector& in = open({gain});
    Point const min_field = centre(in, 0, Zone::MIN);
    Point const max_field = centre(in, 0, Zone::MAX);

    double_click(min_field);
    type("6");
    click(min_field);
    EXPECT_EQ(in.edit_lane, 0) << "a press on its own field keeps it";
    EXPECT_EQ(in.edit_text, "6");

    // One press does two things, in this order: it commits the typed 6 as 6 / 24 = 0.25, then it
    // grabs MAX. The drag of 15 that follows adds 0.4 to MAX and leaves the new MIN alone.
    press(max_field.x, max_field.y);
    EXPECT_EQ(in.edit_lane, -1);
    EXPECT_NEAR(ends(in).min, 0.25, 1e-6) << "MIN committed first";
    EXPECT_EQ(in.drag_zone, Zone::MAX);
    page.drag(max_field.x, max_field.y - 15.0);
    page.release(max_field.x, max_field.y - 15.0);
    EXPECT_NEAR(ends(in).max, 0.5 + 15.0 * 4.0 / 150.0, 1e-6) << "then MAX dragged at the EQ gain rate";

    double_click(min_field);
    type("-12");
    click(centre(in, 0, Zone::TRACK), MouseButton::secondary);
    EXPECT_EQ(in.edit_lane, -1);
    EXPECT_NEAR(ends(in).min, -0.5, 1e-6);
    EXPECT_EQ(in.drag_zone, Zone::NONE) << "a right press only commits";

    double_click(min_field);
    type("3");
    // The point is near the panel's left edge, away from the entry's own field, so the wheel
    // commits the 3 as 3 / 24 = 0.125.
    wheel({in.rect.x + 3.0, in.rect.y + 40.0}, 1.0);
    EXPECT_EQ(in.edit_lane, -1);
    EXPECT_NEAR(ends(in).min, 0.125, 1e-6) << "the wheel commits";
}

TEST_F(InspectorRig, MacroRowsSetDepthAndPosition) {
    patch().mod_is_macro[4] = 1;
    test::add_route(patch(), 4, test::delay_target(0), 0.5f);
    LinkInspector& in = open_macro(4);
    Rect const depth_row = in.zone_rect(0, Zone::MACRO_DEPTH);
    double const cy = depth_row.y + depth_row.h / 2.0;
    // Maps a fraction of the slider to an x inside the row: the slider starts 74 from the row's
    // left edge and is 130 shorter than the row.
    auto depth_x = [&](double t) { return depth_row.x + 74.0 + t * (depth_row.w - 130.0); };
    struct Row {
        double t;
        bool shift;
        float depth;
    };
    // The depth runs as -1 + 3 * t. At 0.675 that is 1.025, which snaps to 1 unless Shift is held,
    // and at 0.0133 it is about -0.96, which snaps to -1. Fractions outside 0 to 1 stop at -1 and
    // 2.
    for (Row const row : {Row{0.5, false, 0.5f}, Row{0.675, false, 1.0f}, Row{0.675, true, 1.025f},
                          Row{-0.25, false, -1.0f}, Row{0.0133, false, -1.0f}, Row{1.3, false, 2.0f}}) {
        SCOPED_TRACE(row.t);
        press(depth_x(row.t), cy, row.shift);
        page.release(depth_x(row.t), cy);
        EXPECT_NEAR(patch().macros[4].depth, row.depth, 1e-5);
    }
    // The first press alone would set the depth to -0.7, and the second one replaces that with 1.
    double_click({depth_x(0.1), cy});
    EXPECT_EQ(patch().macros[4].depth, 1.0f) << "a double click sets 1";

    page.tick(time);
    // Takes out the edits sent for the depth, so that the list collected below holds only those of
    // the position click.
    page.ring_edits();
    ASSERT_EQ(patch().macros[4].manual, 0);
    Rect const position_row = in.zone_rect(0, Zone::MACRO_POSITION);
    // Clicking the position of an automatic macro also switches it to manual. The position slider
    // is 114 shorter than its row, unlike the one for the depth.
    click({position_row.x + 74.0 + 0.25 * (position_row.w - 114.0), position_row.y + position_row.h / 2.0});
    EXPECT_EQ(patch().macros[4].manual, 1);
    EXPECT_NEAR(patch().macros[4].value, 0.25, 1e-6);
    page.tick(time);
    std::vector<int> subs;
    // Keeps only this macro's edits, in the order they were sent, so the comparison checks their
    // order as well as their number.
    for (Edit const& e : page.ring_edits())
        if (e.kind == kind_of(EditKind::Macro) && e.index == 4) subs.push_back(e.sub);
    EXPECT_EQ(subs, (std::vector<int>{int(MacroMember::Manual), int(MacroMember::Value)})) << "MANUAL first";

    click(centre(in, -1, Zone::MACRO_MODE));
    EXPECT_EQ(patch().macros[4].manual, 0) << "the mode button goes back to AUTO";
}

TEST_F(InspectorRig, WheelStepsValuesOrScrollsTheLanes) {
    int const gain = test::band_target(BandParam::Gain);
    int const delay = test::delay_target(0);
    for (int s = 0; s < 5; ++s) test::add_route(patch(), s, s == 0 ? gain : delay, 0.5f);
    LinkInspector& in = open({gain, delay});
    ASSERT_EQ(in.lanes.size(), 5u);

    struct Step {
        char const* name;
        int lane;
        Zone zone;
        double delta;
        bool ctrl;
        int scroll; // after the step
    };
    // Lanes are counted among the visible ones. With five lanes the scroll stops at 2, and over
    // buttons or the gap between lanes the wheel scrolls instead of changing a value.
    for (Step const& step :
         {Step{"down over DEL", 0, Zone::DEL, -1, false, 1},
          Step{"down over SWAP", 1, Zone::SWAP, -1, false, 2}, Step{"no further", 0, Zone::DEL, -1, false, 2},
          Step{"up between lanes", -1, Zone::BODY, 1, false, 1}}) {
        SCOPED_TRACE(step.name);
        Point p = centre(in, step.lane, step.zone);
        if (step.zone == Zone::BODY) p = {in.rect.x + 20.0, in.zone_rect(1, Zone::DEL).y - 5.0};
        wheel(p, step.delta, step.ctrl);
        EXPECT_EQ(in.scroll, step.scroll);
    }

    struct Nudge {
        char const* name;
        int lane;
        Zone zone;
        bool ctrl;
        double min_change, max_change;
    };
    // Brings the gain lane back to the first visible place, which the rows below count on.
    in.scroll = 0;
    in.refresh();
    // A step on the gain is 0.08, four times the 0.02 of a module parameter, and Ctrl makes either
    // one five times finer. Only the end under the pointer moves, and the lanes do not scroll.
    for (Nudge const& n : {Nudge{"MIN of an EQ gain", 0, Zone::MIN, false, 0.08, 0.0},
                           Nudge{"MIN with Ctrl", 0, Zone::MIN, true, 0.016, 0.0},
                           Nudge{"MAX of a module parameter", 1, Zone::MAX, false, 0.0, 0.02},
                           Nudge{"MAX with Ctrl", 1, Zone::MAX, true, 0.0, 0.004}}) {
        SCOPED_TRACE(n.name);
        LinkInspector::View const before = ends(in, n.lane);
        wheel(centre(in, n.lane, n.zone), 1.0, n.ctrl);
        EXPECT_NEAR(ends(in, n.lane).min - before.min, n.min_change, 1e-6);
        EXPECT_NEAR(ends(in, n.lane).max - before.max, n.max_change, 1e-6);
        EXPECT_EQ(in.scroll, 0);
    }
    double const curve = route(1).curve;
    // Two steps down at 0.05 each lower the curve by 0.1.
    wheel(centre(in, 1, Zone::SHAPE), -2.0);
    EXPECT_NEAR(route(1).curve, curve - 0.1, 1e-6) << "the curve of an additive lane";
}

TEST_F(InspectorRig, PressesOnTheFrame) {
    int const target = test::delay_target(0);
    test::add_route(patch(), 1, target, 0.5f);
    LinkInspector& in = open({target});
    click(centre(in, -1, Zone::PIN));
    EXPECT_TRUE(in.pinned);
    Rect const before = in.rect;
    press(in.rect.x + 100.0, in.rect.y + 10.0);
    EXPECT_TRUE(in.dragging()) << "the title bar moves the panel";
    page.drag(in.rect.x + 100.0 - 50.0, before.y + 10.0 + 30.0);
    // The release is far from the last move on purpose: the panel must stay where the drag put it,
    // not jump to the release point.
    page.release(0, 0);
    EXPECT_EQ(in.rect.x, before.x - 50.0);
    EXPECT_EQ(in.rect.y, before.y + 30.0);
    EXPECT_FALSE(in.dragging());
    click(centre(in, 0, Zone::DEL));
    EXPECT_EQ(patch().routes.count, 0);
    // Deleting the last route does not close the panel at once. The next tick does, although it is
    // pinned, and the reference in must not be used after that.
    page.tick(time + 1.0);
    EXPECT_TRUE(Access::inspectors(*page.editor).empty()) << "nothing left to show";
}

// With nothing live the histories freeze once the hold runs out, and so does the live signature.
TEST(InspectorHistory, SamplesWhileLiveAndForTheHoldAfterwards) {
    test::PageModel model;
    model.patch = test::link_patch();
    model.patch.mod_order.count = -1;
    test::add_route(model.patch, 2, test::delay_target(0), 0.5f);
    LinkInspector in(model, "P", {test::delay_target(0)}, -1, 100, 300, {1200, 800}, 0.0);
    auto signature = [&] {
        Hash h;
        in.live_hash(h);
        return h.value;
    };
    // The time is captured by reference, so successive calls carry on from where the last one
    // stopped.
    double now = 0.0;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) in.tick(now += 0.04); // a sample on every tick
    };
    frames(10);
    EXPECT_EQ(in.samples, 0) << "nothing live and no hold";
    // The opening has finished by now, so it cannot change the signature taken next.
    EXPECT_EQ(in.appear, 1.0);
    std::uint64_t const frozen = signature();
    frames(10);
    EXPECT_EQ(signature(), frozen);

    LiveState& live = model.make_live();
    live.key_held.store(1);
    live.modulator_values[2].store(0.5f);
    frames(4);
    EXPECT_EQ(in.samples, 4);
    // A live tick sets the hold back to its full length, so the count down starts from the last
    // live one.
    EXPECT_EQ(in.hold, LinkInspector::kHistory);
    EXPECT_EQ(in.history_keys[0], in.visible[0].key());
    // The fourth sample is in slot 3, and its value is the modulator's 0.5 times the depth of 0.5.
    EXPECT_FLOAT_EQ(in.histories[0][3], 0.25f) << "the lane's value now";
    EXPECT_TRUE(std::isnan(in.histories[1][3])) << "a slot without a lane";
    EXPECT_NE(signature(), frozen);

    live.key_held.store(0);
    // Runs past the end of the hold: kHistory more samples are taken, and the last 20 ticks add
    // none.
    frames(LinkInspector::kHistory + 20);
    EXPECT_EQ(in.samples, 4 + LinkInspector::kHistory);
    // Adding 95 in a ring of 96 steps back by one without going below zero, so this is the newest
    // sample. It is NaN because nothing was live when it was taken, which leaves a gap instead of
    // a value.
    EXPECT_TRUE(std::isnan(in.histories[0][std::size_t((in.history_pos + 95) % 96)]));
    std::uint64_t const held = signature();
    frames(10);
    EXPECT_EQ(in.samples, 4 + LinkInspector::kHistory);
    EXPECT_EQ(signature(), held);
}

} // namespace

namespace {

TEST(InspectorEdits, UnchangedRoutesAreNotSentAndEndsAreClamped) {
    test::PageModel model;
    model.patch = test::link_patch();
    model.patch.mod_order.count = -1;
    int const delay = test::delay_target(0);
    test::add_route(model.patch, 1, test::level_target(), 0.25f);
    test::add_route(model.patch, 2, delay, 0.5f).offset = 0.1f;
    LinkInspector in(model, "P", {test::level_target(), delay}, -1, 100, 300, {1200, 800}, 0.0);
    ASSERT_EQ(in.visible.size(), 2u);

    in.apply_route(model.patch.routes.items[1]);
    in.apply_ends(in.visible[0], 0.75, 1.0); // what the unipolar level route already gives
    // The route's offset of 0.1 and depth of 0.5 already give these ends, so nothing is sent.
    in.apply_ends(in.visible[1], 0.1, 0.6);
    EXPECT_TRUE(model.edits.empty());

    struct Row {
        char const* name;
        int lane;
        double a, b;
        float offset, depth;
        int range;
    };
    // The level's ends are held to 0 and 1.5, and setting them turns range mode on. The additive
    // ends are held to -4 and 4, which makes an offset of -4 with a depth of 8 and leaves range
    // mode off.
    for (Row const& row : {Row{"level ends within 0..1.5", 0, -1.0, 9.0, 0.0f, 1.5f, 1},
                           Row{"additive ends within the limit", 1, -9.0, 9.0, -4.0f, 8.0f, 0}}) {
        SCOPED_TRACE(row.name);
        in.apply_ends(in.visible[std::size_t(row.lane)], row.a, row.b);
        RouteData const& r = model.patch.routes.items[std::size_t(row.lane)];
        EXPECT_EQ(r.offset, row.offset);
        EXPECT_EQ(r.depth, row.depth);
        EXPECT_EQ(r.range, row.range);
        EXPECT_EQ(r.bipolar, 0);
        // Stops before last_edit() is called on an empty list.
        ASSERT_FALSE(model.edits.empty());
        EXPECT_EQ(model.last_edit().kind, kind_of(EditKind::Route));
    }
    std::size_t const sent = model.edits.size();
    // The comparison has to follow the clamping. Compared as given, -9 and 9 would differ from the
    // stored -4 and 4, and the same route would be sent again.
    in.apply_ends(in.visible[1], -9.0, 9.0);
    EXPECT_EQ(model.edits.size(), sent) << "the clamped ends are already there";
}

} // namespace
