// The pitch baker in a real editor with a live block: the first draft it proposes, the three fields
// against the block's problems, the bake status, OKAY and CANCEL, the draft's end, and the draft
// word that the engine and the keyboards read while the editor writes it.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "model/bake_block.h"
#include "pages/keyboard/pitch_baker_dialog.h"
#include "pages/keyboard/tool_dialogs.h"
#include "tests/pages/keyboard/tool_rig.h"

namespace velmorant::ui {
namespace {

using test::ToolRig;

// Runs the pitch baker dialog inside an editor and checks the draft, the live block, the patch and
// the painted text. Tests set up the patch before opening the dialog, because the first draft is
// worked out from the ideal note, the freeze keys and the stored block. A field step either
// replaces the draft, which the live block then carries too, or is refused with a reason and
// leaves it alone. OKAY turns the draft into a patch edit, and closing the dialog clears it from
// the live block. The last test reads drafts from a second thread and compares sets of blocks, for
// which it needs an ordering.
struct BlockOrder {
    bool operator()(BakeBlock const& a, BakeBlock const& b) const {
        return std::tie(a.key, a.below, a.above) < std::tie(b.key, b.below, b.above);
    }
};
using Blocks = std::set<BakeBlock, BlockOrder>;

// Null when no dialog is open or when the open one is of another kind, so it also tells whether
// the baker is showing.
PitchBakeDialog* baker(ToolRig& rig) {
    return dynamic_cast<PitchBakeDialog*>(rig.e().dialog());
}

// The status well's line and the bake status line, as the dialog paints them.
struct Lines {
    std::string status;
    Color status_color;
    std::string bake; // empty when not drawn
};
// Finds the two lines by the exact height of their text, 132 and 165 below the panel's top. If the
// dialog's layout moves them, these offsets must follow, or the strings come back empty. Without a
// baker both are empty as well.
Lines lines_of(ToolRig& rig) {
    Lines out;
    PitchBakeDialog* const dialog = baker(rig);
    if (!dialog) return out;
    for (auto const& call : rig.texts_of(*dialog)) {
        if (call.rect.y == dialog->panel.y + 132.0) {
            out.status = call.text;
            out.status_color = call.color;
        }
        if (call.rect.y == dialog->panel.y + 165.0) out.bake = call.text;
    }
    return out;
}

// Adds up the differences of all four channels, so tiny rounding passes but a change in any one
// channel does not.
bool same(Color const& a, Color const& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a) < 1e-6;
}

TEST(PitchBaker, TheFirstDraftIsTheUsableBlockNearestAnOctaveUp) {
    struct Case {
        char const* name;
        int ideal;
        std::vector<int> freeze_keys;
        BakeBlock patch_block;
        BakeBlock draft;
        // Null where the case does not check the text.
        char const* status;
    };
    // An octave above ideal 60 is 72, covering 67 to 77. For ideal 72 the octave would reach the
    // pitch keys, which begin at 84, so the root drops to 78 and covers 73 to 83. A freeze key at
    // 70 blocks 67 to 77; root 76 starts just past it at 71, while going down to 64 would cover
    // the ideal note. In the last case the freeze keys are eleven apart and leave ten keys between
    // them, one fewer than the block needs.
    Case const cases[] = {
        {"ideal C4",
         60,
         {},
         {-1, 5, 5},
         {72, 5, 5},
         "Keys G4 to F5 - C5 plays C4, each key a semitone apart"},
        {"ideal C5: above would touch the pitch keys",
         72,
         {},
         {-1, 5, 5},
         {78, 5, 5},
         "Keys C#5 to B5 - F#5 plays C5, each key a semitone apart"},
        {"a freeze key in the way", 60, {70}, {-1, 5, 5}, {76, 5, 5}, nullptr},
        {"the patch's usable block", 60, {}, {48, 3, 2}, {48, 3, 2}, nullptr},
        {"the patch's block covers the ideal note", 60, {}, {58, 3, 3}, {72, 5, 5}, nullptr},
        {"the patch's block covers a freeze key", 60, {47}, {48, 3, 3}, {72, 5, 5}, nullptr},
        {"no ideal note", -1, {}, {48, 3, 3}, {-1, 5, 5}, "Set an ideal note first."},
        {"no room", 60, {35, 46, 57, 68, 79}, {-1, 5, 5}, {-1, 5, 5}, "There is no room for the keys."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        rig.patch().ideal_note = c.ideal;
        for (std::size_t i = 0; i < c.freeze_keys.size(); ++i)
            rig.patch().freeze_keys[i] = {c.freeze_keys[i], 1.0f};
        rig.patch().bake = c.patch_block;
        // Set beforehand so that the check for 0 below proves that opening the baker resets it.
        rig.live->tool_mode = 2;
        rig.e().show_pitch_baker();
        ASSERT_NE(baker(rig), nullptr);
        EXPECT_EQ(rig.e().pitch_baker_draft(), c.draft);
        EXPECT_EQ(bake_draft_of(*rig.live), c.draft) << "the engine bakes the draft";
        EXPECT_EQ(rig.live->tool_mode.load(), 0);
        if (c.draft.key >= 0) {
            // Null means the block breaks no rule.
            EXPECT_EQ(bake_block_problem(rig.patch(), c.draft), nullptr);
        }
        rig.tick();
        // The offset is the root's distance from the ideal note, 72 - 60 = 12 in the first case,
        // and 0 while there is no draft.
        EXPECT_EQ(rig.field("velm.baker.offset").get(), c.draft.key < 0 ? 0 : c.draft.key - c.ideal);
        Lines const lines = lines_of(rig);
        if (c.status) {
            EXPECT_EQ(lines.status, c.status);
        }
        EXPECT_EQ(lines.bake.empty(), c.draft.key < 0) << "the bake status only with a draft";
    }
}

TEST(PitchBaker, TheDialogLiesOverThePageKeyboard) {
    ToolRig rig;
    rig.patch().ideal_note = 60;
    rig.e().show_pitch_baker();
    PitchBakeDialog* const dialog = baker(rig);
    ASSERT_NE(dialog, nullptr);
    Rect const keys = rig.e().root()->find("piano")->rect;
    // The dialog has a keyboard of its own, which must cover the page's exactly so that the keys
    // do not seem to move when it opens.
    Component* const own = dialog->find("velm.baker.piano");
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->rect.x == keys.x && own->rect.y == keys.y && own->rect.w == keys.w &&
                own->rect.h == keys.h);
    EXPECT_EQ(dialog->panel.w, 620.0);
    // A panel 620 wide at 290 leaves another 290 on the right of a 1200 wide page.
    EXPECT_EQ(dialog->panel.x, 290.0);
    EXPECT_EQ(dialog->panel.y + dialog->panel.h, keys.y - 10.0);
    for (char const* id :
         {"velm.baker.offset.down", "velm.baker.offset.up", "velm.baker.below.down", "velm.baker.below.up",
          "velm.baker.above.down", "velm.baker.above.up", "velm.baker.cancel", "velm.baker.okay"})
        EXPECT_NE(dialog->find(id), nullptr) << id;
}

// Each step goes through the field as a press on its button does, so the refusal flashes it and the
// reason shows in the status well.
TEST(PitchBaker, FieldStepsAreCheckedAsTheBlockIs) {
    struct Case {
        char const* name;
        int ideal;
        int freeze_key;
        BakeBlock start;
        char const* field;
        int steps; // the sign is the direction
        BakeBlock after;
        char const* problem; // of the last step; "" accepted
    };
    // From root 72, six steps down reach 66, covering 61 to 71; the seventh would cover 60 and is
    // refused, so the draft stays at 66. In the same way 11 keys below or above still fit and the
    // twelfth does not. Reaching the field's own limits of 0 and 12 is no problem: further steps
    // change nothing and give no reason. Root 115 with 12 above ends at 127, so one more step runs
    // off the keyboard.
    Case const cases[] = {
        {"offset down to just above the ideal note",
         60,
         -1,
         {72, 5, 5},
         "velm.baker.offset",
         -6,
         {66, 5, 5},
         ""},
        {"offset onto the ideal note",
         60,
         -1,
         {72, 5, 5},
         "velm.baker.offset",
         -7,
         {66, 5, 5},
         "The keys cover the ideal note."},
        {"keys below onto the ideal note",
         60,
         -1,
         {72, 5, 5},
         "velm.baker.below",
         7,
         {72, 11, 5},
         "The keys cover the ideal note."},
        {"keys above into the pitch keys",
         60,
         -1,
         {72, 5, 5},
         "velm.baker.above",
         7,
         {72, 5, 11},
         "The keys cover the pitch keys."},
        {"keys below onto a freeze key",
         60,
         66,
         {72, 5, 5},
         "velm.baker.below",
         1,
         {72, 5, 5},
         "The keys cover a freezer key."},
        {"keys above stop at 12", 100, -1, {115, 5, 11}, "velm.baker.above", 3, {115, 5, 12}, ""},
        {"offset runs the keys off the keyboard",
         100,
         -1,
         {115, 5, 12},
         "velm.baker.offset",
         1,
         {115, 5, 12},
         "The keys run off the keyboard."},
        {"keys below down to none", 60, -1, {72, 1, 5}, "velm.baker.below", -3, {72, 0, 5}, ""},
        {"no ideal note", -1, -1, {-1, 5, 5}, "velm.baker.below", 1, {-1, 5, 5}, "Set an ideal note first."},
        {"no ideal note, offset",
         -1,
         -1,
         {-1, 5, 5},
         "velm.baker.offset",
         1,
         {-1, 5, 5},
         "Set an ideal note first."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        rig.patch().ideal_note = c.ideal;
        rig.patch().freeze_keys[0].key = c.freeze_key;
        rig.patch().bake = c.start;
        rig.e().show_pitch_baker();
        // The start block must be usable as it stands, or opening the dialog would have proposed
        // another one and the steps would begin elsewhere.
        ASSERT_EQ(rig.e().pitch_baker_draft(), c.start);
        NumberField& field = rig.field(c.field);
        // Steps are taken singly, so after a refusal the draft rests at the last accepted one.
        for (int i = 0; i < std::abs(c.steps); ++i) field.step(c.steps > 0 ? 1 : -1);
        EXPECT_EQ(rig.e().pitch_baker_draft(), c.after);
        EXPECT_EQ(baker(rig)->problem, c.problem);
        // No tick has run since the last step, so the flash of a refusal is still at its full 1.0.
        EXPECT_EQ(field.flash, *c.problem ? 1.0 : 0.0);
        Lines const lines = lines_of(rig);
        if (*c.problem) {
            EXPECT_EQ(lines.status, c.problem);
            EXPECT_TRUE(same(lines.status_color, kBakerErrorColor));
        } else {
            EXPECT_FALSE(same(lines.status_color, kBakerErrorColor));
        }
    }
}

TEST(PitchBaker, ADraftIsStoredOnlyWhenTheBlockHasNoProblem) {
    ToolRig rig;
    rig.patch().ideal_note = 60;
    rig.patch().freeze_keys[0].key = 40;
    rig.e().show_pitch_baker();
    // With ideal note 60 and a freeze key at 40, {62, 2, 2} covers the first and {42, 2, 2} the
    // second, {80, 0, 4} reaches the pitch keys at 84, {3, 5, 0} begins at -2 and {124, 0, 5} ends
    // at 129. {48, 3, 3} covers 45 to 51 and is fine.
    BakeBlock const blocks[] = {{72, 5, 5},  {-1, 5, 5}, {128, 0, 0}, {72, 13, 0}, {72, 0, -1},  {3, 5, 0},
                                {124, 0, 5}, {62, 2, 2}, {42, 2, 2},  {80, 0, 4},  {110, 2, 12}, {48, 3, 3}};
    for (BakeBlock const& block : blocks) {
        // Read again for each block, since an accepted one becomes the draft that the next refusal
        // must keep.
        BakeBlock const before = rig.e().pitch_baker_draft();
        char const* const problem = bake_block_problem(rig.patch(), block);
        EXPECT_EQ(rig.e().set_pitch_baker_draft(block), problem ? problem : "") << block.key;
        EXPECT_EQ(rig.e().pitch_baker_draft(), problem ? before : block) << block.key;
    }
}

TEST(PitchBaker, TheBakeStatusCountsTheDraftsFinishedSlots) {
    struct Case {
        bool busy;
        bool ready;
        int done; // slots of the draft at 1
        char const* text;
    };
    // The draft has 5 + 1 + 5 = 11 slots. While a bake is busy its count is shown even if the
    // samples are ready, as the second case has it.
    for (Case const& c :
         {Case{true, false, 3, "Baking 3 / 11"}, Case{true, true, 11, "Baking 11 / 11"},
          Case{false, true, 11, "Samples ready."}, Case{false, false, 0, "Waiting for audio..."}}) {
        ToolRig rig;
        rig.patch().ideal_note = 60;
        rig.e().show_pitch_baker();
        rig.live->bake_busy = c.busy ? 1 : 0;
        rig.live->bake_ready = c.ready ? 1 : 0;
        // Slots outside the draft's 7..17 count for nothing.
        rig.live->bake_progress[0] = 1.0f;
        rig.live->bake_progress[24] = 1.0f;
        // The first slot gets 1.5 to show that values past 1 count as finished once; the next
        // unfinished one gets 0.99, which must not be rounded up.
        for (int s = 7; s < 7 + c.done; ++s) rig.live->bake_progress[std::size_t(s)] = s == 7 ? 1.5f : 1.0f;
        if (c.done < 11) rig.live->bake_progress[std::size_t(7 + c.done)] = 0.99f;
        EXPECT_EQ(lines_of(rig).bake, c.text);
        EXPECT_EQ(baked_slots(*rig.live, rig.e().pitch_baker_draft()), c.done);
    }
}

TEST(PitchBaker, OkayStoresTheDraftAndARefusedOneKeepsTheDialogOpen) {
    {
        SCOPED_TRACE("accepted");
        ToolRig rig;
        rig.patch().ideal_note = 60;
        rig.e().show_pitch_baker();
        rig.settle();
        // Called just to take out the edits made so far, so that the next call returns what OKAY
        // sends and nothing else.
        rig.sent();
        rig.click("velm.baker.okay");
        std::vector<Edit> const sent = rig.sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, 13);
        // The root travels as the index, the two sizes as sub and value.
        EXPECT_EQ(sent[0].index, 72);
        EXPECT_EQ(sent[0].sub, 5);
        EXPECT_EQ(sent[0].value, 5.0f);
        EXPECT_EQ(rig.patch().bake, (BakeBlock{72, 5, 5}));
        EXPECT_EQ(rig.live->tool_mode.load(), 0);
        // The dialog fades before it goes, so it has to be given time before the checks for its
        // end.
        rig.settle();
        EXPECT_EQ(rig.e().dialog(), nullptr) << "faded out and dropped";
        EXPECT_EQ(bake_draft_of(*rig.live).key, -1) << "the keyboards go back to the patch's block";
    }
    for (char const* how : {"ideal note moved under the draft", "no ideal note"}) {
        SCOPED_TRACE(how);
        ToolRig rig;
        rig.patch().ideal_note = std::string(how) == "no ideal note" ? -1 : 60;
        rig.patch().bake = {40, 2, 2};
        rig.e().show_pitch_baker();
        // The draft covers 38 to 42 and was fine when proposed; moving the ideal note to 41
        // afterwards makes it unusable, so OKAY must check again and not rely on the earlier
        // result.
        if (rig.patch().ideal_note >= 0) rig.patch().ideal_note = 41;
        rig.settle();
        rig.sent();
        rig.click("velm.baker.okay");
        rig.settle();
        EXPECT_TRUE(rig.sent().empty());
        PitchBakeDialog* const dialog = baker(rig);
        ASSERT_NE(dialog, nullptr) << "stays open";
        // A negative value means that closing has not begun.
        EXPECT_LT(dialog->closing_at, 0.0);
        EXPECT_EQ(rig.patch().bake, (BakeBlock{40, 2, 2})) << "the patch keeps its block";
        // Worked out afresh from the patch as it is now, so the dialog has to show the current
        // reason.
        char const* const problem = bake_block_problem(rig.patch(), rig.e().pitch_baker_draft());
        ASSERT_NE(problem, nullptr);
        EXPECT_EQ(dialog->problem, problem);
        Lines const lines = lines_of(rig);
        EXPECT_EQ(lines.status, problem);
        EXPECT_TRUE(same(lines.status_color, kBakerErrorColor));
        rig.click("velm.baker.cancel");
        rig.settle();
        EXPECT_EQ(rig.e().dialog(), nullptr) << "CANCEL still closes";
    }
}

TEST(PitchBaker, EveryEndOfTheDialogEndsTheDraft) {
    for (char const* how : {"cancel", "escape", "another dialog", "editor closed"}) {
        SCOPED_TRACE(how);
        ToolRig rig;
        rig.patch().ideal_note = 60;
        rig.patch().bake = {40, 2, 2};
        rig.e().show_pitch_baker();
        rig.settle();
        ASSERT_EQ(bake_draft_of(*rig.live), (BakeBlock{40, 2, 2}));
        std::string const h = how;
        if (h == "cancel") rig.click("velm.baker.cancel");
        if (h == "escape") {
            EXPECT_TRUE(rig.e().escape());
        }
        if (h == "another dialog") rig.e().open_pitch_settings();
        // The live block belongs to the rig and outlives the editor, so it can still be read
        // below. The editor itself is gone, hence the guards around each later use.
        if (h == "editor closed") rig.editor.reset();
        if (rig.editor) rig.settle();
        if (rig.editor) {
            EXPECT_EQ(baker(rig), nullptr);
        }
        // Ending a draft clears its key and leaves the sizes, so the key alone tells whether there
        // is one.
        EXPECT_EQ(bake_draft_of(*rig.live), (BakeBlock{-1, 2, 2}));
        if (rig.editor) {
            EXPECT_TRUE(rig.sent().empty());
        }
    }
}

TEST(PitchBaker, TheToolsDialogOpensItAtTheNextTick) {
    {
        ToolRig rig;
        rig.patch().ideal_note = 60;
        rig.e().open_velm_tools();
        // This call just leaves a request; the next tick opens the baker in place of the tools
        // dialog.
        rig.e().start_pitch_baker();
        EXPECT_EQ(baker(rig), nullptr) << "not inside the press";
        rig.tick();
        EXPECT_NE(baker(rig), nullptr);
    }
    {
        ToolRig rig;
        rig.patch().ideal_note = 60;
        rig.e().open_velm_tools();
        rig.e().start_pitch_baker();
        // Dropping the tools dialog cancels the waiting request, so the tick must open nothing and
        // the live block must stay without a draft.
        rig.e().drop_dialog();
        rig.tick();
        EXPECT_EQ(rig.e().dialog(), nullptr) << "the tools dialog went in between";
        EXPECT_EQ(bake_draft_of(*rig.live).key, -1);
    }
    {
        // Without an engine there is no live block to carry a draft, so both calls must do nothing
        // and the draft keeps its default.
        Editor offscreen(EditorContext{}, nullptr);
        offscreen.start_pitch_baker();
        offscreen.show_pitch_baker();
        offscreen.tick(1.0);
        EXPECT_EQ(offscreen.dialog(), nullptr) << "no engine, no baker";
        EXPECT_EQ(offscreen.pitch_baker_draft(), (BakeBlock{-1, 5, 5}));
    }
}

// The engine and the keyboards read the draft without a lock while the editor changes it; every
// block they see must be one the editor wrote, never the key of one and the sizes of another.
TEST(PitchBakerConcurrency, AReaderSeesOnlyWrittenDrafts) {
    ToolRig rig;
    rig.patch().ideal_note = 60;
    rig.e().show_pitch_baker();
    NumberField& offset = rig.field("velm.baker.offset");
    NumberField& below = rig.field("velm.baker.below");
    // Holds the draft from before the first step too, since the reader may start looking before
    // anything changes.
    Blocks written{BakeBlock{}, rig.e().pitch_baker_draft()};

    // The flag can be read relaxed because it guards no data: the join below is what makes the
    // reader's set visible here. Until then each thread touches its own set and neither needs a
    // lock.
    std::atomic<bool> stop{false};
    Blocks seen;
    std::thread reader([&] {
        while (!stop.load(std::memory_order_relaxed)) seen.insert(bake_draft_of(*rig.live));
    });
    // The key and the keys below climb in turn and come down again, so a block mixed from two
    // drafts (72 with 7 below, say) is one that was never written.
    for (int round = 0; round < 3000; ++round) {
        // The path goes from (72, 5) to (73, 5), (73, 6) and on to (76, 9), and the second loop
        // walks it back in reverse. The block stays within 67 to 81, clear of the ideal note and
        // the pitch keys, so no step is refused.
        for (int i = 0; i < 8; ++i) {
            (i % 2 ? below : offset).step(1);
            // The reader may see a draft before it is recorded here; that is fine because the sets
            // are compared after both sides have finished.
            written.insert(rig.e().pitch_baker_draft());
        }
        for (int i = 0; i < 8; ++i) {
            (i % 2 ? offset : below).step(-1);
            written.insert(rig.e().pitch_baker_draft());
        }
    }
    stop = true;
    reader.join();
    // Shows that the last step was accepted, as the path above requires.
    EXPECT_EQ(baker(rig)->problem, "");
    for (BakeBlock const& block : seen)
        EXPECT_TRUE(written.contains(block)) << block.key << " " << block.below << " " << block.above;
}

} // namespace
} // namespace velmorant::ui
