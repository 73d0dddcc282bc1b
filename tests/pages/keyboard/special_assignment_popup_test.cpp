// The special-assignment popup in a real editor: where it opens over a key, when it stays, is
// replaced or is refused, what its EDIT and REMOVE do, and dragging a baked key out through the
// window host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/keyboard/pitch_baker_dialog.h"
#include "pages/keyboard/special_assignment_popup.h"
#include "pages/keyboard/tool_dialogs.h"
#include "tests/pages/keyboard/tool_rig.h"

namespace velmorant::ui {
namespace {

using test::ToolRig;

// Compares exactly, without a tolerance, so each expected rect must match to the last digit.
bool same(Rect const& a, Rect const& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Gives nullptr both when no popup is open and when the object is of another type. The pointer
// does not own the popup, so tests fetch it again after a hover or tick that may have replaced it.
SpecialAssignmentPopup* popup_of(ToolRig& rig) {
    return dynamic_cast<SpecialAssignmentPopup*>(EditorTestAccess::special_popup(rig.e()).get());
}

// A bake block 60 ± 5 around nothing, a freeze key at 52 and one inside the block at 62.
void assign(Patch& patch) {
    patch.ideal_note = 48;
    // Root, then keys below and above: 55 to 65. Key 62 is therefore in the block and also in a
    // freeze slot, the overlap several tests depend on.
    patch.bake = {60, 5, 5};
    patch.freeze_keys[0] = {52, 2.5f};
    // 1.25 has an exact float form, so the freezer test can compare it with a double by plain
    // equality.
    patch.freeze_keys[1] = {62, 1.25f};
}

TEST(SpecialAssignmentPopup, OpensAboveTheKeyInsideTheWindow) {
    struct Case {
        char const* name;
        Rect key;
        Point at;
    };
    // The popup is centred on the key and its top is 118 above the key's, which is its height of
    // 110 plus 8. Middle: 600 + 10 - 130 = 480 and 700 - 118 = 582. Far left would give -120 and
    // is held at 0; far right would give 1062.5 and is held at 940, where the 260 wide popup ends
    // at 1200. Near the top, 100 - 118 is held at 0, while 118 reaches 0 without any clamping.
    Case const cases[] = {
        {"middle", {600, 700, 20, 80}, {480, 582}},         {"far left", {0, 700, 20, 80}, {0, 582}},
        {"far right", {1185, 700, 15, 80}, {940, 582}},     {"near the top", {600, 100, 20, 80}, {480, 0}},
        {"exactly 118 down", {600, 118, 20, 80}, {480, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        assign(rig.patch());
        // Hovering with an invented rect keeps the expected positions independent of how the piano
        // lays out its keys.
        rig.e().hover_special_assignment(60, c.key);
        SpecialAssignmentPopup* const popup = popup_of(rig);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->id, "special.assignment.popup");
        EXPECT_TRUE(same(popup->rect, Rect{c.at.x, c.at.y, 260, 110}));
        EXPECT_TRUE(same(EditorTestAccess::special_key_rect(rig.e()), c.key));
        Component* const remove = popup->find("special.assignment.remove");
        ASSERT_NE(remove, nullptr);
        // 168 + 80 leaves 12 to the right edge at 260, and 70 + 28 leaves 12 to the bottom at 110.
        // The buttons move with the clamped popup, so they are checked in each case.
        EXPECT_TRUE(same(remove->rect, Rect{c.at.x + 168, c.at.y + 70, 80, 28}));
        Component* const edit = popup->find("special.assignment.edit");
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(same(edit->rect, Rect{c.at.x + 12, c.at.y + 70, 72, 28}));
    }
}

TEST(SpecialAssignmentPopup, FollowsTheHoveredKey) {
    ToolRig rig;
    assign(rig.patch());
    rig.hover_key(60);
    SpecialAssignmentPopup* const first = popup_of(rig);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->assignment.kind, SpecialAssignmentKind::PITCH_BAKE);
    EXPECT_EQ(first->assignment.key, 60);
    rig.hover_key(60);
    // Compares addresses: an equal but rebuilt popup would fail. After this line `first` is not
    // used again, since the next hover replaces what it points to.
    EXPECT_EQ(popup_of(rig), first) << "the same key keeps its popup";
    rig.hover_key(61);
    ASSERT_NE(popup_of(rig), nullptr);
    EXPECT_EQ(popup_of(rig)->assignment.key, 61) << "another key of the block gets its own";
    EXPECT_EQ(popup_of(rig)->assignment.kind, SpecialAssignmentKind::PITCH_BAKE);
    rig.hover_key(62);
    ASSERT_NE(popup_of(rig), nullptr);
    EXPECT_EQ(popup_of(rig)->assignment.kind, SpecialAssignmentKind::ENVELOPE_FREEZE)
        << "a freeze key inside the block is a freeze key";
    rig.hover_key(52);
    ASSERT_NE(popup_of(rig), nullptr);
    EXPECT_EQ(popup_of(rig)->assignment.kind, SpecialAssignmentKind::ENVELOPE_FREEZE);
    // The block ends at 65, so 70 is neither in it nor in a freeze slot.
    rig.hover_key(70);
    EXPECT_EQ(popup_of(rig), nullptr) << "a key without an assignment";
}

TEST(SpecialAssignmentPopup, NoneOpensUnderAnotherOverlayOrInLinkMode) {
    struct Case {
        char const* name;
        void (*set_up)(ToolRig&);
    };
    Case const cases[] = {
        {"link mode", [](ToolRig& rig) { rig.e().toggle_linking(0); }},
        {"a popup menu", [](ToolRig& rig) { rig.e().open_notice("T", "text"); }},
        {"a dialog", [](ToolRig& rig) { rig.e().open_velm_tools(); }},
        {"the settings drawer", [](ToolRig& rig) { rig.e().set_settings_open(true); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig;
        assign(rig.patch());
        // Must run before the hover, because the state is looked at when the hover arrives.
        c.set_up(rig);
        Rect const key = rig.piano().key_rect(60);
        rig.e().hover_special_assignment(60, key);
        EXPECT_EQ(popup_of(rig), nullptr);
    }
    ToolRig rig;
    assign(rig.patch());
    rig.e().hover_special_assignment(60, rig.piano().key_rect(60));
    SpecialAssignmentPopup* const open = popup_of(rig);
    // Without this the last check could pass by comparing nullptr with nullptr.
    ASSERT_NE(open, nullptr);
    rig.e().toggle_linking(0);
    // Link mode blocks both directions: hovering another assigned key does not replace the popup,
    // and hovering no key (-1) does not close it.
    rig.e().hover_special_assignment(61, rig.piano().key_rect(61));
    rig.e().hover_special_assignment(-1, Rect{});
    EXPECT_EQ(popup_of(rig), open) << "a blocked hover leaves the popup as it was";
}

TEST(SpecialAssignmentPopup, RemoveTakesTheAssignmentOutAndThePopupGoesAtTheNextTick) {
    struct Case {
        int key;
        std::uint8_t kind;
        int index;
        int sub;
    };
    // Keys 57 and 65 lead to the same edit with index -1, so removing from one bake key takes out
    // the block and not just that key. A freeze removal carries its key as the index.
    for (Case const& c :
         {Case{57, 13, -1, 0}, Case{65, 13, -1, 0}, Case{52, 12, 52, 1}, Case{62, 12, 62, 1}}) {
        SCOPED_TRACE(c.key);
        ToolRig rig;
        assign(rig.patch());
        rig.e().hover_special_assignment(c.key, rig.piano().key_rect(c.key));
        ASSERT_NE(popup_of(rig), nullptr);
        // The result is dropped on purpose: edits sent before the click must not count towards the
        // single one expected below.
        rig.sent();
        rig.click("special.assignment.remove");
        std::vector<Edit> const sent = rig.sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, c.kind);
        EXPECT_EQ(sent[0].index, c.index);
        EXPECT_EQ(sent[0].sub, c.sub);
        EXPECT_EQ(sent[0].value, 0.0f);
        // The press is still running in a button that belongs to the popup, so destroying the
        // popup here would pull the button away from under its own action.
        EXPECT_NE(popup_of(rig), nullptr) << "not inside the press that removed it";
        rig.tick();
        EXPECT_EQ(popup_of(rig), nullptr);
    }
    ToolRig rig;
    assign(rig.patch());
    // Names 62 as a bake key, while the patch holds it as a freeze key. Both calls must compare
    // the kind with the patch as it is now, not just find some assignment on the key.
    SpecialAssignment const stale{SpecialAssignmentKind::PITCH_BAKE, 62};
    rig.e().remove_special_assignment(stale);
    rig.e().edit_special_assignment(stale);
    rig.e().remove_special_assignment({SpecialAssignmentKind::ENVELOPE_FREEZE, 70});
    // Dialogs open at a tick, so without this one the check for no dialog would prove nothing.
    rig.tick();
    EXPECT_TRUE(rig.sent().empty()) << "62 is a freeze key now, 70 carries nothing";
    EXPECT_EQ(rig.e().dialog(), nullptr);
}

TEST(SpecialAssignmentPopup, EditOnABakeKeyOpensTheBakerOnThePatchsBlock) {
    ToolRig rig;
    assign(rig.patch());
    rig.patch().freeze_keys[1].key = -1; // else the block covers a freeze key and is not proposed
    // 58 is not the root, so the draft {60, 5, 5} can only come from the patch's block and not
    // from the hovered key.
    rig.e().hover_special_assignment(58, rig.piano().key_rect(58));
    rig.click("special.assignment.edit");
    EXPECT_EQ(rig.e().dialog(), nullptr) << "at the next tick";
    rig.tick();
    EXPECT_EQ(popup_of(rig), nullptr);
    ASSERT_NE(dynamic_cast<PitchBakeDialog*>(rig.e().dialog()), nullptr);
    EXPECT_EQ(rig.e().pitch_baker_draft(), (BakeBlock{60, 5, 5}));
}

TEST(SpecialAssignmentPopup, EditOnAFreezeKeyOpensTheFreezerWithThatKeyPending) {
    ToolRig rig;
    assign(rig.patch());
    // Starts from a different beat, so the 1.25 read later must have come from the stored freeze
    // key.
    rig.e().set_freezer_beat(3.0);
    rig.hover_key(62);
    ASSERT_NE(popup_of(rig), nullptr);
    rig.click("special.assignment.edit");
    EXPECT_EQ(rig.e().dialog(), nullptr) << "at the next tick";
    rig.tick();
    EXPECT_EQ(popup_of(rig), nullptr);
    ASSERT_NE(rig.e().dialog(), nullptr);
    EXPECT_EQ(rig.e().dialog()->id, kFreezerDialogId);
    EXPECT_EQ(rig.e().freezer_beat(), 1.25);
    // The second argument is one more than the key, 63 for key 62.
    EXPECT_EQ(rig.live->freezer_choice.load(), pack_freezer_choice(1.25f, 63));
    EXPECT_EQ(rig.live->tool_mode.load(), 2);
}

TEST(BakedKeyDrag, OnlyAReadyKeyOfThePatchsBlockReachesTheHost) {
    struct Case {
        char const* name;
        bool host;
        bool hook;
        std::vector<int> slots; // filled slots of the baked audio; {-1}: no audio
        int key;
        int slot;    // handed to the host, -1 no drag
        bool status; // "Baked sample is not ready yet."
        bool asked;  // the hook was asked
    };
    // With this patch the slot is the key less 48: 55 gives 7, 60 gives 12, 65 gives 17. A key
    // outside the block, a missing host or a missing hook ends the drag silently and before the
    // hook is asked. Only absent audio or an unfilled slot shows the status text.
    Case const cases[] = {
        {"ready root", true, true, {12}, 60, 12, false, true},
        {"ready lowest", true, true, {7, 12}, 55, 7, false, true},
        {"ready highest", true, true, {17}, 65, 17, false, true},
        {"outside the block", true, true, {12}, 66, -1, false, false},
        {"no host", false, true, {12}, 60, -1, false, false},
        {"no hook", true, false, {12}, 60, -1, false, false},
        {"no audio yet", true, true, {-1}, 60, -1, true, true},
        {"another slot baked", true, true, {13}, 60, -1, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRig rig({.host = c.host, .bake_hook = c.hook});
        assign(rig.patch());
        rig.patch().freeze_keys[1].key = -1;
        // The {-1} marker leaves `rig.baked` untouched, so the hook has no audio to give.
        if (c.slots != std::vector<int>{-1}) rig.baked = test::baked_audio(c.slots);
        // A draft elsewhere: the patch's own block is what gets dragged.
        rig.live->bake_draft = pack_bake_draft({90, 5, 5});
        rig.e().drag_baked_key(c.key);
        if (c.slot >= 0) {
            ASSERT_EQ(rig.host.drags.size(), 1u);
            EXPECT_EQ(rig.host.drags[0].key, c.key);
            EXPECT_EQ(rig.host.drags[0].slot, c.slot);
            // The host gets the very object the rig holds, not a copy of it.
            EXPECT_EQ(rig.host.drags[0].audio, rig.baked.get());
        } else {
            EXPECT_TRUE(rig.host.drags.empty());
        }
        EXPECT_EQ(rig.e().status_text(), c.status ? "Baked sample is not ready yet." : "");
        EXPECT_EQ(!rig.bake_asked.empty(), c.asked);
        if (c.asked) {
            // The request names the patch's root 60, although the live draft says 90.
            EXPECT_EQ(rig.bake_asked[0], (BakeBlock{60, 5, 5}));
        }
    }
}

// The whole road from the page's keyboard: a Ctrl-press on a baked key, then a drag of more than 6.
TEST(BakedKeyDrag, ACtrlDragOnTheKeyboardHandsTheKeyToTheHostOnce) {
    ToolRig rig;
    assign(rig.patch());
    // Otherwise 62 would count as a freeze key and not as a baked one.
    rig.patch().freeze_keys[1].key = -1;
    rig.baked = test::baked_audio({14});
    Rect const r = rig.piano().key_rect(62);
    double const x = r.x + r.w / 2.0;
    // Low on the key, because 62 is a white key and black keys cover only the upper part of their
    // neighbours.
    double const y = r.y + r.h - 6.0;
    rig.e().press(x, y, MouseButton::primary, false, true, rig.clock);
    // About 4.2 from the press (3 across, 3 up), so still below the threshold.
    rig.e().drag(x + 3.0, y - 3.0, false, true);
    EXPECT_TRUE(rig.host.drags.empty()) << "not yet 6 away";
    // About 22.4 away, which starts the drag. The further move and the release must not hand the
    // key over a second time.
    rig.e().drag(x + 10.0, y - 20.0, false, true);
    rig.e().drag(x + 20.0, y - 40.0, false, true);
    rig.e().release(x + 20.0, y - 40.0, MouseButton::primary);
    ASSERT_EQ(rig.host.drags.size(), 1u);
    EXPECT_EQ(rig.host.drags[0].key, 62);
    EXPECT_EQ(rig.host.drags[0].slot, 14);
}

} // namespace
} // namespace velmorant::ui
