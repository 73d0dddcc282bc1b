// What the link inspector draws, read from a recording renderer: the fade-in, the title, the lane
// headings, the ends on the track, the value fields and the shape slider, the COMBINED notes and
// the footer; and a picture sheet (png/link-inspector-dark.png, png/link-inspector-light.png in
// the build folder) of a three-lane parameter inspector with COMBINED, a macro inspector and an
// open entry, with pixel probes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/band_types.h"
#include "pages/linking/link_inspector.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/linking/link_patch.h"
#include "tests/pages/page_model.h"
#include "tests/pages/page_picture.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::add_route;
using Call = test::RecordingRenderer::Call;
using Zone = LinkInspector::Zone;

// Shared set-up for the paint tests: a patch-backed page model, a flat skin and helpers that turn
// one paint into a searchable list of calls. The theme is a reference into the skin, so the skin
// has to be declared first; members are initialised in declaration order.
struct PaintRig : testing::Test {
    test::PageModel model;
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, {1200, 800});
    Theme const& theme = skin->theme;

    PaintRig() {
        model.size = {1200, 800};
        model.patch = test::link_patch();
        // A count of -1 lets an inspector open for a macro that is not in the order list. With a
        // count of 0 such an inspector closes itself, and the empty-macro test below would fail.
        model.patch.mod_order.count = -1;
    }
    // Builds an inspector for a parameter (title "P", the given targets) or, when a source is
    // given, for that modulator with an empty title. Routes and macro flags must be in the patch
    // beforehand, because the constructor already decides whether there is anything to show.
    std::unique_ptr<LinkInspector> open(std::vector<int> targets, int source = -1) {
        auto in = std::make_unique<LinkInspector>(model, source < 0 ? "P" : "", std::move(targets), source,
                                                  100, 300, model.size, 0.0);
        // Ticks take absolute times, counted from the 0.0 given to the constructor. If 0.02 s
        // brings the fade-in to 1/6, as the next test notes, full opening takes about 0.12 s, so
        // the tick at 0.1 may fall short and the one at 0.2 completes it.
        in->tick(0.1);
        in->tick(0.2); // fully open
        return in;
    }
    // Paints into a fresh recorder and returns its calls by value, in drawing order, so two paints
    // of the same inspector can be compared without mixing their calls.
    std::vector<Call> paint(LinkInspector& in) {
        test::RecordingRenderer out;
        Painter const painter(out, *skin, theme, true);
        in.paint(painter);
        return out.calls;
    }
    static std::vector<std::string> texts(std::vector<Call> const& calls) {
        std::vector<std::string> out;
        for (Call const& c : calls)
            if (c.op == "text") out.push_back(c.text);
        return out;
    }
    static bool has(std::vector<Call> const& calls, std::string const& text) {
        std::vector<std::string> const all = texts(calls);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // The result points into the caller's vector, so that vector must outlive it; a temporary from
    // paint() would leave it dangling. With repeated texts the first one wins, and null means that
    // the text was not drawn.
    static Call const* text_call(std::vector<Call> const& calls, std::string const& text) {
        for (Call const& c : calls)
            if (c.op == "text" && c.text == text) return &c;
        return nullptr;
    }
};

TEST_F(PaintRig, BelowHalfOpenOnlyTheShadowBodyAndBorder) {
    add_route(model.patch, 1, test::delay_target(0));
    // Built by hand instead of with open(), which would tick past the half-way point that this
    // test is about.
    auto in = std::make_unique<LinkInspector>(model, "P", std::vector<int>{test::delay_target(0)}, -1, 100,
                                              300, model.size, 0.0);
    in->tick(0.02); // appear 1/6, eased below one half
    std::vector<Call> const calls = paint(*in);
    ASSERT_GE(calls.size(), 2u);
    // The last two calls are the body and its border, so the loop stops before them. Writing i + 2
    // < n rather than i < n - 2 also avoids unsigned wrap-around, and the assertion above makes n
    // - 2 and n - 1 valid indices.
    std::size_t const n = calls.size();
    for (std::size_t i = 0; i + 2 < n; ++i) {
        // Calls other than fills may sit between the shadow parts and are passed over. The fills
        // themselves must be black and very faint, which is how a shadow part is told from panel
        // content drawn too early.
        if (calls[i].op != "fill") continue;
        EXPECT_EQ(calls[i].color.r, 0.0) << i;
        EXPECT_LT(calls[i].color.a, 0.05) << "a shadow rect";
    }
    EXPECT_EQ(calls[n - 2].op, "fill") << "the body";
    EXPECT_EQ(calls[n - 2].rect.x, in->rect.x);
    EXPECT_EQ(calls[n - 2].color.a, 1.0);
    EXPECT_EQ(calls[n - 1].op, "stroke") << "the border";

    // At 0.12 s the fade-in is past one half, so the contents join the shadow, body and border and
    // the number of calls must rise.
    in->tick(0.1);
    EXPECT_GT(paint(*in).size(), calls.size());
}

// The shadow is drawn in parts; around the panel the picture must be that of the ten whole rects.
TEST_F(PaintRig, TheShadowIsThatOfTenNestedRects) {
    add_route(model.patch, 1, test::delay_target(0));
    auto in = open({test::delay_target(0)});
    ASSERT_EQ(in->appear, 1.0);
    // The second pass puts the panel 0.37 px lower, so its horizontal edges fall between pixel
    // rows. Shadow parts that meet at such an edge could leave a seam or a double-dark row that
    // whole-pixel positions would hide.
    for (double dy : {0.0, 0.37}) {
        SCOPED_TRACE(dy);
        in->rect.y += dy;
        Rect const r = in->rect;
        Size const size{600, 700};
        test::Picture drawn{size};
        test::Picture expected{size};
        Color const white{1, 1, 1, 1};
        {
            CairoRenderer out(drawn.surface, 1.0);
            out.clear(white);
            in->paint(Painter(out, *skin, theme, true));
        }
        {
            CairoRenderer out(expected.surface, 1.0);
            out.clear(white);
            // The reference shadow: rect k reaches k px beyond the panel on each side, is moved
            // down by 3 px and has black at 0.035. Where all ten overlap, white falls to 0.965^10,
            // about 0.70; where the outermost one lies alone it falls to 0.965.
            for (int k = 10; k >= 1; --k)
                out.fill({r.x - k, r.y - k + 3.0, r.w + 2.0 * k, r.h + 2.0 * k}, k + 14.0, {0, 0, 0, 0.035});
        }
        // Cairo may hold back drawing, so both surfaces are flushed before their pixels are read.
        cairo_surface_flush(drawn.surface);
        cairo_surface_flush(expected.surface);
        // The panel and a 2 px margin are left out, since the body and border cover the shadow
        // there and the reference has neither. What remains is compared at pixel centres.
        Rect const panel{r.x - 2.0, r.y - 2.0, r.w + 4.0, r.h + 4.0};
        double worst = 0.0;
        for (int py = 0; py < int(size.height); ++py)
            for (int px = 0; px < int(size.width); ++px)
                if (!panel.contains(px + 0.5, py + 0.5))
                    worst = std::max(worst, test::distance(drawn.at(px, py), expected.at(px, py)));
        // The two pictures blend a different number of layers, so rounding to 8-bit channels may
        // differ a little; three steps of 1/255 are allowed for it.
        EXPECT_LE(worst, 3.0 / 255.0);
    }
}

TEST_F(PaintRig, TitleCountsTheLinksAndHeadingsNameTheSourceAndTarget) {
    model.patch.oscillators[1].kind = OscKind::Wavetable;
    int const position = osc_target(1, OscParam::WtPosition);
    // Sources count from 0 while headings count from 1, so source 2 is expected as "ENV 3" in the
    // colour theme.env(2).
    add_route(model.patch, 2, position);
    auto one = open({position});
    EXPECT_TRUE(has(paint(*one), "P  \u00b7  1 link"));
    std::vector<Call> const calls = paint(*one);
    Call const* name = text_call(calls, "ENV 3");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->color.r, theme.env(2).r);
    EXPECT_EQ(name->color.g, theme.env(2).g);
    EXPECT_TRUE(has(calls, ">  POSITION"));

    // The second route is added after the first inspector was built, and a new inspector is opened
    // to count it. This checks the plural "links" against the singular "1 link" above.
    add_route(model.patch, 5, position);
    auto two = open({position});
    EXPECT_TRUE(has(paint(*two), "P  \u00b7  2 links"));
}

TEST_F(PaintRig, CloseEndsSitAboveAndBelowTheLineAndOnlyFarOnesGetTheChevron) {
    int const target = test::delay_target(0);
    add_route(model.patch, 1, target, 0.05f).offset = 0.2f;
    auto in = open({target});
    Rect const track = in->zone_rect(0, Zone::TRACK);
    double const cy = track.y + track.h / 2.0;
    // Axis units per pixel. The track keeps 10 px free at each end, hence the 20. Multiplying a
    // distance in pixels by this gives the depth that sets the two ends that far apart, whatever
    // the track's width is.
    double const pp = (in->axes[0].hi - in->axes[0].lo) / (track.w - 20.0);
    struct Row {
        double apart;
        double min_y, min_radius, max_y, max_radius;
        bool chevron;
    };
    // Ends 10 px apart are split 4 px above and below the centre line and drawn smaller. At 13 px
    // both sit on the line at full size but still have no chevron, and at 15 px the chevron
    // appears, so the rows lie on both sides of each switch.
    for (Row const& row : {Row{10, cy - 4, 5.0, cy + 4, 4.0, false}, Row{13, cy, 6.5, cy, 5.5, false},
                           Row{15, cy, 6.5, cy, 5.5, true}}) {
        SCOPED_TRACE(row.apart);
        // The offset of 0.2 is the MIN end and offset plus depth is the MAX end. Changing the
        // depth leaves pp valid as long as the refresh keeps the axis, which does not shrink for a
        // lane that stays in its slot.
        model.patch.routes.items[0].depth = float(row.apart * pp);
        in->refresh();
        double const xmin = in->track_x(0, 0.2);
        std::vector<Call> const calls = paint(*in);
        // A recorded circle carries its bounding box in rect and its radius in value, so the
        // centre is the corner plus the radius. The x tolerance is wider than the y one because
        // the depth was rounded to float on its way into the route.
        auto disc = [&](double x, double y, double radius) {
            return std::any_of(calls.begin(), calls.end(), [&](Call const& c) {
                return c.op == "circle" && std::abs(c.rect.x + c.value - x) < 1e-3 &&
                       std::abs(c.rect.y + c.value - y) < 1e-6 && c.value == radius;
            });
        };
        EXPECT_TRUE(disc(xmin, row.min_y, row.min_radius)) << "MIN ring";
        EXPECT_TRUE(disc(in->track_x(0, 0.2 + row.apart * pp), row.max_y, row.max_radius)) << "MAX disc";
        // The chevron is picked out from other polylines by its value of 1.4; a change to that
        // number in the drawing code has to be made here too.
        bool const chevron = std::any_of(calls.begin(), calls.end(),
                                         [](Call const& c) { return c.op == "polyline" && c.value == 1.4; });
        EXPECT_EQ(chevron, row.chevron);
    }
}

TEST_F(PaintRig, FieldAndSliderTexts) {
    struct Row {
        char const* name;
        int target;
        RouteData route;
        std::vector<std::string> shown;
    };
    int const gain = test::band_target(BandParam::Gain);
    int const delay = test::delay_target(0);
    // Route fields run source, target, depth, bipolar, offset, curve, range. For the EQ gain one
    // unit is 24 dB, so offset 0.25 gives MIN +6.0 dB and 0.25 + 0.25 gives MAX +12.0 dB. A
    // one-way level lane of depth 0.25 runs from 1 - 0.25 to 1, hence 75.0% and 100.0%.
    for (Row const& row : {
             Row{"a linear curve", delay, {1, delay, 0.5f}, {"CURVE", "LINEAR"}},
             Row{"a curve of 0.5", delay, {1, delay, 0.5f, 0, 0.0f, 0.5f}, {"+0.50"}},
             Row{"EQ gain MIN 0.25", gain, {1, gain, 0.25f, 0, 0.25f}, {"+6.0 dB", "+12.0 dB"}},
             Row{"level MIN 0.75",
                 test::level_target(),
                 {1, test::level_target(), 0.25f},
                 {"75.0%", "100.0%", "DEPTH", "25%", "MODE"}},
         }) {
        SCOPED_TRACE(row.name);
        // Resetting the count drops the previous row's route, so the new one takes slot 0 and the
        // inspector opens with a single lane.
        model.patch.routes.count = 0;
        model.patch.routes.items[model.patch.routes.count++] = row.route;
        auto in = open({row.target});
        std::vector<Call> const calls = paint(*in);
        for (std::string const& text : row.shown) EXPECT_TRUE(has(calls, text)) << text;
    }
}

TEST_F(PaintRig, ValuesKeepClearOfTheirLabels) {
    // Each value box's value is right-aligned and its label left-aligned: a long value steps down
    // in half points rather than run over the label ("MAX" under "+90.0 deg" at 1200 x 800).
    struct Row {
        char const* name;
        int target;
        RouteData route;
        char const* max_text;
        bool smaller; // the value needed a smaller type
    };
    int const phase = osc_target(0, OscParam::Phase);
    int const gain = test::band_target(BandParam::Gain);
    // A quarter of the 360 degree phase range gives the long "+90.0 deg", which has to shrink;
    // "+12.0 dB" still fits at full size and shows that shorter values are not shrunk needlessly.
    for (Row const& row : {
             Row{"a phase of +90.0 deg", phase, {1, phase, 0.25f}, "+90.0 deg", true},
             Row{"EQ gain of +12.0 dB", gain, {1, gain, 0.25f, 0, 0.25f}, "+12.0 dB", false},
         }) {
        SCOPED_TRACE(row.name);
        model.patch.routes.count = 0;
        model.patch.routes.items[model.patch.routes.count++] = row.route;
        auto in = open({row.target});
        std::vector<Call> const calls = paint(*in);
        test::RecordingRenderer measure;
        for (char const* label : {"MIN", "MAX"}) {
            SCOPED_TRACE(label);
            auto at = std::find_if(calls.begin(), calls.end(),
                                   [&](Call const& c) { return c.op == "text" && c.text == label; });
            ASSERT_NE(at, calls.end());
            // Relies on the drawing order: the first text after a label is taken as that box's
            // value. Drawing another text between the two would make this measure the wrong pair.
            auto value = std::find_if(at + 1, calls.end(), [](Call const& c) { return c.op == "text"; });
            ASSERT_NE(value, calls.end());
            TextStyle label_style;
            // For a text call, rect.h holds the type size. It is read back from the calls so that
            // the widths are measured at the size really used, including a value that was stepped
            // down.
            label_style.size = at->rect.h;
            label_style.weight = 1;
            TextStyle value_style = label_style;
            value_style.size = value->rect.h;
            double const label_end = at->rect.x + measure.text_width(label, label_style);
            // rect.x of a right-aligned text is its right edge, so the value starts one text width
            // to the left of it. The label is left-aligned, so its width is added to rect.x
            // instead.
            double const value_start = value->rect.x - measure.text_width(value->text.c_str(), value_style);
            EXPECT_GE(value_start, label_end + 6.0) << value->text << " at " << value->rect.h;
            if (std::string(label) == "MAX") {
                EXPECT_EQ(value->text, row.max_text);
                // Full size is 10, and anything below that means the value was stepped down.
                // Checking both outcomes stops a change that shrinks all values from passing.
                EXPECT_EQ(value->rect.h < 10.0, row.smaller) << value->rect.h;
            }
        }
    }
}

TEST_F(PaintRig, AnOpenEntryShowsItsTextAndCaretInTheLaneColour) {
    int const gain = test::band_target(BandParam::Gain);
    add_route(model.patch, 1, gain);
    auto in = open({gain});
    // The second argument picks the field: 0 is MIN, and the picture test below uses 1 for MAX.
    // The entry is left open, without a confirming key, so that the typed text and its caret are
    // what gets painted.
    in->begin_edit(0, 0);
    KeyEvent k;
    for (char c : std::string("-3")) {
        k.character = c;
        in->key(k);
    }
    std::vector<Call> const calls = paint(*in);
    EXPECT_TRUE(has(calls, "-3|"));
    Rect const field = in->zone_rect(0, Zone::MIN);
    // The outline is matched by the field's corner and by red and alpha of the lane colour, source
    // 1 here, which keeps it apart from strokes around other boxes.
    bool outlined = std::any_of(calls.begin(), calls.end(), [&](Call const& c) {
        return c.op == "stroke" && c.rect.x == field.x && c.rect.y == field.y &&
               c.color.a == theme.env(1).a && c.color.r == theme.env(1).r;
    });
    EXPECT_TRUE(outlined);
}

TEST_F(PaintRig, CombinedNotesOnlyWhereTheyAddSomething) {
    add_route(model.patch, 1, test::level_target(), 0.5f);
    auto level = open({test::level_target()});
    std::vector<Call> calls = paint(*level);
    ASSERT_TRUE(has(calls, "COMBINED"));
    for (char const* caption : {"INPUT", "DELTA", "RESULT"}) EXPECT_TRUE(has(calls, caption));
    EXPECT_TRUE(has(calls, "80%"));
    EXPECT_TRUE(has(calls, "+0%"));
    std::vector<std::string> const shown = texts(calls);
    // No live state exists, so the lane rests at a factor of 1 and INPUT and RESULT both read 80%.
    // A third "80%" would be a note repeating a figure that the graph already gives.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string("80%")), 2) << "no notes";

    model.patch.routes.count = 0;
    int const gain = test::band_target(BandParam::Gain);
    add_route(model.patch, 1, gain, 0.5f);
    auto eq = open({gain});
    calls = paint(*eq);
    // For a gain the section shows absolute dB texts instead, and the delta text stays empty.
    LinkInspector::Result const r = eq->combined();
    EXPECT_EQ(r.input_text, "+3.0 dB");
    EXPECT_TRUE(has(calls, "+3.0 dB")) << "INPUT's absolute text";
    EXPECT_TRUE(has(calls, r.result_text));
    EXPECT_TRUE(r.delta_text.empty());
}

TEST_F(PaintRig, FooterAndTheEmptyMacro) {
    int const delay = test::delay_target(0);
    for (int s = 0; s < 5; ++s) add_route(model.patch, s, delay);
    auto in = open({delay});
    // Three lanes fit, so scroll 1 shows lanes 2 to 4 of the five. The scroll is set directly, and
    // the refresh is needed to rebuild the visible lanes from it.
    in->scroll = 1;
    in->refresh();
    EXPECT_TRUE(has(paint(*in), "2-4 of 5  \u00b7  wheel to scroll"));

    model.patch.mod_is_macro[7] = 1;
    // A macro without links stays open to show its hint, its depth and its mode. With no lanes
    // there is no common target, so COMBINED must be absent.
    auto macro = open({}, 7);
    ASSERT_FALSE(macro->closed);
    std::vector<Call> const calls = paint(*macro);
    EXPECT_TRUE(has(calls, "Nothing linked yet. Press RECORD on the macro."));
    EXPECT_FALSE(has(calls, "COMBINED"));
    EXPECT_TRUE(has(calls, "DEPTH"));
    EXPECT_TRUE(has(calls, "+100%"));
    EXPECT_TRUE(has(calls, "AUTO"));
}

// The sheet: three inspectors side by side.
constexpr Size kSheet{1060, 560};

TEST(LinkInspectorPictures, ParameterMacroAndEntryInBothThemes) {
    for (test::Look const& c : test::looks()) {
        SCOPED_TRACE(c.name);
        auto const skin = flat_skin(c.spec, 100, kSheet);
        Theme const& theme = skin->theme;
        ASSERT_EQ(theme.light, c.light);

        test::PageModel model;
        model.size = kSheet;
        model.patch = test::link_patch();
        model.patch.mod_order.count = -1;
        model.patch.mod_is_macro[6] = 1;
        int const level = test::level_target();
        // Three lanes on one level target, one of each kind: bipolar, one-way and range mode. They
        // share a target, so COMBINED is available.
        add_route(model.patch, 1, level, 0.5f).bipolar = 1;
        add_route(model.patch, 2, level, 0.3f);
        add_route(model.patch, 3, level, 0.8f).range = 1;
        add_route(model.patch, 6, test::delay_target(0), 0.6f).curve = 0.4f;
        add_route(model.patch, 6, test::band_target(BandParam::Gain), -0.3f);
        // Despite its name this holds the band's Freq target, the one that the "EQ 1 FREQ"
        // inspector opens.
        int const gain = test::band_target(BandParam::Freq);
        add_route(model.patch, 4, gain, 0.4f).offset = -0.1f;
        LiveState& live = model.make_live();
        live.key_held.store(1);

        LinkInspector parameter(model, "SUB LEVEL", {level}, -1, -22, 40, kSheet, 0.0);
        // Panels are 332 px wide and open 22 px right of the given x, so this one spans 352 to 684
        // and the next 702 to 1034, without overlap inside the 1060 px sheet.
        LinkInspector macro(model, "", {}, 6, 330, 40, kSheet, 0.0);
        LinkInspector entry(model, "EQ 1 FREQ", {gain}, -1, 680, 40, kSheet, 0.0);
        double now = 0.0;
        // 120 frames of 0.04 s cover 4.8 s, far beyond the fade-in. Each modulator swings at its
        // own speed between 0.05 and 0.95; staying at or above 0 matters because a negative value
        // means a source that is not running.
        for (int frame = 0; frame < 120; ++frame) {
            now += 0.04;
            for (int s = 0; s < kModulators; ++s)
                live.modulator_values[std::size_t(s)].store(
                    float(0.5 + 0.45 * std::sin(now * (1.0 + 0.7 * s))));
            for (LinkInspector* in : {&parameter, &macro, &entry}) in->tick(now);
        }
        // The entry is opened after the last tick and its text is set directly, so the painted
        // state does not depend on what begin_edit put there.
        entry.begin_edit(0, 1);
        entry.edit_text = "-0.25";
        entry.hover(entry.zone_rect(0, Zone::TRACK).x + 40, entry.zone_rect(0, Zone::TRACK).y + 15);
        ASSERT_TRUE(parameter.result_available());
        ASSERT_EQ(parameter.visible.size(), 3u);

        test::Picture picture{kSheet};
        {
            CairoRenderer renderer(picture.surface, 1.0);
            renderer.clear(theme.background);
            Painter const painter(renderer, *skin, theme, true);
            for (LinkInspector* in : {&parameter, &macro, &entry}) in->paint(painter);
        }
        cairo_surface_flush(picture.surface);
        test::write_png(picture, std::string("link-inspector-") + c.name + ".png");

        // The parameter inspector's border in the primary accent, the macro's in its source colour.
        Rect const p = parameter.rect;
        Color const body = picture.at(p.x + 200, p.y + 40);
        // Compared with a body pixel 40 px below instead of with an exact colour, so the check
        // holds even if the border is blended with what lies beneath it.
        EXPECT_LT(test::distance(picture.at(p.x + 200, p.y), theme.primary),
                  test::distance(body, theme.primary));
        Rect const m = macro.rect;
        EXPECT_LT(test::distance(picture.at(m.x + 200, m.y), theme.env(6)),
                  test::distance(picture.at(m.x + 200, m.y + 40), theme.env(6)));
        // A well under each track, the lane's colour on its range bar over the base line.
        Rect const track = parameter.zone_rect(1, Zone::TRACK);
        // 4 px in is within the 10 px end margin of the track, where no value is mapped, so the
        // bare well shows there.
        EXPECT_LT(test::distance(picture.at(track.x + 4, track.y + track.h / 2), theme.well), 0.05);
        float idle[kModulators] = {};
        LinkInspector::View const v = parameter.view_of(parameter.visible[1], idle, false);
        // MIN and MAX come from the route alone, so zeroed values and no live state are enough to
        // find the bar. The probe sits 8 px right of its middle, and the expected colour is built
        // in painting order: well, base line at 0.12, lane colour at 0.38.
        double const mid = (parameter.track_x(1, v.min) + parameter.track_x(1, v.max)) / 2.0;
        EXPECT_LT(test::distance(picture.at(mid + 8, track.y + track.h / 2),
                                 mix(mix(theme.well, theme.text, 0.12), theme.env(2), 0.38)),
                  0.12);
        // The COMBINED graph carries the result line in the primary accent.
        double const s = p.y + 46 + 124 * 3;
        EXPECT_TRUE(picture.holds({p.x + 20, s + 20, p.w - 40, 26}, theme.primary, 0.15));
        // The open entry is outlined in its lane's colour.
        Rect const field = entry.zone_rect(0, Zone::MAX);
        Rect const other = entry.zone_rect(0, Zone::MIN);
        // MAX is being edited and MIN is not, so MAX's top edge must be clearly nearer to the lane
        // colour, by at least 0.1.
        EXPECT_LT(test::distance(picture.at(field.x + field.w / 2, field.y), theme.env(4)),
                  test::distance(picture.at(other.x + other.w / 2, other.y), theme.env(4)) - 0.1);
    }
}

} // namespace
