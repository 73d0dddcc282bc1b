// The keyboard inside a real editor: the note on/off pairs that reach the engine's note ring from
// presses, glides and every way a press can end, and ideal-note capture from the header's IDEAL
// NOTE button to the edit that sets the note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/note_ring.h"
#include "pages/keyboard/piano.h"
#include "tests/editor/pointer_rig.h"

namespace velmorant::ui {
namespace {

using test::PointerRig;

// Drives the keyboard through the editor's own pointer calls and reads the results from the two
// rings at the engine's end, so the tests see what the engine would receive.
struct KeyboardRig : PointerRig {
    // Found once, in the constructor. It belongs to the current page, so it must not be used after
    // a rebuild or after the editor is closed.
    Piano* piano = nullptr;
    // Starts later than the constructor's ticks at 1.1 and 1.2 and only grows, so the editor never
    // sees time run backwards.
    double clock = 2.0;
    KeyboardRig() {
        e().rebuild(); // the real page, with its keyboard
        for (double t : {1.1, 1.2}) e().tick(t);
        piano = dynamic_cast<Piano*>(e().find("piano"));
    }
    // The middle of the key, 4 units above its lower edge. The tests aim at white keys: 55, 57,
    // 60, 62 and 64.
    Point at(int key) const {
        Rect const r = piano->key_rect(key);
        return {r.x + r.w / 2.0, r.y + r.h - 4.0};
    }
    void press(int key, bool ctrl = false) {
        Point const p = at(key);
        e().press(p.x, p.y, MouseButton::primary, false, ctrl, clock += 0.5);
    }
    void drag(Point p) { e().drag(p.x, p.y, false, false); }
    void release(Point p) { e().release(p.x, p.y, MouseButton::primary); }
    // "60 on" / "60 off" for every note that reached the ring since the last call.
    std::vector<std::string> notes_sent() {
        std::vector<std::string> out;
        notes->drain(
            [&](NoteEvent const& n) { out.push_back(std::to_string(n.key) + (n.on ? " on" : " off")); });
        return out;
    }
    // Draining empties the ring, so a call whose result is ignored discards the edits made so far.
    std::vector<Edit> edits_sent() {
        std::vector<Edit> out;
        edits->drain([&](Edit const& edit) { out.push_back(edit); });
        return out;
    }
};

// However the press ends, a note left without its off would go on sounding, so each list must
// finish with an off for the last key sounded.
TEST(PianoInEditor, EveryPressEndsWithItsNoteOff) {
    using Notes = std::vector<std::string>;
    struct Case {
        char const* how;
        Notes expected;
    };
    for (Case const& c :
         {Case{"release", Notes{"60 on", "60 off"}},
          Case{"glide", Notes{"60 on", "60 off", "62 on", "62 off", "64 on", "64 off"}},
          Case{"release outside", Notes{"60 on", "60 off"}},
          Case{"leave and return", Notes{"60 on", "60 off"}}, Case{"capture lost", Notes{"60 on", "60 off"}},
          Case{"page rebuilt", Notes{"60 on", "60 off"}}, Case{"editor closed", Notes{"60 on", "60 off"}}}) {
        KeyboardRig rig;
        ASSERT_NE(rig.piano, nullptr);
        // Drops whatever the setup may have sent, so the lists start with this press.
        rig.notes_sent();
        rig.press(60);
        std::string const how = c.how;
        // 200 units above the keyboard's top edge, so no key lies under it.
        Point const off{rig.piano->rect.x + 100.0, rig.piano->rect.y - 200.0};
        if (how == "release") {
            rig.release(rig.at(60));
        } else if (how == "glide") {
            rig.drag(rig.at(62));
            rig.drag(rig.at(64));
            rig.release(rig.at(64));
        } else if (how == "release outside") {
            rig.release(off);
        } else if (how == "leave and return") {
            // Leaving ends the note, and coming back over 62 with the button still held starts no
            // new one, which is why 62 is missing from the expected list.
            rig.drag(off);
            rig.drag(rig.at(62));
            rig.release(rig.at(62));
        } else if (how == "capture lost") {
            KeyEvent escape;
            escape.code = KeyKind::escape;
            rig.e().key(escape); // abandons the press the editor holds
        } else if (how == "page rebuilt") {
            // No release follows here or in the next case: taking the page down has to send the
            // note's off itself.
            rig.e().rebuild();
        } else {
            rig.editor.reset();
        }
        // The ring outlives the editor, so the notes can be read in the closed case too, where
        // there is nothing left to tick.
        if (rig.editor) rig.e().tick(rig.clock += 0.1);
        EXPECT_EQ(rig.notes_sent(), c.expected) << c.how;
    }
}

TEST(PianoInEditor, TheHeaderButtonCapturesTheNextKeyboardNote) {
    KeyboardRig rig;
    Component* const button = rig.e().find("header.ideal_note");
    ASSERT_NE(button, nullptr);
    rig.click(button->rect.x + button->rect.w / 2.0, button->rect.y + button->rect.h / 2.0, rig.clock += 0.5);
    rig.e().tick(rig.clock += 0.1);
    PopupMenu* const notice = rig.e().popup();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title, "SET IDEAL NOTE");
    EXPECT_EQ(notice->message, "Play the ideal note on your MIDI\nor on-screen keyboard.");
    ASSERT_EQ(notice->items.size(), 1u);
    EXPECT_EQ(notice->items[0].label, "Cancel");
    EXPECT_GT(notice->spotlight.w, 0.0) << "the keyboard stays in view";
    // The slot shared with the engine holds -1 while it waits, a key number once a note has
    // arrived, and -2 when capture is off.
    EXPECT_EQ(rig.live->captured_note.load(), -1);
    for (double t = 0.1; t < 0.5; t += 0.1) rig.e().tick(rig.clock += 0.1); // still waiting
    EXPECT_EQ(rig.live->captured_note.load(), -1);
    // Emptied so that the count of one at the end covers the capture alone.
    rig.edits_sent();

    rig.notes_sent();
    rig.press(55);
    rig.drag(rig.at(57)); // a second note-on: the first one won
    rig.release(rig.at(57));
    EXPECT_EQ(rig.live->captured_note.load(), 55);
    EXPECT_EQ(rig.notes_sent(), (std::vector<std::string>{"55 on", "55 off", "57 on", "57 off"}))
        << "the captured note also sounds";
    // A single tick takes the key from the slot, stores it in the patch, sends the edit, disarms
    // the slot and starts closing the notice.
    rig.e().tick(rig.clock += 0.1);
    EXPECT_EQ(ui::EditorTestAccess::patch(rig.e()).ideal_note, 55);
    EXPECT_EQ(rig.live->captured_note.load(), -2);
    // The notice is still closing and not yet destroyed, so the pointer taken earlier can be read.
    EXPECT_TRUE(notice->closing);
    std::vector<Edit> const sent = rig.edits_sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, kind_of(EditKind::IdealNote));
    EXPECT_EQ(sent[0].value, 55.0f);
}

TEST(PianoInEditor, CancelSendsNothing) {
    KeyboardRig rig;
    rig.e().set_ideal_note_mode();
    for (int i = 0; i < 3; ++i) rig.e().tick(rig.clock += 0.1);
    rig.edits_sent();
    PopupMenu* const notice = rig.e().popup();
    ASSERT_NE(notice, nullptr);
    // Button 0 is Cancel, the notice's one item.
    Rect const cancel = notice->button_rect(0);
    rig.click(cancel.x + cancel.w / 2.0, cancel.y + cancel.h / 2.0, rig.clock += 0.5);
    rig.e().tick(rig.clock += 0.1);
    EXPECT_EQ(rig.live->captured_note.load(), -2);
    rig.live->captured_note = 64; // the engine cannot fill a slot that is not armed
    rig.e().tick(rig.clock += 0.1);
    EXPECT_TRUE(rig.edits_sent().empty());
    // -1 means that no ideal note is set, the state the patch was in before.
    EXPECT_EQ(ui::EditorTestAccess::patch(rig.e()).ideal_note, -1);
}

TEST(PianoInEditor, WithTheBrowserOpenOnlyTheMidiKeyboardAnswers) {
    KeyboardRig rig;
    rig.open_browser();
    rig.e().set_ideal_note_mode();
    PopupMenu* const notice = rig.e().popup();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->message, "Play the ideal note on your MIDI keyboard.");
    // An empty spotlight: with the browser open the notice leaves no part of the page in view.
    EXPECT_EQ(notice->spotlight.w, 0.0);
}

TEST(PianoInEditor, NothingArmsWhileRecordingAMacroOrWithoutAnEngine) {
    KeyboardRig rig;
    // The accessor returns a reference, so this puts the editor into recording without a real
    // macro; -1 below takes it out again.
    ui::EditorTestAccess::recording_source(rig.e()) = 0; // a macro is being recorded
    rig.e().set_ideal_note_mode();
    EXPECT_EQ(rig.live->captured_note.load(), -2);
    EXPECT_EQ(rig.e().popup(), nullptr);
    ui::EditorTestAccess::recording_source(rig.e()) = -1;

    // A context left at its defaults has no engine behind it, so there is no slot to arm and no
    // notice may appear.
    ui::EditorContext offscreen;
    Editor editor(std::move(offscreen), nullptr);
    editor.set_ideal_note_mode();
    EXPECT_EQ(editor.popup(), nullptr);
}

} // namespace
} // namespace velmorant::ui
