// The envelope view on the signal page: which controls each style builds, what they read from the
// patch and the editor's choices, their three layouts, their menus and what choosing in them sends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/envelope.h"
#include "model/targets.h"
#include "pages/envelope_view.h"
#include "pages/point_editors/envelope_editor.h"
#include "tests/pages/expect_rect.h"
#include "tests/pages/signal_page.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::SignalPage;

using test::expect_rect;

// An empty modulator column, so the view the test puts on the page owns its ids.
struct ViewPage : SignalPage {
    ViewPage() { show(test::listing({})); }

    // Builds a view, lays it out and hands it to the page's root, which owns it from then on. Show
    // the patch first and place the view afterwards, as the tests here do. The title counts from
    // one, so envelope 4 is named ENV 5 while its id stays env.4.
    EnvelopeView& place(int envelope, EnvelopeView::Style style, double footer,
                        Rect at = {400, 200, 340, 176}) {
        auto view =
            std::make_unique<EnvelopeView>(e(), envelope, style, "ENV " + std::to_string(envelope + 1));
        // Taken before the move below, after which the unique_ptr is null and could not give the
        // reference to return.
        EnvelopeView& placed = *view;
        // The footer and the rectangle must be set before on_layout, since the children's places
        // follow from both and nothing lays the view out again here.
        placed.footer = footer;
        placed.rect = at;
        placed.on_layout();
        e().root()->children.push_back(std::move(view));
        return placed;
    }
};

// The link button needs a standalone view of an envelope, while playback needs only a standalone
// view. The other five controls are there in all four cases.
TEST(EnvelopeView, EachStyleBuildsItsControls) {
    struct Case {
        char const* name;
        bool macro;
        EnvelopeView::Style style;
        bool link, playback;
    };
    Case const cases[] = {
        {"a standalone envelope", false, EnvelopeView::Style::standalone, true, true},
        {"a standalone macro", true, EnvelopeView::Style::standalone, false, true},
        {"an embedded envelope", false, EnvelopeView::Style::embedded, false, false},
        {"an embedded macro", true, EnvelopeView::Style::embedded, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPage page;
        Patch patch = test::listing({});
        // The macro flag has to be in the shown patch before the view is placed, because it
        // decides whether a link button is made at all.
        patch.mod_is_macro[4] = c.macro ? 1 : 0;
        page.show(patch);
        EnvelopeView& view = page.place(4, c.style, 52);
        EXPECT_EQ(view.id, "env.4");
        for (char const* suffix : {".graph", ".on", ".snap", ".beats", ".meter"})
            EXPECT_NE(page.find(std::string("env.4") + suffix), nullptr) << suffix;
        EXPECT_EQ(page.find("env.4.link") != nullptr, c.link);
        EXPECT_EQ(page.find("env.4.playback") != nullptr, c.playback);
        // The view's own pointers agree with the tree: they are null where the control was not
        // built, so code that uses link or playback has to check them first.
        EXPECT_EQ(view.link != nullptr, c.link);
        EXPECT_EQ(view.playback != nullptr, c.playback);
        EXPECT_NE(dynamic_cast<EnvelopeEditor*>(page.find("env.4.graph")), nullptr);
    }
}

// The layouts are a standalone view with a footer, a standalone view without one and an embedded
// view. All get the same rectangle, so the differences come from the style and the footer alone,
// and different envelopes keep their ids apart.
TEST(EnvelopeView, TheThreeLayouts) {
    ViewPage page;
    Rect const r{400, 200, 340, 176};
    double const x = r.x, y = r.y, w = r.w, h = r.h;

    EnvelopeView& footer = page.place(4, EnvelopeView::Style::standalone, 52, r);
    // The top of the bottom row, 26 above the lower edge: 200 + 176 - 26 = 350. The playback
    // button sits 24 above that, at 326.
    double const b = y + h - 26;
    // The graph leaves 32 above it and 12 below it, and then the footer: 176 - 44 - 52 = 80 high,
    // from 232 to 312.
    expect_rect(footer.graph->rect, {x + 12, y + 32, w - 24, h - 44 - 52}, "graph above the footer");
    expect_rect(footer.on->rect, {x + w - 52, y + 6, 40, 20}, "on");
    expect_rect(footer.link->rect, {x + w - 118, y + 6, 60, 20}, "link");
    expect_rect(footer.playback->rect, {x + w - 55, b - 24, 46, 20}, "playback");
    expect_rect(footer.length->rect, {x + 42, b, 38, 20}, "length in the bottom row");
    // The sums follow the row from left to right, each control starting after the width of the one
    // before plus a gap. The length ends at 80, snap runs from 111 to 163 and the meter starts at
    // 193, all from the view's left edge.
    expect_rect(footer.snap->rect, {x + 42 + 38 + 31, b, 52, 20}, "snap");
    expect_rect(footer.meter->rect, {x + 42 + 38 + 31 + 52 + 30, b, 48, 20}, "meter");
    EXPECT_TRUE(footer.playback->visible);

    EnvelopeView& top = page.place(5, EnvelopeView::Style::standalone, 0, r);
    expect_rect(top.graph->rect, {x + 12, y + 32, w - 24, h - 44}, "graph without a footer");
    // Without a footer the row moves to the top and is measured from the right edge. At a width of
    // 340 the length covers 64 to 102, snap 108 to 160 and the meter 166 to 214, which ends before
    // the link button at 222.
    expect_rect(top.length->rect, {x + w - 276, y + 6, 38, 20}, "length in the top row");
    expect_rect(top.snap->rect, {x + w - 232, y + 6, 52, 20}, "snap in the top row");
    expect_rect(top.meter->rect, {x + w - 174, y + 6, 48, 20}, "meter in the top row");
    ASSERT_NE(top.playback, nullptr);
    EXPECT_FALSE(top.playback->visible) << "built but hidden without a footer";

    EnvelopeView& embedded = page.place(6, EnvelopeView::Style::embedded, 0, r);
    // The embedded row has another order: length 136 to 174, meter 180 to 228, snap 234 to 286 and
    // the switch from 288. A change to the standalone offsets therefore can't simply be copied
    // here.
    expect_rect(embedded.on->rect, {x + w - 52, y + 6, 40, 20}, "embedded on");
    expect_rect(embedded.meter->rect, {x + w - 160, y + 6, 48, 20}, "embedded meter");
    expect_rect(embedded.snap->rect, {x + w - 106, y + 6, 52, 20}, "embedded snap");
    expect_rect(embedded.length->rect, {x + w - 204, y + 6, 38, 20}, "embedded length");

    StaticScene standalone_scene;
    footer.scene(standalone_scene);
    ASSERT_EQ(standalone_scene.cards.size(), 1u);
    ASSERT_EQ(standalone_scene.wells.size(), 1u);
    // The well surrounds the graph by 6 on every side: it starts at x + 6 and y + 26 where the
    // graph starts at x + 12 and y + 32, and its height is 12 more than the graph's.
    expect_rect(standalone_scene.wells[0], {x + 6, y + 26, w - 12, h - 32 - 52}, "the graph's well");
    StaticScene embedded_scene;
    embedded.scene(embedded_scene);
    // An embedded view adds no card of its own, only one well that fills its whole rectangle.
    EXPECT_TRUE(embedded_scene.cards.empty());
    ASSERT_EQ(embedded_scene.wells.size(), 1u);
    expect_rect(embedded_scene.wells[0], r, "the whole view as a well");
}

// The edit carries the whole shape and not just the flag, so the switch must start from what the
// patch holds or it would overwrite the points.
TEST(EnvelopeView, TheOnSwitchSendsTheStoredShapeWithItsFlagInverted) {
    ViewPage page;
    Patch patch = test::listing({3});
    patch.envelopes[3].on = 1;
    // A third point and uneven values make the shape distinct, so the comparison below fails if
    // the switch sends a default shape or drops a point.
    patch.envelopes[3].count = 3;
    patch.envelopes[3].points[1] = {0.4f, 0.8f, 0.25f, 0};
    patch.envelopes[3].points[2] = {1.0f, 0.0f, 0.0f, 1};
    page.show(patch);
    // Takes whatever has been sent so far, so that the single edit expected below is the click's.
    page.edits();
    EXPECT_EQ(page.label("env.3.on"), "ON");
    EXPECT_TRUE(page.widget<Button>("env.3.on").toggle());

    // Read before the click, since the click changes the patch as well as sending the edit.
    EnvShape expected = read_env(page.patch(), 3);
    expected.on = 0;
    page.click("env.3.on");
    std::vector<Edit> const sent = page.edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, kind_of(EditKind::EnvelopeShape));
    EXPECT_EQ(sent[0].index, 3);
    EXPECT_EQ(sent[0].shape, expected);
    // The editor's own patch changes along with the edit, and the label and the toggle state
    // follow from it without a new show.
    EXPECT_EQ(page.patch().envelopes[3].on, 0);
    EXPECT_EQ(page.label("env.3.on"), "OFF");
    EXPECT_FALSE(page.widget<Button>("env.3.on").toggle());
}

TEST(EnvelopeView, ALegacyEnvelopeReadsAdsrNeverLooksOnAndSendsNothing) {
    ViewPage page;
    Patch patch = test::listing({});
    // The mode is set on oscillator 1 and it is envelope 1 that turns legacy: the two are paired
    // by index.
    patch.oscillators[1].adsr_mode = 1;
    // The stored flag is on, so a switch that read only the flag would light up. It must show ADSR
    // unlit, and the click must leave the flag at 1.
    patch.envelopes[1].on = 1;
    page.show(patch);
    page.place(1, EnvelopeView::Style::embedded, 0);
    page.edits();
    EXPECT_EQ(page.label("env.1.on"), "ADSR");
    EXPECT_FALSE(page.widget<Button>("env.1.on").toggle());
    page.click("env.1.on");
    EXPECT_TRUE(page.edits().empty());
    EXPECT_EQ(page.patch().envelopes[1].on, 1);
}

TEST(EnvelopeView, TheLengthReadsInBeatsAndItsMenuSendsWholeBeats) {
    struct Case {
        float stored;
        char const* label;
        std::vector<std::string> marked;
    };
    Case const cases[] = {
        {2.0f, "2 BT", {"2 BEATS"}},
        {2.5f, "2.5 BT", {}},
        {1.0f, "1 BT", {"1 BEAT"}},
        {4.0f, "4 BT", {"4 BEATS"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        ViewPage page;
        Patch patch = test::listing({5});
        patch.envelopes[5].length = c.stored;
        page.show(patch);
        page.edits();
        EXPECT_EQ(page.label("env.5.beats"), c.label);
        // Read before the menu opens, to check that the menu hangs 4 below the button's lower edge
        // and starts at its left.
        Rect const button = page.rect("env.5.beats");
        page.press("env.5.beats");
        ASSERT_NE(page.menu(), nullptr);
        EXPECT_EQ(page.menu()->title, "LENGTH");
        EXPECT_DOUBLE_EQ(page.menu()->anchor.x, button.x);
        EXPECT_DOUBLE_EQ(page.menu()->anchor.y, button.y + button.h + 4);
        EXPECT_EQ(page.menu_labels(), (std::vector<std::string>{"1 BEAT", "2 BEATS", "3 BEATS", "4 BEATS"}));
        EXPECT_EQ(page.marked(), c.marked);
        // No case stores 3 beats, so the choice is a real change each time and must send one edit
        // with the length in beats, not an index into the menu.
        page.choose("3 BEATS");
        std::vector<Edit> const sent = page.edits();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, kind_of(EditKind::EnvelopeLength));
        EXPECT_EQ(sent[0].index, 5);
        EXPECT_EQ(sent[0].value, 3.0f);
        EXPECT_EQ(page.label("env.5.beats"), "3 BT");
    }
}

// Modes 1 to 3 are shown as stored, even against the loop flag: mode 1 with the flag set is still
// ONCE. Any other number, such as 0, 7 or -2, falls back to the flag, which gives LOOP when set
// and ONCE when clear. BEAT can only come from a stored 2.
TEST(EnvelopeView, PlaybackShowsTheStoredModeOrWhatTheLoopFlagImplies) {
    struct Case {
        int mode;
        std::uint8_t loop;
        char const* label;
        char const* marked;
    };
    Case const cases[] = {
        {1, 1, "ONCE", "One shot"},  {2, 0, "BEAT", "Retrigger every beat"},
        {3, 0, "LOOP", "Loop"},      {0, 1, "LOOP", "Loop"},
        {0, 0, "ONCE", "One shot"},  {7, 1, "LOOP", "Loop"},
        {-2, 0, "ONCE", "One shot"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " loop " + std::to_string(c.loop));
        SignalPage page;
        Patch patch = test::listing({4});
        patch.mod_mode[4] = c.mode;
        patch.envelopes[4].loop = c.loop;
        page.show(patch);
        page.edits();
        EXPECT_EQ(page.label("env.4.playback"), c.label);
        page.press("env.4.playback");
        ASSERT_NE(page.menu(), nullptr);
        EXPECT_EQ(page.menu()->title, "PLAYBACK");
        EXPECT_EQ(page.menu_labels(), (std::vector<std::string>{"One shot", "Retrigger every beat", "Loop"}));
        EXPECT_EQ(page.marked(), (std::vector<std::string>{c.marked}));
    }
    SignalPage page;
    page.show(test::listing({4}));
    page.edits();
    char const* const items[] = {"One shot", "Retrigger every beat", "Loop"};
    char const* const labels[] = {"ONCE", "BEAT", "LOOP"};
    // The edit's sub carries the mode itself, which counts from 1, while the arrays count from 0.
    // Choosing the second item sends 2 and must then read BEAT.
    for (int sub = 1; sub <= 3; ++sub) {
        page.press("env.4.playback");
        page.choose(items[sub - 1]);
        std::vector<Edit> const sent = page.edits();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, kind_of(EditKind::ModulatorMode));
        EXPECT_EQ(sent[0].index, 4);
        EXPECT_EQ(sent[0].sub, sub);
        page.e().tick(page.time + 0.5); // the page is rebuilt and the menu gone
        EXPECT_EQ(page.label("env.4.playback"), labels[sub - 1]);
    }
}

// Snap and meter are the editor's choices, kept under a name for each envelope. They are no part
// of the patch, so nothing is sent when they change.
TEST(EnvelopeView, SnapAndMeterOnlySetTheEnvelopesChoices) {
    SignalPage page;
    page.show(test::listing({6}));
    page.edits();
    // Compared with the patch at the very end, after every choice has been made.
    Patch const before = page.patch();
    EXPECT_EQ(page.label("env.6.snap"), "LINE");
    page.press("env.6.snap");
    EXPECT_EQ(page.menu()->title, "SNAP");
    EXPECT_EQ(page.menu_labels(), (std::vector<std::string>{"LINE", "OFF"}));
    EXPECT_EQ(page.marked(), (std::vector<std::string>{"LINE"}));
    page.choose("OFF");
    // LINE is stored as 0 and OFF as 1, so a choice that was never set reads as LINE.
    EXPECT_EQ(page.e().choice("snap.env6"), 1);
    EXPECT_EQ(page.label("env.6.snap"), "OFF");
    page.press("env.6.snap");
    EXPECT_EQ(page.marked(), (std::vector<std::string>{"OFF"}));
    page.choose("LINE");
    EXPECT_EQ(page.e().choice("snap.env6"), 0);

    // Unset and 3 both mean 4/4; only 2 is 3/4.
    struct Case {
        int choice;
        char const* label;
    };
    for (Case const c : {Case{0, "4/4"}, Case{3, "4/4"}, Case{2, "3/4"}, Case{1, "4/4"}}) {
        SCOPED_TRACE(c.choice);
        // choice returns a reference, so the test can store values that the menu itself does not
        // write, such as 0 and 1.
        page.e().choice("meter.env6") = c.choice;
        EXPECT_EQ(page.label("env.6.meter"), c.label);
        page.press("env.6.meter");
        EXPECT_EQ(page.menu()->title, "TIME SIGNATURE");
        EXPECT_EQ(page.menu_labels(), (std::vector<std::string>{"3/4", "4/4"}));
        EXPECT_EQ(page.marked(), (std::vector<std::string>{c.label}));
        // Choosing closes this round's use of the menu. It also stores 3, which the next round
        // overwrites before it reads the label.
        page.choose("4/4");
    }
    page.press("env.6.meter");
    page.choose("3/4");
    // The stored number is the count of beats in the bar: 3/4 is not 3 but 2, and 4/4 is 3.
    EXPECT_EQ(page.e().choice("meter.env6"), 2);
    page.press("env.6.meter");
    page.choose("4/4");
    EXPECT_EQ(page.e().choice("meter.env6"), 3);
    EXPECT_EQ(page.e().choice("snap.env5"), 0) << "another envelope's choice";
    EXPECT_TRUE(page.edits().empty());
    EXPECT_EQ(page.patch(), before);
}

TEST(EnvelopeView, LinksAreCountedUpToFourAndLinkModeTogglesForTheEnvelope) {
    SignalPage page;
    Patch patch = test::listing({0, 3});
    patch.oscillators[0].kind = OscKind::Sub; // something to link to
    patch.osc_order.count = 1;
    // Appends to the patch's fixed array and raises its count in the same step, so the routes must
    // all be added before the patch is shown.
    auto route = [&](int source, int target) {
        patch.routes.items[patch.routes.count++] = RouteData{source, target, 0.5f, 0, 0.0f, 0.0f, 0};
    };
    // Five routes leave envelope 3 for different parameters of oscillator 0, yet its button
    // reports 4, as the count stops there.
    for (int p = 0; p < 5; ++p) route(3, osc_target(0, p));
    route(0, osc_target(0, 1));
    route(3, 0); // no target: not a link
    page.show(patch);
    auto& three = page.widget<EnvelopeLinkButton>("env.3.link");
    auto& zero = page.widget<EnvelopeLinkButton>("env.0.link");
    EXPECT_EQ(three.links(), 4);
    EXPECT_EQ(zero.links(), 1);
    Hash a, b;
    three.hash(a);
    zero.hash(b);
    EXPECT_NE(a.value, b.value) << "the count is hashed";

    EXPECT_TRUE(three.usable_while_linking());
    page.click("env.3.link");
    // Link mode holds the envelope's index, and each button compares it with its own: only the
    // button that was clicked turns on.
    EXPECT_EQ(page.e().linking(), 3);
    EXPECT_EQ(three.state(), ButtonState::on);
    EXPECT_NE(zero.state(), ButtonState::on);
}

// The line says LINKED only if a route to the oscillator's level is among the envelope's first
// four. In the last case the route exists but comes fifth, and the line says NOT LINKED.
TEST(EnvelopeView, TheEmbeddedStatusLineLooksAtTheFirstFourLinksForTheOscillatorLevel) {
    struct Case {
        char const* name;
        int level_route_at; // position of the level route among envelope 1's routes, -1 none
        bool linked;
    };
    Case const cases[] = {
        {"no level route", -1, false}, {"first", 0, true}, {"fourth", 3, true}, {"fifth", 4, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch = test::listing({});
        patch.oscillators[1].kind = OscKind::Sub;
        // The count comes first and then the oscillators in order. With two of the same kind on
        // the page the name needs its number, hence SUB 2 in the expected line.
        patch.osc_order = {2, {0, 1}};
        patch.oscillators[0].kind = OscKind::Sub;
        // There are five routes in each case, so only the position of the level route changes from
        // one case to the next.
        for (int i = 0; i < 5; ++i) {
            int const target = i == c.level_route_at ? osc_target(1, OscParam::Level) : osc_target(1, i + 1);
            patch.routes.items[patch.routes.count++] = RouteData{1, target, 0.5f, 0, 0.0f, 0.0f, 0};
        }
        SignalPage page;
        page.show(patch);
        // Built on the stack and painted directly, so it never joins the page's tree; it only
        // reads the patch through the page's editor.
        EnvelopeView view(page.e(), 1, EnvelopeView::Style::embedded, "AMP ENV");
        view.rect = {0, 0, 480, 140}; // wide enough for the whole line
        view.on_layout();
        // A renderer that keeps the text and drops the rest. cached does not run the function it
        // is given, so text drawn inside one would not be recorded.
        struct Texts : Renderer {
            std::vector<std::string> lines;
            double scale() const override { return 1.0; }
            void clear(Color const&) override {}
            void push_clip(Rect const*, std::size_t) override {}
            void pop_clip() override {}
            void begin_fade(Rect const&, double) override {}
            void end_fade() override {}
            void backdrop(Image const&) override {}
            void cached(int, Rect const&, std::uint64_t, std::function<void(Renderer&)> const&) override {}
            void image(Image const&, double, double, double) override {}
            void image_clipped(Image const&, double, double, Rect const&) override {}
            void image_wedge(Image const&, double, double, double, double, double, double, double) override {}
            void image_rotated(Image const&, double, double, double) override {}
            void image_scaled(Image const&, Rect const&, double) override {}
            void fill(Rect const&, double, Color const&) override {}
            void stroke(Rect const&, double, Color const&, double) override {}
            void polyline(Point const*, std::size_t, Color const&, double) override {}
            void area(Point const*, std::size_t, double, Color const&, Color const&) override {}
            void circle(double, double, double, Color const&) override {}
            void arc(double, double, double, double, double, Color const&, double) override {}
            void text(double, double, char const* utf8, TextStyle const&) override {
                lines.emplace_back(utf8);
            }
            void blur_region(Rect const&, double, double, std::uint64_t) override {}
        } texts;
        Skin skin;
        Painter painter(texts, skin, false);
        view.paint(painter);
        // The title, the link state and the target must go out as a single piece of text, which is
        // why one comparison covers the whole line.
        ASSERT_EQ(texts.lines.size(), 1u);
        EXPECT_EQ(texts.lines[0],
                  std::string("AMP ENV") + (c.linked ? "   LINKED > " : "   NOT LINKED > ") + "SUB 2 LEVEL");
    }
}

// In a narrow oscillator panel the status line shares the top row with the length, grid and snap
// buttons: it gives up its tail, then its title, and never runs under the length button.
TEST(EnvelopeView, TheEmbeddedStatusLineEndsBeforeTheButtons) {
    struct Case {
        double width;
        const char* line;
    };
    Case const cases[] = {
        {480, "ENV 1   NOT LINKED > SUB LEVEL"}, // an oscillator page wider than 1200
        {353, "ENV 1   NOT LINKED"},             // three panels across 1200
        {320, "NOT LINKED"},                     // three across the narrowest window, 1100
        {261, "ENV 1"},                          // four panels across 1200
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.width);
        Patch patch = test::listing({});
        patch.oscillators[0].kind = OscKind::Sub;
        // With a single oscillator the name carries no number: the line ends in SUB LEVEL, not SUB
        // 1 LEVEL.
        patch.osc_order = {1, {0}};
        SignalPage page;
        page.show(patch);
        EnvelopeView view(page.e(), 0, EnvelopeView::Style::embedded, "ENV 1");
        // The length button starts at the width - 204 inside the view. From x = 20, a width of 480
        // lets the line run up to 20 + 276 - 8 = 288, while 261 leaves it only 69.
        view.rect = {20, 300, c.width, 200};
        view.on_layout();
        test::RecordingRenderer out;
        Skin skin;
        Painter painter(out, skin, false);
        view.paint(painter);
        std::vector<test::RecordingRenderer::Call> texts;
        // The recorder keeps every drawing call, so the text has to be picked out before it is
        // counted.
        for (auto const& call : out.calls)
            if (call.op == "text") texts.push_back(call);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.line);
        // The width depends on the style, so these values have to match the ones the view draws
        // its line with, or the check below measures another text.
        TextStyle style;
        style.size = 9.5;
        style.weight = 1;
        EXPECT_LE(texts[0].rect.x + out.text_width(texts[0].text.c_str(), style), view.length->rect.x - 8.0);
    }
}

} // namespace
