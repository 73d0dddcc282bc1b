// The oscillator panel as a user meets it: which panels carry their envelope, where every child
// sits in the two layouts, what each control sends when pressed or dragged through the editor's
// own routing, the three menus, and the live values and link targets the controls offer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/apply_edit.h"
#include "model/targets.h"
#include "pages/oscillators/osc_panel.h"
#include "render/skin.h"
#include "tests/pages/editor_page.h"
#include "tests/pages/page_model.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Applies the add edit straight to the patch, past the editor's ring, so sent() reports only what
// a control sent and a test can expect exactly one edit per gesture.
void add_oscillator(Patch& patch, int slot, OscKind kind) {
    Edit add;
    add.kind = kind_of(EditKind::AddOscillator);
    add.index = slot;
    add.sub = static_cast<int32_t>(kind);
    apply_edit(patch, add);
}

// Flattens a rectangle so that one EXPECT_EQ compares all four numbers, and a failure prints them
// together. The comparison is exact, with no tolerance.
std::vector<double> box(Rect const& r) {
    return {r.x, r.y, r.w, r.h};
}

// An offscreen editor whose patch holds the oscillators a test adds, with panels placed on top of
// its page.
struct PanelPage : testing::Test {
    test::EditorPage page;

    // A reference to the editor's own patch. Tests write through it to set up a state without
    // making an edit, and the panels read the change the next time they are asked for a text, a
    // value or a paint.
    Patch& patch() { return EditorTestAccess::patch(*page.editor); }
    Oscillator& osc(int slot) { return patch().oscillators[static_cast<std::size_t>(slot)]; }

    OscPanel& panel(int slot, OscKind kind, bool compact = false, Rect r = {40, 80, 300, 600}) {
        // The oscillator is added only to an empty slot. In a slot that is already filled the
        // existing kind stays and the `kind` argument has no effect.
        if (osc(slot).kind == OscKind::Empty) add_oscillator(patch(), slot, kind);
        auto made = std::make_unique<OscPanel>(page.model(), slot, compact);
        // The id is copied before the panel is moved away. Reading made->id inside the call to
        // place() could happen after the move, when `made` is null.
        std::string const name = made->id;
        return page.place(std::move(made), name, r);
    }

    // The edits that reached the ring after the editor's frame work.
    std::vector<Edit> sent() {
        // The tick comes first because the edits are read from the ring after the editor's frame
        // work. Tests call this once per gesture and count on getting only the edits made since
        // the previous call.
        page.tick(page.clock + 1.0);
        return page.ring_edits();
    }

    // Drags the knob with the id from its centre `up` units upward and lets go.
    void turn(std::string const& id, double up) {
        // Screen y grows downward, so turning up subtracts from y. The expected values below put
        // the whole dial at 150 units of drag: 75 units is half the dial, and 12 units is 12 / 150
        // = 0.08 of it.
        Point const c = page.centre(id);
        page.press(c.x, c.y);
        page.drag(c.x, c.y - up);
        page.release(c.x, c.y - up);
    }

    // Presses the slider with the id at fraction `v` of its width.
    void slide(std::string const& id, double v) {
        // The fraction is taken of the slider's rectangle as laid out, so v = 0.5 presses its
        // middle. There is no drag: the press alone has to set the value.
        Rect const r = page.widget(id).rect;
        double const x = r.x + v * r.w;
        page.press(x, r.y + r.h / 2);
        page.release(x, r.y + r.h / 2);
    }

    // A press and release at the centre of the widget with the id.
    void click(std::string const& id) {
        Point const c = page.centre(id);
        page.press(c.x, c.y);
        page.release(c.x, c.y);
    }

    // Picks the item by its label, so a test does not depend on the menu's order. A failed ASSERT
    // leaves only this helper, not the calling test, which then goes on to its own checks.
    void choose(std::string const& label) {
        PopupMenu* menu = page.popup();
        ASSERT_NE(menu, nullptr);
        for (std::size_t i = 0; i < menu->items.size(); ++i)
            if (menu->items[i].label == label) {
                // The function returns right after the choice, so the loop does not read the menu
                // again once the choice has run.
                menu->choose(static_cast<int>(i));
                return;
            }
        ADD_FAILURE() << "no menu item " << label;
    }
};

void expect_member(Edit const& e, int slot, OscMember member, double value) {
    EXPECT_EQ(e.kind, kind_of(EditKind::OscMember));
    EXPECT_EQ(e.index, slot);
    EXPECT_EQ(e.sub, sub_of(member));
    EXPECT_NEAR(e.value, value, 0.01);
}

// The table pins one rule: a panel has an envelope when its slot is 0 to 2, its kind is not
// Sampler and it was not asked to be compact. Breaking any one of the three removes it, as the
// rows with a null envelope show.
TEST_F(PanelPage, OnlyTheFirstThreeSoundingSlotsAtFullSizeShowTheirEnvelope) {
    struct Case {
        int slot;
        OscKind kind;
        bool compact;
        const char* envelope; // null: none
    };
    Case const cases[] = {
        {0, OscKind::Sub, false, "ENV 1"},       {1, OscKind::Blend, false, "ENV 2"},
        {2, OscKind::Wavetable, false, "ENV 3"}, {3, OscKind::Sub, false, nullptr},
        {0, OscKind::Sampler, false, nullptr},   {1, OscKind::Blend, true, nullptr},
        {2, OscKind::Wavetable, true, nullptr},  {7, OscKind::Wavetable, false, nullptr},
    };
    for (Case const& c : cases) {
        Patch fresh;
        add_oscillator(fresh, c.slot, c.kind);
        // The patch is replaced with one that already holds the oscillator, so panel() finds the
        // slot filled and adds nothing, and no oscillator from an earlier row remains.
        patch() = fresh;
        OscPanel& p = panel(c.slot, c.kind, c.compact);
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " kind " + std::to_string(int(c.kind)));
        // The panel's compact flag is not just the constructor argument. Slot 3 with a Sub is
        // built with compact = false and still reports true, because it has no envelope to show.
        EXPECT_EQ(p.compact, c.envelope == nullptr);
        if (c.envelope) {
            ASSERT_NE(p.envelope, nullptr);
            EXPECT_EQ(p.envelope->title, c.envelope);
            EXPECT_EQ(p.envelope->envelope, c.slot);
            EXPECT_EQ(p.envelope->style, EnvelopeView::Style::embedded);
        } else {
            EXPECT_EQ(p.envelope, nullptr);
        }
        // Accents repeat every three slots, starting at 1. Slot 7 gives 7 % 3 = 1, hence accent 2,
        // the same as slot 1.
        constexpr int kAccents[3] = {1, 2, 0};
        EXPECT_EQ(p.accent, kAccents[c.slot % 3]);
        // Removes the panel just placed, which is the root's last child. Slots 0, 1 and 2 come up
        // twice in the table, and without this two panels would carry the same id. `p` dangles
        // from here on.
        page.editor->root()->children.pop_back();
    }
}

TEST_F(PanelPage, ChildrenAndTheirIdsByKind) {
    OscPanel& sub = panel(0, OscKind::Sub);
    OscPanel& table = panel(1, OscKind::Wavetable);
    OscPanel& sampler = panel(3, OscKind::Sampler);
    for (const char* suffix : {".on", ".remove", ".settings", ".wave", ".slider", ".knob.0", ".knob.1",
                               ".knob.2", ".knob.3", ".level"})
        EXPECT_NE(sub.find(std::string("osc0") + suffix), nullptr) << suffix;
    EXPECT_NE(table.find("osc1.table.prev"), nullptr);
    EXPECT_NE(table.find("osc1.table.next"), nullptr);
    // A wavetable panel has the stepper in place of the waveform button, and a table view in place
    // of the preview, so `preview` is null for this kind.
    EXPECT_EQ(table.find("osc1.wave"), nullptr);
    EXPECT_EQ(table.preview, nullptr);
    EXPECT_NE(table.table_view, nullptr);
    EXPECT_EQ(sampler.settings, nullptr);
    EXPECT_EQ(sampler.slider, nullptr);
    // Knob 3 is null on a sampler while knob 4 exists, so code that walks a sampler's `knobs` has
    // to allow for a gap in the middle.
    EXPECT_EQ(sampler.knobs[3], nullptr);
    EXPECT_NE(sampler.find("osc3.level"), nullptr);
    // The fifth knob sits at knobs[4] but goes by the id suffix ".level", so a search for
    // ".knob.4" finds nothing.
    EXPECT_EQ(sampler.find("osc3.knob.4"), nullptr);
    // The veil is last, painted over everything; the head row keeps the default accent.
    EXPECT_EQ(sub.children.back().get(), sub.shade);
    // Slot 0 has accent 1 and slot 1 has accent 2. The ON switch and the slider therefore take
    // their panel's accent, while the delete and stepper buttons stay at 0.
    EXPECT_EQ(sub.on->accent, 1);
    EXPECT_EQ(sub.remove->accent, 0);
    EXPECT_EQ(table.table_prev->accent, 0);
    EXPECT_EQ(table.slider->accent, 2);
    EXPECT_EQ(static_cast<Button&>(page.widget("osc0.wave")).label_fn(), "SINE");
    // The stored wave counts from 0 and the label from 1, so wave 0 reads as TABLE 1 and the last
    // table, wave 11, as 12.
    EXPECT_EQ(table.table_name->text(), "TABLE 1 / 12");
}

TEST_F(PanelPage, HeadingVeilAndChevronAsDrawn) {
    OscPanel& p = panel(0, OscKind::Sub, false, {40, 80, 300, 600});
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, {400, 700});
    Theme const& theme = skin->theme;
    test::RecordingRenderer heading;
    p.decorate(Painter(heading, *skin, true));
    ASSERT_EQ(heading.ops(), (std::vector<std::string>{"fill", "text", "text"}));
    // The accent bar is inset 16 across and 15 down from the panel's corner at 40, 80, which gives
    // 56, 95.
    EXPECT_EQ(box(heading.calls[0].rect), box({56, 95, 4, 17}));
    EXPECT_EQ(heading.calls[0].value, 2.0);
    EXPECT_EQ(heading.calls[0].color.r, theme.secondary.r) << "slot 0 is drawn in the secondary accent";
    EXPECT_EQ(heading.calls[1].text, "SUB");
    EXPECT_EQ(heading.calls[1].rect.x, 68);
    EXPECT_EQ(heading.calls[1].rect.y, 109);
    EXPECT_EQ(heading.calls[1].rect.h, 15) << "size";
    EXPECT_EQ(heading.calls[2].text, "TYPE: SUB");
    EXPECT_EQ(heading.calls[2].rect.x, 56);
    EXPECT_EQ(heading.calls[2].rect.y, 126);

    // The frame is baked with the page: the panel is a card, its preview a well.
    StaticScene scene;
    // A std::function rather than a plain lambda, because the walk calls itself by name. A parent
    // adds its shapes before its children, so cards[0] must be the panel's own.
    std::function<void(Component const&)> collect = [&](Component const& c) {
        c.scene(scene);
        for (auto const& child : c.children) collect(*child);
    };
    collect(p);
    EXPECT_EQ(box(scene.cards.at(0)), box(p.rect));
    ASSERT_FALSE(scene.wells.empty());
    EXPECT_EQ(box(scene.wells[0]), box(p.preview->rect));

    test::RecordingRenderer veil;
    p.shade->paint(Painter(veil, *skin, true));
    EXPECT_TRUE(veil.calls.empty()) << "no veil while the oscillator is on";
    // The veil reads the oscillator's state when it paints, so no new layout is needed. The same
    // recorder can be used again because the first paint left it empty.
    osc(0).on = 0;
    p.shade->paint(Painter(veil, *skin, true));
    ASSERT_EQ(veil.ops(), (std::vector<std::string>{"fill"}));
    EXPECT_EQ(box(veil.calls[0].rect), box(p.shade->rect));
    EXPECT_EQ(veil.calls[0].value, 15.0);
    EXPECT_NEAR(veil.calls[0].color.a, 0.55 * theme.background.a, 1e-9);

    Button& chooser = *p.choices[0];
    test::RecordingRenderer drop;
    chooser.paint(Painter(drop, *skin, true));
    // The chevron is the last thing the button draws, on top of its face and label, so it is the
    // recorder's last call.
    ASSERT_EQ(drop.calls.back().op, "polyline");
    EXPECT_EQ(drop.calls.back().rect.x, chooser.rect.x + chooser.rect.w - 17);
    EXPECT_EQ(drop.calls.back().rect.y, chooser.rect.y + chooser.rect.h / 2 - 2);
    EXPECT_EQ(drop.calls.back().color.r, theme.text_dim.r);
}

TEST_F(PanelPage, FullLayoutGivesFortyPerCentOfTheHeightBeyond530ToThePreview) {
    struct Case {
        double height;
        double extra;
    };
    // The extra height is 0.4 x (height - 530), never below zero: 0.4 x 70 = 28 at 600 and 0.4 x
    // 270 = 108 at 800. At 480 the result would be -20, so it stays at 0.
    for (Case const c : {Case{600, 28}, Case{530, 0}, Case{480, 0}, Case{800, 108}}) {
        SCOPED_TRACE(c.height);
        OscPanel& p = panel(0, OscKind::Sub, false, {40, 80, 300, c.height});
        double const X = 40, Y = 80, W = 300, e = c.extra;
        EXPECT_EQ(p.extra, e);
        EXPECT_EQ(box(p.settings->rect), box({X + W - 120, Y + 14, 28, 24}));
        EXPECT_EQ(box(p.on->rect), box({X + W - 88, Y + 14, 40, 24}));
        EXPECT_EQ(box(p.remove->rect), box({X + W - 42, Y + 14, 28, 24}));
        EXPECT_EQ(box(p.preview->rect), box({X + 16, Y + 56, W - 32, 80 + e}));
        EXPECT_EQ(box(p.choices[0]->rect), box({X + 16, Y + e + 146, W - 32, 24}));
        EXPECT_EQ(box(p.slider->rect), box({X + 16, Y + e + 198, W - 32, 16}));
        // Five equal columns, rounded down to whole units: 268 / 5 = 53.6 becomes 53. Each 28-unit
        // knob is centred in its column, so knob 0 starts at 56 + 26.5 - 14 = 68.5.
        double const pitch = std::floor((W - 32) / 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(box(p.knobs[i]->rect), box({X + 16 + (i + 0.5) * pitch - 14, Y + e + 234, 28, 28}))
                << i;
            // The readout is 2 units narrower than its column, which keeps neighbouring readouts
            // apart.
            EXPECT_EQ(p.knobs[i]->readout_width, pitch - 2);
        }
        // The envelope takes all the height that is left and ends 8 units above the panel's bottom
        // edge. At 600 it starts 334 down and is 600 - 314 - 28 = 258 high.
        EXPECT_EQ(box(p.envelope->rect), box({X + 12, Y + e + 306, W - 24, c.height - 314 - e}));
        // The veil starts 54 down, below the head row, so the ON switch stays clear of it. It is
        // inset by 1 at the sides and the bottom, which leaves the card's edge uncovered.
        EXPECT_EQ(box(p.shade->rect), box({X + 1, Y + 54, W - 2, c.height - 55}));
        page.editor->root()->children.pop_back();
    }
    OscPanel& at600 = panel(1, OscKind::Blend, false, {0, 0, 300, 600});
    EXPECT_EQ(at600.preview->rect.h, 108);
    EXPECT_EQ(at600.envelope->rect.y, 334);
}

TEST_F(PanelPage, CompactLayoutAndTheWavetableStepper) {
    double const X = 10, Y = 20, W = 280, H = 330;
    OscPanel& sub = panel(0, OscKind::Sub, true, {X, Y, W, H});
    // Compact panels get no extra height. Their preview is a fixed 84 high and the rows below have
    // offsets of their own, whatever the panel's height.
    EXPECT_EQ(sub.extra, 0);
    EXPECT_EQ(box(sub.preview->rect), box({X + 16, Y + 56, W - 32, 84}));
    EXPECT_EQ(box(sub.choices[0]->rect), box({X + 16, Y + 152, W - 32, 26}));
    EXPECT_EQ(box(sub.slider->rect), box({X + 16, Y + 206, W - 32, 16}));
    double const pitch = std::floor((W - 32) / 5);
    EXPECT_EQ(box(sub.knobs[2]->rect), box({X + 16 + 2.5 * pitch - 14, Y + 246, 28, 28}));
    // The compact veil ends 28 units above the panel's bottom edge (54 + H - 82 = H - 28), unlike
    // the full one, which reaches down to the last unit.
    EXPECT_EQ(box(sub.shade->rect), box({X + 1, Y + 54, W - 2, H - 82}));

    OscPanel& table = panel(2, OscKind::Wavetable, true, {X + 300, Y, W, H});
    // The stepper is a 28-wide button at each end with the name between them, 8 units from both.
    // With W = 280 the name runs from 52 to 228 and the next button starts at 236.
    EXPECT_EQ(box(table.table_prev->rect), box({X + 316, Y + 152, 28, 26}));
    EXPECT_EQ(box(table.table_name->rect), box({X + 352, Y + 152, W - 104, 26}));
    EXPECT_EQ(box(table.table_next->rect), box({X + 300 + W - 44, Y + 152, 28, 26}));
    EXPECT_EQ(box(table.table_view->rect), box({X + 316, Y + 56, W - 32, 84}));

    OscPanel& full_table = panel(1, OscKind::Wavetable, false, {0, 400, 300, 600});
    EXPECT_EQ(box(full_table.table_name->rect), box({52, 400 + 28 + 146, 196, 24}));
    EXPECT_EQ(box(full_table.table_view->rect), box({16, 456, 268, 108}));

    // The sampler's four knobs share the row in four columns until its own controls join them.
    OscPanel& sampler = panel(3, OscKind::Sampler, false, {0, 0, 284, 330});
    // A sampler turns compact even when built with compact = false, since it has no envelope in
    // any slot.
    EXPECT_TRUE(sampler.compact);
    // Four columns of floor(252 / 4) = 63. The level knob is knobs[4] but stands in the fourth
    // column, hence the factor 3.5: 16 + 220.5 - 14 = 222.5.
    double const q = std::floor((284 - 32) / 4.0);
    EXPECT_EQ(box(sampler.knobs[4]->rect), box({16 + 3.5 * q - 14, 246, 28, 28}));
}

// The octave dial covers -3 to +3, so the value is position x 6 - 3, rounded to a whole number:
// 0.58 gives 0.48, hence 0. The edit goes out even when rounding lands on the value already
// stored.
TEST_F(PanelPage, KnobsSendWholeOctavesAndSemitones) {
    panel(0, OscKind::Sub);
    turn("osc0.knob.0", 12); // 0.5 -> 0.58: 0.48 rounds to 0
    std::vector<Edit> edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 0, OscMember::Octave, 0);
    // This drag starts from 0.5 again, because the first one stored octave 0 and left no fraction
    // behind. 13.5 / 150 adds 0.09, and 0.09 x 6 = 0.54 rounds up.
    turn("osc0.knob.0", 13.5); // 0.59: 0.54 rounds to 1
    edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 0, OscMember::Octave, 1);
    EXPECT_EQ(osc(0).octave, 1.0f);
    EXPECT_EQ(static_cast<Knob&>(page.widget("osc0.knob.0")).text(), "1");

    // Even a drag too small to reach the next semitone sends an edit, with the rounded value 0.
    turn("osc0.knob.1", 0.0001);
    edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 0, OscMember::Semitone, 0);
    EXPECT_EQ(static_cast<Knob&>(page.widget("osc0.knob.1")).text(), "0 st");

    turn("osc0.knob.3", 75); // 0 deg + half the dial
    edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 0, OscMember::Phase, 180);
    EXPECT_EQ(static_cast<Knob&>(page.widget("osc0.knob.3")).text(), "180 deg");
}

TEST_F(PanelPage, SubHighCutIsLogarithmicFrom20HzTo20kHz) {
    OscPanel& p = panel(0, OscKind::Sub);
    // The middle of the slider is the geometric mean of its ends: 20 x 1000^0.5 = 632.46 Hz. A
    // linear scale would give about 10 kHz there.
    slide("osc0.slider", 0.5);
    std::vector<Edit> edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 0, OscMember::HighCut, 632.46);
    EXPECT_EQ(p.slider->text(), "632 Hz");
    EXPECT_NEAR(p.slider->value(), 0.5, 1e-6);

    osc(0).high_cut = 5.0f; // below the range, as an old file may hold
    // Text and position are both held to the range for display. Without that, 5 Hz would give a
    // negative position, as the logarithm of 5 / 20 is below zero.
    EXPECT_EQ(p.slider->text(), "20 Hz");
    EXPECT_EQ(p.slider->value(), 0.0);
}

TEST_F(PanelPage, BlendWorksOnlyOnTheTwoBlendWaves) {
    OscPanel& p = panel(1, OscKind::Blend);
    osc(1).wave = 0;
    EXPECT_EQ(p.slider->text(), "0.000");
    EXPECT_FALSE(p.slider->usable());
    slide("osc1.slider", 0.5);
    EXPECT_TRUE(sent().empty()) << "the slider ignores presses on SINE";

    click("osc1.wave");
    ASSERT_NE(page.popup(), nullptr);
    EXPECT_EQ(page.popup()->title, "WAVEFORM");
    choose("SUB SINE / BLEND");
    std::vector<Edit> edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 1, OscMember::Wave, 4);
    // The same press that was ignored on SINE now sends an edit, so the slider looks up the
    // current wave each time and not only when the panel is built.
    slide("osc1.slider", 0.5);
    edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 1, OscMember::Blend, 0.5);
    EXPECT_EQ(p.slider->text(), "0.500");

    // Leaving the blend waves and coming back tells a cleared blend from one that is merely
    // hidden: had SAW kept the 0.5, the text would read 0.500 again.
    click("osc1.wave");
    choose("SAW");
    click("osc1.wave");
    choose("SUB SINE / BLEND");
    EXPECT_EQ(p.slider->text(), "0.000") << "choosing SAW cleared the blend";
}

TEST_F(PanelPage, TheWavetableStepperStopsAtItsEnds) {
    panel(2, OscKind::Wavetable);
    // Pressing past an end neither wraps nor stays silent: it sends an edit that repeats the end
    // value, here 0 and further down 11.
    click("osc2.table.prev");
    std::vector<Edit> edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 2, OscMember::Wave, 0);
    click("osc2.table.next");
    edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 2, OscMember::Wave, 1);
    osc(2).wave = 11;
    click("osc2.table.next");
    edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 2, OscMember::Wave, 11);
}

TEST_F(PanelPage, TheOnSwitchTogglesAndTheVeilFollows) {
    OscPanel& p = panel(0, OscKind::Sub);
    Button& on = static_cast<Button&>(page.widget("osc0.on"));
    EXPECT_EQ(on.label_fn(), "ON");
    click("osc0.on");
    std::vector<Edit> edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], 0, OscMember::On, 0);
    EXPECT_EQ(on.label_fn(), "OFF");
    // The veil is hashed once while off and once after switching back on. Nothing else changes in
    // between, so the values differ only if the hash takes in the oscillator's state.
    Hash off;
    p.shade->hash(off);
    click("osc0.on");
    expect_member(sent().at(0), 0, OscMember::On, 1);
    Hash back_on;
    p.shade->hash(back_on);
    EXPECT_NE(off.value, back_on.value);
    // The veil takes no input: the controls under it still work while the oscillator is off.
    osc(0).on = 0;
    EXPECT_EQ(page.press("osc0.knob.2"), &page.widget("osc0.knob.2"));
}

TEST_F(PanelPage, DeleteMenuKeepsOrDeletes) {
    OscPanel& p = panel(0, OscKind::Sub);
    click("osc0.remove");
    PopupMenu* menu = page.popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title, "DELETE OSCILLATOR");
    ASSERT_EQ(menu->items.size(), 2u);
    EXPECT_EQ(menu->items[0].label, "Delete SUB");
    EXPECT_TRUE(menu->items[0].destructive);
    EXPECT_EQ(menu->items[1].label, "Keep it");
    // The item that keeps the oscillator has an empty action, so choosing it must work without
    // calling anything.
    EXPECT_FALSE(menu->items[1].action);
    EXPECT_DOUBLE_EQ(menu->anchor.x, p.remove->rect.x);
    EXPECT_DOUBLE_EQ(menu->anchor.y, p.remove->rect.y + p.remove->rect.h + 4);
    choose("Keep it");
    EXPECT_TRUE(sent().empty());

    click("osc0.remove");
    choose("Delete SUB");
    // This tick destroys the panel, so `p` and its buttons must not be touched afterwards. The
    // checks below go through the edits, the patch and a fresh search by id.
    std::vector<Edit> const edits = sent(); // the page is rebuilt without the panel here
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].kind, kind_of(EditKind::RemoveOscillator));
    EXPECT_EQ(edits[0].index, 0);
    EXPECT_EQ(page.patch().oscillators[0].kind, OscKind::Empty);
    EXPECT_EQ(page.editor->find("osc0"), nullptr);
}

TEST_F(PanelPage, SettingsMenuMarksTheCurrentPhaseAndRetrigger) {
    OscPanel& p = panel(0, OscKind::Sub);
    osc(0).phase_sync = 1;
    osc(0).retrigger = 2;
    click("osc0.settings");
    PopupMenu* menu = page.popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title, "OSCILLATOR SETTINGS");
    EXPECT_DOUBLE_EQ(menu->anchor.x, p.settings->rect.x);
    EXPECT_DOUBLE_EQ(menu->anchor.y, p.settings->rect.y + p.settings->rect.h);
    std::vector<std::string> labels, current, separated;
    for (MenuItem const& item : menu->items) {
        labels.push_back(item.label);
        if (item.current) current.push_back(item.label);
        if (item.separator) separated.push_back(item.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Phase: Free", "Phase: Sync", "Retrigger: Note",
                                                "Retrigger: 1", "Retrigger: Beat"}));
    // The stored numbers follow the order of the items: phase 1 is Sync, and retrigger 2 is Beat,
    // the third choice counting from 0. One item in each group is marked.
    EXPECT_EQ(current, (std::vector<std::string>{"Phase: Sync", "Retrigger: Beat"}));
    EXPECT_EQ(separated, (std::vector<std::string>{"Retrigger: Note"}));
    choose("Retrigger: 1");
    std::vector<Edit> const edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    // Phase and retrigger travel as OscTiming edits with a TimingMember, not as OscMember, so
    // expect_member does not fit here.
    EXPECT_EQ(edits[0].kind, kind_of(EditKind::OscTiming));
    EXPECT_EQ(edits[0].sub, sub_of(TimingMember::Retrigger));
    EXPECT_EQ(edits[0].value, 1.0f);
}

TEST_F(PanelPage, AMenuSendsWhatItOfferedWhenItOpened) {
    panel(0, OscKind::Sub);
    click("osc0.wave");
    osc(0).wave = 3; // changed elsewhere while the menu is open
    choose("SAW");
    // SAW is wave 2. The item carries that fixed number, so the change to 3 after the menu opened
    // has no effect on what is sent.
    expect_member(sent().at(0), 0, OscMember::Wave, 2);
}

// The live values and link targets, on a model with a live block of its own.
struct PanelLive : testing::Test {
    test::PageModel model;
    LiveState* live = nullptr;

    void SetUp() override {
        add_oscillator(model.patch, 0, OscKind::Sub);
        // `live` points to the model's live block and has to be fetched again whenever a test
        // calls make_live() anew.
        live = &model.make_live();
    }
    Oscillator& osc() { return model.patch.oscillators[0]; }

    std::unique_ptr<OscPanel> built() {
        auto p = std::make_unique<OscPanel>(model, 0, false);
        // The rectangle must be set before on_layout(), which places the children from it.
        p->rect = {0, 0, 300, 600};
        p->on_layout();
        return p;
    }
    void route(int source, OscParam param, float depth, float offset = 0.0f) {
        // Appends a route by raising the count. What a depth of 1 means depends on the parameter:
        // by the tests below it is 360 degrees of phase, 3 octaves of pitch or 5 octaves of high
        // cut.
        RouteData& r = model.patch.routes.items[static_cast<std::size_t>(model.patch.routes.count++)];
        r.source = source;
        r.target = osc_target(0, param);
        r.depth = depth;
        r.offset = offset;
    }
    // Every modulator runs (a note is held) and modulator 0 is at `value`.
    void note_held(float value) {
        model.patch.envelopes[0].on = 1;
        live->key_held = 1;
        live->modulator_values[0] = value;
    }
};

TEST_F(PanelLive, PhaseWrapsAroundTheDial) {
    osc().phase = 350.0f;
    route(0, OscParam::Phase, 30.0f / 360.0f);
    note_held(1.0f);
    auto p = built();
    // -1 lies outside the dial's 0 to 1, so a live() that returned true without writing a value
    // would fail the check that follows.
    double v = -1;
    ASSERT_TRUE(p->knobs[3]->live(v));
    EXPECT_NEAR(v, 20.0 / 360.0, 1e-4); // 380 deg reduced: 0.0556
    EXPECT_TRUE(p->knobs[3]->modulated());
    EXPECT_FALSE(p->knobs[0]->modulated());
    EXPECT_FALSE(p->knobs[0]->live(v)) << "no route to OCTAVE";
}

TEST_F(PanelLive, OtherControlsShowTheirModulatedValue) {
    osc().octave = 1.0f;
    osc().high_cut = 1000.0f;
    route(0, OscParam::Octave, 1.0f / 3.0f); // +1 octave
    route(0, OscParam::HighCut, 0.2f);       // +1 octave of cut
    note_held(1.0f);
    auto p = built();
    double v = -1;
    ASSERT_TRUE(p->knobs[0]->live(v));
    // Octave 1 plus the route's 1 is 2, which sits at (2 + 3) / 6 = 5/6 of the dial.
    EXPECT_NEAR(v, 5.0 / 6.0, 1e-6);
    ASSERT_TRUE(p->slider->live(v));
    // One octave above 1000 Hz is 2000 Hz. On the logarithmic scale that is log(2000 / 20) /
    // log(20000 / 20), or two thirds of the way.
    EXPECT_NEAR(v, std::log(100.0) / std::log(1000.0), 1e-6);
    // A route without depth or offset moves nothing.
    model.patch.routes.items[0].depth = 0.0f;
    EXPECT_FALSE(p->knobs[0]->live(v));
}

TEST_F(PanelLive, ASwitchedOffOscillatorShowsNoLiveValuesAndSaysSo) {
    route(0, OscParam::Phase, 0.1f);
    route(0, OscParam::Level, 0.1f);
    note_held(1.0f);
    // Level has both a route and the held note with its two envelope flags here, so only the
    // switched-off oscillator can account for the missing live value.
    osc().adsr_on = 1;
    osc().adsr_mode = 1;
    osc().on = 0;
    auto p = built();
    double v = -1;
    for (Knob* knob : p->knobs) EXPECT_FALSE(knob->live(v)) << knob->label;
    EXPECT_FALSE(p->slider->live(v));
    std::vector<LinkTarget> targets;
    for (Component* c : {static_cast<Component*>(p->knobs[0]), static_cast<Component*>(p->knobs[4]),
                         static_cast<Component*>(p->slider)})
        c->link_targets(targets);
    ASSERT_EQ(targets.size(), 3u);
    for (LinkTarget const& t : targets) EXPECT_EQ(t.note, "this oscillator is off");
    EXPECT_EQ(targets[0].targets, (std::vector<int>{osc_target(0, OscParam::Octave)}));
    EXPECT_EQ(targets[0].flags, (std::vector<bool>{true}));
    EXPECT_EQ(targets[0].radius, 14);
    EXPECT_EQ(targets[2].targets, (std::vector<int>{osc_target(0, OscParam::HighCut)}));
    EXPECT_EQ(targets[2].radius, 8) << "half the slider's height";
    EXPECT_EQ(targets[2].x, p->slider->rect.x + p->slider->rect.w / 2);
    // The note is worked out on each call, so it disappears without building the panel again. The
    // list is cleared first because link_targets() appends to it.
    osc().on = 1;
    targets.clear();
    p->knobs[4]->link_targets(targets);
    EXPECT_EQ(targets.at(0).note, "");
    EXPECT_FALSE(targets.at(0).label.empty());
}

TEST_F(PanelLive, LevelFollowsMacrosTheNoteAndTheEnvelope) {
    struct Case {
        const char* name;
        std::function<void(PanelLive&)> setup;
        bool shows;
        double value;
    };
    // Makes a source a macro of depth 0.5. Its share of the level is route depth x macro value x
    // macro depth, so 0.8 x 0.5 x 0.5 adds 0.2 to the default level of 0.5.
    auto macro = [](PanelLive& t, int source, float value) {
        t.model.patch.mod_is_macro[static_cast<std::size_t>(source)] = 1;
        t.model.patch.macros[static_cast<std::size_t>(source)].manual = 1;
        t.model.patch.macros[static_cast<std::size_t>(source)].depth = 0.5f;
        t.model.patch.envelopes[static_cast<std::size_t>(source)].on = 1;
        t.live->modulator_values[static_cast<std::size_t>(source)] = value;
    };
    Case const cases[] = {
        {"nothing live", [](PanelLive&) {}, false, 0},
        {"a macro route adds its depth times the macro's",
         [&](PanelLive& t) {
             macro(t, 2, 0.5f);
             t.route(2, OscParam::Level, 0.8f); // 0.5 + 0.8 x 0.5 x 0.5
         },
         true, 0.7},
        {"a bipolar macro route below its middle",
         [&](PanelLive& t) {
             macro(t, 2, 0.0f);
             t.route(2, OscParam::Level, 0.8f);
             t.model.patch.routes.items[0].bipolar = 1; // 0.5 + 0.8 x -0.5 x 0.5
         },
         true, 0.3},
        {"a plain route shows the level and adds nothing, times the current level",
         [](PanelLive& t) {
             t.route(0, OscParam::Level, 0.9f);
             t.note_held(1.0f);
             t.live->sample_levels[0] = 0.6f;
         },
         true, 0.3},
        {"the held note with both envelope flags: current level times the level",
         [](PanelLive& t) {
             t.note_held(1.0f);
             t.osc().adsr_on = 1;
             t.osc().adsr_mode = 1;
             t.live->sample_levels[0] = 0.8f;
         },
         true, 0.4},
        {"one envelope flag is not enough",
         [](PanelLive& t) {
             t.note_held(1.0f);
             t.osc().adsr_on = 1;
             t.live->sample_levels[0] = 0.8f;
         },
         false, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes first because it empties slot 0 as well, so the oscillator has to be
        // added again. No routes, macros or flags carry over from the previous case.
        model.patch = Patch{};
        add_oscillator(model.patch, 0, OscKind::Sub);
        live = &model.make_live();
        c.setup(*this);
        auto p = built();
        double v = -1;
        EXPECT_EQ(p->knobs[4]->live(v), c.shows);
        if (c.shows) {
            EXPECT_NEAR(v, c.value, 1e-5);
        }
    }
}

TEST(OscPanelOffscreen, NoLiveStateMeansNoLiveValues) {
    test::PageModel model;
    add_oscillator(model.patch, 0, OscKind::Sub);
    OscPanel p(model, 0, false);
    p.rect = {0, 0, 300, 600};
    p.on_layout();
    double v = -1;
    for (Knob* knob : p.knobs) EXPECT_FALSE(knob->live(v));
    // The top of the dial is +12 semitones. Without a live block the knobs show no live value but
    // still send their edits.
    p.knobs[1]->set(1.0);
    EXPECT_EQ(model.last_edit().value, 12.0f);
}

} // namespace
