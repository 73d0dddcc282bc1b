// The tools dialog and the envelope freezer in an offscreen editor with a live block: when the
// tools open, the freezer's deferred opening, OKAY against the patch's own rules for a freeze key,
// the freezer's read-outs and mode button, and that the freezer's mode never outlives the dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/apply_edit.h"
#include "pages/keyboard/piano.h"
#include "pages/keyboard/tool_dialogs.h"
#include "pages/keyboard/tools_dialog.h"
#include "render/skin.h"
#include "tests/editor/pointer_rig.h"
#include "tests/pages/keyboard/tool_rig.h"
#include "tests/support/recording_renderer.h"
#include "widgets/button.h"
#include "widgets/painter.h"
#include "widgets/slider.h"

namespace velmorant::ui {
namespace {

using test::rect_text;
using test::ToolRig;

// A NaN fails ordered comparisons and is unequal even to itself, so a range check has to be
// written with it in mind. The tests pass it as a beat to see that it is never stored, sent or
// shown.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The word carries the key plus one, which leaves 0 free to mean that no key is pending. Key 0 at
// beat 0 therefore still packs to a non-zero word, with 1 as its key part.
std::uint64_t pending(int key, float beat) {
    return pack_freezer_choice(beat, key + 1);
}

// The freezer for a new key, through the tools dialog's button and the next tick.
void open_freezer(ToolRig& rig) {
    // An ASSERT in this helper returns from the helper alone, so a test goes on after a failed
    // opening. The button merely asks for the freezer and the tick opens it; the settle on either
    // side runs 12 ticks of 0.05, past the dialogs' fades.
    rig.e().open_velm_tools();
    rig.settle();
    ASSERT_TRUE(rig.click("velm.tools.freezer"));
    rig.tick();
    ASSERT_EQ(rig.dialog_id(), kFreezerDialogId);
    rig.settle();
}

TEST(VelmTools, TheToolsDialogHoldsTheTwoToolsAndCancel) {
    ToolRig rig;
    // A leftover mode is planted first, so that the 0 read below shows that opening the tools
    // resets it.
    rig.live->tool_mode = 2;
    rig.e().open_velm_tools();
    ASSERT_EQ(rig.dialog_id(), kToolsDialogId);
    EXPECT_EQ(rig.live->tool_mode.load(), 0);
    Component const& dialog = *rig.e().dialog();
    EXPECT_EQ(rect_text(dialog.rect), rect_text(Rect{0, 0, 1200, 800}));
    struct Child {
        char const* id;
        char const* label;
        Rect rect;
    };
    // The rows are matched by index, so they stand in the dialog's child order. The margins agree
    // on both sides: the first button starts at 48 and CANCEL ends at 1020 + 132 = 1152, which is
    // 48 short of 1200. The two tools lie 16 apart, 48 + 240 + 16 = 304.
    std::vector<Child> const children = {{"velm.tools.freezer", "ENVELOPE FREEZER", {48, 110, 240, 240}},
                                         {"velm.tools.baker", "PITCH BAKER", {304, 110, 240, 240}},
                                         {"velm.tools.cancel", "CANCEL", {1020, 28, 132, 38}}};
    // Has to stop the test on a mismatch, because the loop and the two type checks below index the
    // children without a bounds check.
    ASSERT_EQ(dialog.children.size(), children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        auto const* button = dynamic_cast<Button const*>(dialog.children[i].get());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->id, children[i].id);
        EXPECT_EQ(button->label, children[i].label);
        EXPECT_EQ(rect_text(button->rect), rect_text(children[i].rect));
    }
    // Label and place would also fit a plain Button; the cast proves that the specialised types
    // are in use.
    EXPECT_NE(dynamic_cast<EnvelopeFreezerButton const*>(dialog.children[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<PitchBakerButton const*>(dialog.children[1].get()), nullptr);
}

TEST(VelmTools, NothingOpensWithoutALiveBlockOverADialogOrOverTheBrowser) {
    {
        // The rig still owns a live block here, but the editor's context holds a null pointer in
        // its place.
        ToolRig rig({.live = false});
        rig.e().open_velm_tools();
        EXPECT_EQ(rig.e().dialog(), nullptr) << "without a live block";
        rig.e().show_envelope_freezer(-1);
        EXPECT_EQ(rig.e().dialog(), nullptr);
        // With no block to read the beat from, the getter falls back to 0.
        EXPECT_EQ(rig.e().freezer_beat(), 0.0);
    }
    {
        ToolRig rig;
        rig.e().open_pitch_settings();
        rig.e().open_velm_tools();
        EXPECT_EQ(rig.dialog_id(), kPitchSettingsDialogId) << "over a dialog";
    }
    {
        test::PointerRig rig;
        // A successful opening would turn this 2 into 0, so finding it unchanged shows that the
        // refusal comes before anything is written.
        rig.live->tool_mode = 2;
        rig.open_browser();
        rig.e().open_velm_tools();
        EXPECT_EQ(rig.e().dialog(), nullptr) << "over the browser";
        EXPECT_EQ(rig.live->tool_mode.load(), 2) << "nothing changed";
    }
}

// The click leaves a request that the next tick carries out. Each case acts in the gap between the
// two, and the request must lapse if the tools dialog has been left in the meantime.
TEST(VelmTools, TheFreezerOpensAtTheNextTickOnlyWhileTheToolsAreStillOpen) {
    struct Case {
        char const* name;
        std::function<void(ToolRig&)> between; // after the button's press, before the tick
        bool opens;
    };
    std::vector<Case> const cases = {
        {"nothing", [](ToolRig&) {}, true},
        {"cancelled", [](ToolRig& r) { r.e().close_velm_tools(false); }, false},
        {"escaped", [](ToolRig& r) { r.escape(); }, false},
        {"dropped", [](ToolRig& r) { r.e().drop_dialog(); }, false},
        {"replaced", [](ToolRig& r) { r.e().open_pitch_settings(); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        // Stale values from an earlier session are planted in the three fields, so that the checks
        // at the end can see the opening clear them to 0, -1 and 0.
        rig.live->freezer_choice = pending(60, 1.0f);
        rig.live->freezer_rejected_key = 70;
        rig.live->freezer_pattern = 2;
        rig.e().open_velm_tools();
        rig.settle();
        ASSERT_TRUE(rig.click("velm.tools.freezer"));
        EXPECT_NE(rig.dialog_id(), kFreezerDialogId) << "not inside the press";
        c.between(rig);
        rig.tick();
        EXPECT_EQ(rig.dialog_id() == kFreezerDialogId, c.opens);
        // Mode 2 goes with an open freezer. The other endings must leave 0, the value that opening
        // the tools has set.
        EXPECT_EQ(rig.live->tool_mode.load(), c.opens ? 2 : 0);
        if (!c.opens) continue;
        EXPECT_EQ(rig.live->freezer_choice.load(), 0u) << "a new key: no assignment yet";
        EXPECT_EQ(rig.live->freezer_rejected_key.load(), -1);
        EXPECT_EQ(rig.live->freezer_pattern.load(), 0);
        EXPECT_EQ(freezer_status(rig.live->freezer_choice.load(), rig.e().freezer_beat()),
                  "No assignment yet");
    }
}

TEST(VelmTools, ThePitchBakerOpensAtTheNextTickOverTheTools) {
    ToolRig rig;
    rig.e().open_velm_tools();
    rig.settle();
    ASSERT_TRUE(rig.click("velm.tools.baker"));
    EXPECT_EQ(rig.dialog_id(), kToolsDialogId) << "not inside the press";
    rig.tick();
    EXPECT_EQ(rig.dialog_id(), kBakerDialogId);
    // Unlike the freezer, the baker leaves the mode at 0.
    EXPECT_EQ(rig.live->tool_mode.load(), 0);
}

// The patch serves as the judge: the edit that OKAY ought to send is applied to a copy, and
// whether the copy changes must agree with the table, the ring and the dialog. A rule altered in
// just one of the two places fails here.
TEST(VelmTools, OkayAssignsExactlyWhenThePatchTakesTheKey) {
    struct Case {
        char const* name;
        std::uint64_t word;
        double beat;
        std::function<void(Patch&)> setup;
        bool accepted;
    };
    auto none = [](Patch&) {};
    // Fills all eight slots with consecutive keys: from 20 they hold 20 to 27, so key 60 finds no
    // room while key 23 already owns slot 3. The inner lambda copies first_key because it outlives
    // this call.
    auto fill_slots = [](int first_key) {
        return [first_key](Patch& p) {
            for (int i = 0; i < 8; ++i) p.freeze_keys[std::size_t(i)] = {first_key + i, 1.0f};
        };
    };
    // Centred on 48 with 2 keys on either side, the block covers 46 to 50; 51 is the first key
    // free again.
    auto bake = [](Patch& p) { p.bake = BakeBlock{48, 2, 2}; };
    // Most limits come as a pair, one key on each side. In the last two rows the word packs a good
    // 1.5 while the live beat is bad, so a refusal shows that OKAY goes by the live beat and not
    // by the packed one.
    std::vector<Case> const cases = {
        {"no pending key", 0, 1.5, none, false},
        {"a free key", pending(60, 1.5f), 1.5, none, true},
        {"the lowest key at beat 0", pending(0, 0.0f), 0.0, none, true},
        {"the ideal note", pending(60, 1.5f), 1.5, [](Patch& p) { p.ideal_note = 60; }, false},
        {"beside the ideal note", pending(61, 1.5f), 1.5, [](Patch& p) { p.ideal_note = 60; }, true},
        {"the bake block's lowest key", pending(46, 1.5f), 1.5, bake, false},
        {"the bake block's highest key", pending(50, 1.5f), 1.5, bake, false},
        {"just above the bake block", pending(51, 1.5f), 1.5, bake, true},
        {"a pitch key, 84", pending(84, 1.5f), 1.5, none, false},
        {"a pitch key, 108", pending(108, 1.5f), 1.5, none, false},
        {"below the pitch keys", pending(83, 1.5f), 1.5, none, true},
        {"above the pitch keys", pending(109, 1.5f), 1.5, none, true},
        {"beyond the keys", pending(128, 1.5f), 1.5, none, false},
        {"eight other keys hold the slots", pending(60, 1.5f), 1.5, fill_slots(20), false},
        {"a held slot's own key", pending(23, 1.5f), 1.5, fill_slots(20), true},
        {"a negative beat", pending(60, 1.5f), -0.5, none, false},
        {"a NaN beat", pending(60, 1.5f), kNaN, none, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        // The patch is prepared before the dialog opens, so the snapshot taken later already
        // contains the setup.
        c.setup(rig.patch());
        open_freezer(rig);
        // Must follow the opening, which clears the pending word.
        rig.live->freezer_choice = c.word; // as the engine records a played key
        // Stored directly because set_freezer_beat would limit -0.5 to 0 and ignore a NaN, and the
        // bad beats would never reach OKAY.
        rig.live->freezer_beat = static_cast<float>(c.beat);
        // Empties the ring, so that what is read after the click comes from OKAY.
        rig.ring_edits();
        Patch const before = rig.patch();

        ASSERT_TRUE(rig.click("velm.freezer.okay"));
        // The tick lets the editor work off the click before the ring is read, since ring_edits
        // does not flush held-back edits itself.
        rig.tick();
        std::vector<Edit> const sent = rig.ring_edits();

        // The same row as the patch itself sees it.
        Edit edit;
        edit.kind = kind_of(EditKind::SetFreezeKey);
        // Undoes the packing. The empty word gives 0 - 1 = -1, an index the patch has to refuse as
        // well.
        edit.index = freezer_choice_key_plus_one(c.word) - 1;
        edit.value = static_cast<float>(c.beat);
        Patch changed = before;
        apply_edit(changed, edit);
        // Acceptance is read off as a change, so an accepted row must ask for something new: key
        // 23 moves from 1.0 to 1.5. Asking for 1.0 again would look like a refusal.
        bool const patch_changes = !(changed == before);
        EXPECT_EQ(patch_changes, c.accepted) << "the patch's own rule";

        EXPECT_EQ(sent.size(), c.accepted ? 1u : 0u);
        // The size check above does not stop the test, so it is repeated before indexing.
        if (c.accepted && sent.size() == 1) {
            EXPECT_EQ(sent[0], edit);
            EXPECT_TRUE(rig.patch() == changed);
        }
        EXPECT_TRUE(rig.patch() == (c.accepted ? changed : before));
        EXPECT_EQ(rig.dialog_closing(), c.accepted) << "a refusal keeps the dialog open";
        // Holds in both outcomes: an accepted dialog is still the current one while it fades out.
        EXPECT_EQ(rig.dialog_id(), kFreezerDialogId);
        // The mode drops to 0 as the closing starts, not when the fade is over.
        EXPECT_EQ(rig.live->tool_mode.load(), c.accepted ? 0 : 2);
    }
}

TEST(VelmTools, EditingAFreezeKeyShowsItsPositionAndSendsTheNewOne) {
    ToolRig rig;
    rig.patch().freeze_keys[2] = {60, 2.5f};
    // Given a key that already has a slot, the freezer opens at once, without the tools dialog or
    // a tick, and takes over that key's position.
    rig.e().show_envelope_freezer(60);
    ASSERT_EQ(rig.dialog_id(), kFreezerDialogId);
    rig.settle();
    EXPECT_EQ(rig.live->tool_mode.load(), 2);
    EXPECT_EQ(rig.live->freezer_choice.load(), pending(60, 2.5f));
    auto* const slider = rig.find<Slider>("velm.freezer.slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->label, "DUTY CYCLE");
    // The slider spans the four beats of the bar: 2.5 / 4 = 0.625.
    EXPECT_DOUBLE_EQ(slider->value(), 0.625);
    EXPECT_EQ(slider->text(), "2.50 BT");
    // Beats are counted from 1 in the text, so 2.5 lies in beat 3, and its fraction 0.5 becomes
    // 50%.
    EXPECT_EQ(freezer_status(rig.live->freezer_choice.load(), rig.e().freezer_beat()),
              "Assign to C4 - Freeze envelopes at Beat 3 : 50% duty cycle");

    slider->set(0.75); // the slider moves the beat the engine keeps in step
    EXPECT_EQ(rig.e().freezer_beat(), 3.0);
    rig.ring_edits();
    ASSERT_TRUE(rig.click("velm.freezer.okay"));
    rig.tick();
    std::vector<Edit> const sent = rig.ring_edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, kind_of(EditKind::SetFreezeKey));
    EXPECT_EQ(sent[0].index, 60);
    EXPECT_EQ(sent[0].sub, 0);
    // 0.75 * 4 = 3.0, the slider's new beat and not the 2.5 loaded at the opening.
    EXPECT_EQ(sent[0].value, 3.0f);
    // Slot 2 itself is updated, because the key already lived there.
    EXPECT_EQ(rig.patch().freeze_keys[2].position, 3.0f);
}

TEST(VelmTools, TheStatusLineNamesTheKeyBeatAndDuty) {
    struct Case {
        std::uint64_t word;
        double beat;
        char const* text;
    };
    // The duty is cut off, not rounded: 3.999 gives beat 4 at 99%. The bar's end, 4.0, reads as
    // beat 5 at 0%, and a NaN reads as beat 0. Octaves count from -1, so key 36 is C2 (36 / 12 -
    // 1) and key 127 is G9.
    std::vector<Case> const cases = {
        {0, 2.5, "No assignment yet"},
        {pending(60, 2.5f), 2.5, "Assign to C4 - Freeze envelopes at Beat 3 : 50% duty cycle"},
        {pending(61, 0.0f), 0.0, "Assign to C#4 - Freeze envelopes at Beat 1 : 0% duty cycle"},
        {pending(36, 3.999f), 3.999, "Assign to C2 - Freeze envelopes at Beat 4 : 99% duty cycle"},
        {pending(0, 4.0f), 4.0, "Assign to C-1 - Freeze envelopes at Beat 5 : 0% duty cycle"},
        {pending(127, 1.25f), 1.25, "Assign to G9 - Freeze envelopes at Beat 2 : 25% duty cycle"},
        {pending(60, 0.0f), kNaN, "Assign to C4 - Freeze envelopes at Beat 1 : 0% duty cycle"},
    };
    for (Case const& c : cases) EXPECT_EQ(freezer_status(c.word, c.beat), c.text) << c.beat;
}

TEST(VelmTools, TheBeatIsLimitedToTheBarAndTheSliderFollowsIt) {
    struct Case {
        double asked;
        float stored;
        double slider;
        char const* text;
    };
    // Beats are held to 0 to 4 and the slider shows a quarter of them: 1.25 / 4 = 0.3125. The last
    // row must stay last, since the NaN check after the loop expects its 1.25 to be still stored.
    std::vector<Case> const cases = {{-1, 0.0f, 0.0, "0.00 BT"},
                                     {9, 4.0f, 1.0, "4.00 BT"},
                                     {4, 4.0f, 1.0, "4.00 BT"},
                                     {1.25, 1.25f, 0.3125, "1.25 BT"}};
    ToolRig rig;
    open_freezer(rig);
    auto* const slider = rig.find<Slider>("velm.freezer.slider");
    ASSERT_NE(slider, nullptr);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.asked);
        rig.e().set_freezer_beat(c.asked);
        EXPECT_EQ(rig.live->freezer_beat.load(), c.stored);
        EXPECT_DOUBLE_EQ(slider->value(), c.slider);
        EXPECT_EQ(slider->text(), c.text);
    }
    rig.e().set_freezer_beat(kNaN);
    EXPECT_EQ(rig.live->freezer_beat.load(), 1.25f) << "a NaN is no position";
    rig.live->freezer_beat = 7.0f; // beyond the bar, as only a stray store leaves it
    // Read straight from the live beat, 7 / 4 would be 1.75; the slider limits it to its own
    // range.
    EXPECT_DOUBLE_EQ(slider->value(), 1.0);
}

TEST(VelmTools, TheModeButtonCyclesTheAuditionModesAndClearsTheRefusedKey) {
    ToolRig rig;
    open_freezer(rig);
    auto* const mode = rig.find<Button>("velm.freezer.mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->label_fn(), "AUDITION: HELD NOTE");
    // Four clicks lead through the modes and back to the one the freezer opens with, which proves
    // the wrap from OFF.
    for (char const* name : {"EACH BEAT", "FROZEN", "OFF", "HELD NOTE"}) {
        // Planted again in each round, so that each click has a refused key to clear.
        rig.live->freezer_rejected_key = 70;
        ASSERT_TRUE(rig.click("velm.freezer.mode"));
        EXPECT_EQ(mode->label_fn(), std::string("AUDITION: ") + name);
        EXPECT_EQ(rig.live->freezer_rejected_key.load(), -1);
    }
    rig.live->freezer_pattern = -3; // a stray value shows as the nearest mode, and cycles on
    EXPECT_EQ(mode->label_fn(), "AUDITION: HELD NOTE");
    ASSERT_TRUE(rig.click("velm.freezer.mode"));
    // The step starts from the stored value, not from the mode shown: -3 + 1 = -2, which wraps to
    // 2 among four modes. Stepping from the shown mode 0 would have given 1.
    EXPECT_EQ(rig.live->freezer_pattern.load(), 2);
}

// The texts the freezer's own painting draws, in order.
std::vector<std::string> freezer_texts(ToolRig& rig) {
    auto* dialog = dynamic_cast<FreezeWizardDialog*>(rig.e().dialog());
    // ASSERT cannot be used in a function that returns a value, hence the explicit return below.
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return {};
    std::shared_ptr<Skin> const skin = flat_skin(ThemeSpec{}, 100, Size{1200, 800});
    test::RecordingRenderer recorder;
    // Paints the dialog's own content without its children, so button labels such as OKAY do not
    // turn up in the list.
    dialog->paint(Painter(recorder, *skin, true));
    std::vector<std::string> out;
    for (auto const& call : recorder.calls)
        if (call.op == "text") out.push_back(call.text);
    return out;
}

TEST(VelmTools, TheFreezerSaysWhyNoKeyIsRecorded) {
    struct Case {
        int mode;
        int refused;
        char const* line; // after the status line; empty for none
    };
    // Off takes precedence: with mode 3 the refused key is not mentioned, as the last row shows.
    std::vector<Case> const cases = {
        {0, -1, ""},
        {0, 70, "No freezer can take that key."},
        {2, 70, "No freezer can take that key."},
        {3, -1, "Off: select an audition mode to record."},
        {3, 70, "Off: select an audition mode to record."},
    };
    ToolRig rig;
    open_freezer(rig);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.refused));
        rig.live->freezer_pattern = c.mode;
        rig.live->freezer_rejected_key = c.refused;
        std::vector<std::string> expected = {
            "ENVELOPE FREEZER", "Set the duty cycle, then press a key to assign it.", "1", "2", "3", "4",
            "No assignment yet"};
        // No line means one text fewer in the list, not an empty text.
        if (*c.line) expected.push_back(c.line);
        EXPECT_EQ(freezer_texts(rig), expected);
    }
}

TEST(VelmTools, TheFreezerModeEndsWithTheDialog) {
    struct Case {
        char const* name;
        std::function<void(ToolRig&)> end;
    };
    std::vector<Case> const cases = {
        {"CANCEL", [](ToolRig& r) { r.click("velm.freezer.cancel"); }},
        {"OKAY",
         [](ToolRig& r) {
             // OKAY refuses without a pending key and would leave the dialog open.
             r.live->freezer_choice = pending(60, 1.0f);
             r.click("velm.freezer.okay");
         }},
        {"Escape", [](ToolRig& r) { EXPECT_TRUE(r.escape()); }},
        {"a drop", [](ToolRig& r) { r.e().drop_dialog(); }},
        {"the editor's destruction", [](ToolRig& r) { r.editor.reset(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        open_freezer(rig);
        ASSERT_EQ(rig.live->tool_mode.load(), 2);
        c.end(rig);
        // Checked before any tick, so the mode has to end with the action itself and not with the
        // fade. After the editor's destruction the block can still be read because the rig owns
        // it.
        EXPECT_EQ(rig.live->tool_mode.load(), 0);
        if (!rig.editor) continue;
        for (int i = 0; i < 6; ++i) rig.tick();
        EXPECT_EQ(rig.e().dialog(), nullptr) << "faded out and dropped";
        EXPECT_EQ(rig.live->tool_mode.load(), 0);
    }
}

TEST(VelmTools, TheFreezerCardSitsAboveTheKeyboard) {
    ToolRig rig;
    open_freezer(rig);
    auto const* dialog = dynamic_cast<FreezeWizardDialog const*>(rig.e().dialog());
    ASSERT_NE(dialog, nullptr);
    // Searched from the page's root, as the dialog has a keyboard of its own under another id.
    Component const* const page_piano = rig.e().root()->find("piano");
    ASSERT_NE(page_piano, nullptr);
    Rect const keys = page_piano->rect;
    // Centred across the window, (1200 - 620) / 2 = 290. The 246 above the keys is the card's
    // height of 240 plus a gap of 6.
    EXPECT_EQ(rect_text(dialog->panel), rect_text(Rect{290, keys.y - 246, 620, 240}));
    EXPECT_EQ(dialog->panel.y + dialog->panel.h, keys.y - 6);
    auto const* piano = dynamic_cast<Piano const*>(dialog->find("velm.freezer.piano"));
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(rect_text(piano->rect), rect_text(keys)) << "exactly over the page's keyboard";
    Rect const& p = dialog->panel;
    EXPECT_EQ(rect_text(dialog->duty_rect), rect_text(Rect{p.x + 18, p.y + 116, p.w - 36, 34}));
    // The buttons are placed from the card's right edge: OKAY ends 105 - 85 = 20 before it, and
    // CANCEL ends 202 - 105 - 85 = 12 before OKAY.
    EXPECT_EQ(rect_text(rig.find("velm.freezer.okay")->rect),
              rect_text(Rect{p.x + p.w - 105, p.y + 198, 85, 30}));
    EXPECT_EQ(rect_text(rig.find("velm.freezer.cancel")->rect),
              rect_text(Rect{p.x + p.w - 202, p.y + 198, 85, 30}));
    EXPECT_EQ(rect_text(rig.find("velm.freezer.mode")->rect), rect_text(Rect{p.x + 18, p.y + 66, 180, 32}));

    // No editor is this narrow: the constructor alone, for a 600-wide window.
    FreezeWizardDialog const narrow(rig.e(), Size{600, 500});
    // The card gives up its 620 to keep 12 free on either side: 600 - 24 = 576.
    EXPECT_EQ(narrow.panel.w, 576);
    EXPECT_EQ(narrow.panel.x, 12);
    FreezeWizardDialog const odd(rig.e(), Size{1201, 800});
    // (1201 - 620) / 2 is 290.5; whole coordinates keep the card on the pixel grid.
    EXPECT_EQ(odd.panel.x, 290) << "rounded down";
}

TEST(VelmTools, TheFreezerHashFollowsWhatTheEngineRecords) {
    ToolRig rig;
    open_freezer(rig);
    auto const* dialog = dynamic_cast<FreezeWizardDialog const*>(rig.e().dialog());
    ASSERT_NE(dialog, nullptr);
    // Starts from a fresh Hash on each call, so two results differ only through the dialog's
    // state.
    auto hash_of = [&] {
        Hash h;
        dialog->hash(h);
        return h.value;
    };
    // The engine can write these live fields without going through the dialog, so the hash has to
    // cover them. The changes pile up, but each is compared with the hash just before it, and so
    // must differ from the value already there.
    std::vector<std::function<void()>> const changes = {
        [&] { rig.live->freezer_choice = pending(60, 1.0f); }, [&] { rig.live->freezer_rejected_key = 70; },
        [&] { rig.live->freezer_pattern = 3; }, [&] { rig.live->freezer_beat = 2.0f; }};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        std::uint64_t const before = hash_of();
        changes[i]();
        EXPECT_NE(hash_of(), before) << "change " << i;
    }
}

} // namespace
} // namespace velmorant::ui
