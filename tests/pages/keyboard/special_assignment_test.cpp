// The keys that carry a tool, the colour of their markers, the providers' details as drawn and the
// controls they add.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "pages/keyboard/special_assignment.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/support/recording_renderer.h"
#include "tests/widgets/test_editor_model.h"
#include "widgets/button.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Records the assignments the EDIT buttons ask to edit; the rest is the widget tests' model.
class EditRecorder final : public test::TestEditorModel {
public:
    // Holds copies in the order of the presses, so an entry stays valid after the assignment it
    // came from has changed or gone.
    std::vector<SpecialAssignment> edited;

    void edit_special_assignment(SpecialAssignment const& assignment) override {
        edited.push_back(assignment);
    }
};

// Exact comparison of all four channels, alpha included; a colour that is off by a rounding step
// counts as different.
bool same(Color const& a, Color const& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

Color rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0, 1.0};
}

// Freeze keys 40 and 62, a bake block 60 -2 .. +3 (58..63), the ideal note 48.
Patch tools_patch() {
    Patch patch;
    patch.freeze_keys[0] = {40, 1.5f};
    // Slot 3 follows two unused slots, so a search that stops at the first empty one would miss
    // key 62. Its position 0 also shows that a zero position does not mean an empty slot.
    patch.freeze_keys[3] = {62, 0.0f};
    // The two reaches differ so that mixing them up shows: swapped, the block would be 57 to 62
    // instead of 58 to 63.
    patch.bake = {60, 2, 3};
    patch.ideal_note = 48;
    return patch;
}

TEST(SpecialAssignmentAt, FreezeKeysFirstThenTheBakeBlock) {
    Patch const patch = tools_patch();
    struct Row {
        int key;
        bool found;
        SpecialAssignmentKind kind;
    };
    using enum SpecialAssignmentKind;
    // 62 lies in the block as well, so it proves that freeze slots are searched first. 57 and 64
    // are the first keys outside each end of the block, -1 and 128 the first outside the MIDI
    // range.
    for (Row const& row : {Row{40, true, ENVELOPE_FREEZE}, Row{62, true, ENVELOPE_FREEZE},
                           Row{58, true, PITCH_BAKE}, Row{60, true, PITCH_BAKE}, Row{63, true, PITCH_BAKE},
                           Row{57, false, {}}, Row{64, false, {}}, Row{-1, false, {}}, Row{128, false, {}}}) {
        SCOPED_TRACE(row.key);
        // Preset to a key no row uses, so a failed lookup that still writes is caught.
        SpecialAssignment out{PITCH_BAKE, 999};
        EXPECT_EQ(special_assignment_at(patch, row.key, out), row.found);
        if (row.found) {
            EXPECT_EQ(out.kind, row.kind);
            EXPECT_EQ(out.key, row.key);
        } else {
            EXPECT_EQ(out.key, 999) << "written only on success";
        }
    }
    Patch no_block = patch;
    // A root of -1 means no block, whatever the reaches say. Taken as plain arithmetic, -1 with 12
    // either way would span -13 to 11 and wrongly claim 0 and 11.
    no_block.bake = {-1, 12, 12};
    SpecialAssignment out;
    for (int key : {-1, 0, 11, 12}) EXPECT_FALSE(special_assignment_at(no_block, key, out)) << key;
}

TEST(SpecialAssignmentProvider, OneSharedInstancePerKind) {
    auto const& freeze = special_assignment_provider(SpecialAssignmentKind::ENVELOPE_FREEZE);
    auto const& bake = special_assignment_provider(SpecialAssignmentKind::PITCH_BAKE);
    EXPECT_NE(&freeze, &bake);
    // 2 is neither of the two kinds. The lookup still returns a usable provider, the freeze one,
    // so callers get a reference without checking the kind first.
    EXPECT_EQ(&special_assignment_provider(static_cast<SpecialAssignmentKind>(2)), &freeze);
    EXPECT_EQ(&special_assignment_provider(SpecialAssignmentKind::PITCH_BAKE), &bake);
    Theme const theme = derive_theme({});
    EXPECT_TRUE(same(freeze.accent_color(theme), rgb(66, 185, 255)));
    EXPECT_TRUE(same(bake.accent_color(theme), rgb(94, 214, 122)));
}

TEST(NoteAnnotationColor, PendingAndShownToolsHideThePatchsOwn) {
    Patch const patch = tools_patch();
    Theme const theme = derive_theme({});
    Color const freeze = rgb(66, 185, 255);
    Color const bake = rgb(94, 214, 122);
    // Root -1 stands for no draft, so the patch's stored block is used.
    BakeBlock const none{-1, 5, 5};
    BakeBlock const draft{46, 1, 1}; // 45..47
    struct Row {
        int key;
        int pending;
        BakeBlock shown;
        bool marked;
        Color colour;
    };
    // The order the rows pin down is freeze, then bake, then the ideal note. A pending key
    // replaces all stored freeze keys, and a draft replaces the stored block, each without
    // touching the other. Key 62 with 50 pending loses its freeze mark but does not fall back to
    // the bake colour, although it lies in 58 to 63. In the last two rows 48 is the ideal note and
    // yet takes the pending colour, then the draft's, because {47, 1, 1} covers 46 to 48. Key 128
    // stays unmarked even when it is the pending key.
    for (Row const& row : {
             Row{40, -1, none, true, freeze},
             Row{60, -1, none, true, bake},
             Row{62, -1, none, true, freeze},
             Row{48, -1, none, true, theme.primary},
             Row{50, -1, none, false, {}},
             Row{-1, -1, none, false, {}},
             Row{128, 128, none, false, {}},
             Row{50, 50, none, true, freeze}, // the pending key
             Row{40, 50, none, false, {}},    // a stored freeze key while one is pending
             Row{60, 50, none, true, bake},   // the stored block stays
             Row{62, 50, none, false, {}},    // a freeze key inside the block: still a freeze key
             Row{46, -1, draft, true, bake},  // the draft
             Row{60, -1, draft, false, {}},   // the stored block under a draft
             Row{40, -1, draft, true, freeze},
             Row{48, 50, draft, true, theme.primary}, // the ideal note, last
             Row{48, 48, none, true, freeze},
             Row{48, -1, BakeBlock{47, 1, 1}, true, bake},
         }) {
        SCOPED_TRACE(testing::Message()
                     << "key " << row.key << ", pending " << row.pending << ", draft " << row.shown.key);
        // A grey that no row expects, so a call that reports a mark without writing its colour
        // fails.
        Color out{0.5, 0.5, 0.5, 0.5};
        EXPECT_EQ(note_annotation_color(patch, theme, row.key, row.pending, out, row.shown), row.marked);
        // The colour is checked only for marked keys; what `out` holds after a false result is not
        // fixed here.
        if (row.marked) {
            EXPECT_TRUE(same(out, row.colour));
        }
    }
    Patch stored_ideal = patch;
    // Puts the ideal note on a stored freeze key, a clash the table has only for a pending key and
    // a draft.
    stored_ideal.ideal_note = 40;
    Color out;
    ASSERT_TRUE(note_annotation_color(stored_ideal, theme, 40, -1, out, none));
    EXPECT_TRUE(same(out, freeze)) << "a stored freeze key before the ideal note";
}

TEST(NoteLabel, PitchClassAndOctave) {
    struct Row {
        int key;
        const char* label;
    };
    // The octave is the key divided by 12, rounded down, less 1: 60 gives 5 - 1 = 4. Negative keys
    // need the rounding down too: -1 is B of octave -2, whereas division that cuts towards zero
    // would give octave -1 and a negative index for the pitch class.
    for (Row const& row : {Row{60, "C4"}, Row{61, "C#4"}, Row{0, "C-1"}, Row{127, "G9"}, Row{36, "C2"},
                           Row{11, "B-1"}, Row{70, "A#4"}, Row{-1, "B-2"}, Row{-12, "C-2"}}) {
        EXPECT_EQ(note_label(row.key), row.label) << row.key;
    }
}

class Details : public testing::Test {
protected:
    test::RecordingRenderer renderer;
    std::shared_ptr<Skin> skin = flat_skin({}, 100, Size{});
    // The expected positions below derive from this: the left edge is 20, the right edge 20 + 240
    // = 260, and the lines sit at 30 + 14, 30 + 34 and 30 + 50.
    Rect const area{20, 30, 240, 100};

    std::vector<test::RecordingRenderer::Call> paint(SpecialAssignment const& assignment,
                                                     Patch const& patch) {
        // Tests paint several times with one renderer; without this the calls of earlier rows
        // would shift the indexes.
        renderer.calls.clear();
        Painter const painter(renderer, *skin);
        special_assignment_provider(assignment.kind).paint_details(painter, area, assignment, patch);
        // Returned as a copy, so a result outlives the next paint, which empties the recorder.
        return renderer.calls;
    }
};

TEST_F(Details, FreezeReadsBeatAndDutyOfItsSlot) {
    struct Row {
        float position;
        const char* line;
    };
    // The whole part plus one is the beat and the fraction is the duty, cut off and not rounded:
    // 2.5 gives beat 3 and 50%, 0.999 gives 99% and not 100%, 0.004 gives 0%.
    for (Row const& row :
         {Row{2.5f, "at Beat 3 : 50% duty cycle"}, Row{0.999f, "at Beat 1 : 99% duty cycle"},
          Row{3.0f, "at Beat 4 : 0% duty cycle"}, Row{0.004f, "at Beat 1 : 0% duty cycle"}}) {
        SCOPED_TRACE(row.line);
        Patch patch;
        // Another key in an earlier slot: the details must look the slot up by key and not take
        // the first used one.
        patch.freeze_keys[2] = {52, 7.25f};
        patch.freeze_keys[5] = {64, row.position};
        patch.freeze_keys[6] = {64, 1.5f}; // only the first slot of the key counts
        auto const calls = paint({SpecialAssignmentKind::ENVELOPE_FREEZE, 64}, patch);
        // Must stop the test on a wrong count, since the loop below indexes four calls.
        ASSERT_EQ(calls.size(), 4u);
        Theme const& theme = skin->theme;
        // The recorder keeps the text size in `rect.h` and the alignment in `value`, which is why
        // these fields are compared with those below.
        struct Text {
            const char* text;
            double x, y, size;
            int align;
            Color colour;
        };
        Text const expected[] = {
            {"ENVELOPE FREEZER", 20, 44, 11, 0, theme.text},
            {"E4", 260, 44, 10, 2, theme.primary},
            {"Hold this key to freeze envelope", 20, 64, 10, 0, theme.text_dim},
            {row.line, 20, 80, 10, 0, theme.primary},
        };
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(expected[i].text);
            EXPECT_EQ(calls[i].op, "text");
            EXPECT_EQ(calls[i].text, expected[i].text);
            EXPECT_EQ(calls[i].rect.x, expected[i].x);
            EXPECT_EQ(calls[i].rect.y, expected[i].y);
            EXPECT_EQ(calls[i].rect.h, expected[i].size);
            EXPECT_EQ(calls[i].value, expected[i].align);
            EXPECT_TRUE(same(calls[i].color, expected[i].colour));
        }
    }
    Patch patch;
    EXPECT_EQ(paint({SpecialAssignmentKind::ENVELOPE_FREEZE, 64}, patch)[3].text, "at Beat 1 : 0% duty cycle")
        << "no slot holds the key";
    // Key -1 equals the marker of an unused slot, so the lookup may match one; the text must still
    // be that of position 0.
    EXPECT_EQ(paint({SpecialAssignmentKind::ENVELOPE_FREEZE, -1}, patch)[3].text, "at Beat 1 : 0% duty cycle")
        << "unused slots hold -1";
}

TEST_F(Details, BakeReadsTheOffsetFromTheRootAndTheBlock) {
    Patch patch;
    // Spans 62 - 4 = 58 (A#3) to 62 + 3 = 65 (F4), which gives the range line.
    patch.bake = {62, 4, 3};
    patch.ideal_note = 60;
    struct Row {
        int key;
        const char* plays;
    };
    // The offset counts from the block's root 62, not from the ideal note 60 that the line names:
    // key 60 reads -2, although it is the ideal note itself. The root gets an explicit +0.
    for (Row const& row : {Row{60, "Plays C4 -2 st"}, Row{62, "Plays C4 +0 st"}, Row{65, "Plays C4 +3 st"}}) {
        SCOPED_TRACE(row.key);
        auto const calls = paint({SpecialAssignmentKind::PITCH_BAKE, row.key}, patch);
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].text, "PITCH BAKER");
        EXPECT_EQ(calls[1].text, note_label(row.key));
        EXPECT_EQ(calls[1].rect.x, 260);
        EXPECT_EQ(calls[2].text, row.plays);
        EXPECT_EQ(calls[2].rect.y, 64);
        EXPECT_TRUE(same(calls[2].color, skin->theme.text_dim));
        EXPECT_EQ(calls[3].text, "Keys A#3 to F4");
        EXPECT_EQ(calls[3].rect.y, 80);
    }
    // The line is left out, not drawn empty, so the range moves up from index 3 to index 2.
    patch.ideal_note = -1;
    auto const calls = paint({SpecialAssignmentKind::PITCH_BAKE, 62}, patch);
    ASSERT_EQ(calls.size(), 3u) << "no ideal note, no line of what it plays";
    EXPECT_EQ(calls[2].text, "Keys A#3 to F4");
}

TEST(AddControls, AnEditButtonThatEditsACopyOfTheAssignment) {
    // Shared by both kinds, so the count at the end shows that each press asked for exactly one
    // edit.
    EditRecorder model;
    for (auto kind : {SpecialAssignmentKind::ENVELOPE_FREEZE, SpecialAssignmentKind::PITCH_BAKE}) {
        // A new parent for each kind, otherwise the second round would find two children.
        Component parent;
        SpecialAssignment assignment{kind, 61};
        special_assignment_provider(kind).add_controls(parent, Rect{15, 25, 200, 120}, assignment, model);
        // Changes the caller's object after the button exists. The press must still report 61; an
        // action that held a reference would report 3.
        assignment.key = 3;
        ASSERT_EQ(parent.children.size(), 1u);
        auto* button = dynamic_cast<Button*>(parent.children[0].get());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->label, "EDIT");
        EXPECT_EQ(button->id, "special.assignment.edit");
        EXPECT_EQ(button->rect.x, 15);
        // 62 below the top of the area: 25 + 62 = 87. The button's size is fixed and does not
        // follow the area's 200 by 120.
        EXPECT_EQ(button->rect.y, 87);
        EXPECT_EQ(button->rect.w, 72);
        EXPECT_EQ(button->rect.h, 28);
        // Calling an empty action would throw, so the test stops here if none was set.
        ASSERT_TRUE(button->action);
        button->action();
        ASSERT_FALSE(model.edited.empty());
        EXPECT_EQ(model.edited.back().kind, kind);
        EXPECT_EQ(model.edited.back().key, 61);
    }
    EXPECT_EQ(model.edited.size(), 2u);
}

} // namespace
