// The editor on a test context (real rings and live block, recording hooks) and offscreen: the
// host-bound settings and what reaches the host, pages, choices, spectra, the edit queue in front
// of a full ring, and what the destructor leaves behind in the live block.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "model/make_module.h"
#include "tests/editor/editor_test_access.h"
#include "tests/editor/host_rig.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

using test::Sent;

// The plug-in side, also recording the patches the editor loads.
struct Rig : test::HostRig {
    // Filled by the load_patch hook with a copy of each patch, so a test can still compare it
    // after the editor that sent it has been destroyed.
    std::vector<Patch> loads;

    // Hides the base class's context() and adds the load hook. The hook captures this and the
    // editor's destructor may call it, so a Rig has to outlive its editor; the tests get that by
    // declaring the rig first. Passing false removes the live block, which makes the getters fall
    // back on the editor's own values.
    EditorContext context(bool with_live = true) {
        EditorContext context = HostRig::context();
        if (!with_live) context.live = nullptr;
        context.load_patch = [this](Patch const& patch, int) { loads.push_back(patch); };
        return context;
    }
};

// NaN compares false with both ends of a range, so a plain clamp lets it through. The rows using
// it check that such a value is neither stored nor sent.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One setter call and its two effects: what the getter reads back and what the host receives. The
// readers widen int, bool and float to double so that one column fits them all.
struct SetterCase {
    const char* name;
    std::function<void(Editor&)> set;
    std::function<double(Editor const&)> read;
    double stored;
    std::optional<Sent> sent; // none: nothing reaches the host
};

// Each row checks the order clamp, store, normalise, send. Algorithm 7 is cut to 2, the top of the
// range 0 to 2, so the host gets 2 / 2 = 1.0, while algorithm 1 gives 0.5. Grain 5 is raised to
// 10, its minimum, and goes out as 0.0.
TEST(EditorHostBound, SettersClampStoreAndSendTheNormalisedValue) {
    auto const algorithm = [](Editor const& e) { return double(e.pitch_algorithm()); };
    // Builds a reader for one setting. The inner lambda copies the index, because it is called
    // long after this call has returned.
    auto const setting = [](int i) {
        return [i](Editor const& e) { return double(e.master_pitch_setting(i)); };
    };
    // The row for setting index 4 reads setting 0, which must still hold its initial 40: an index
    // past the last setting may neither write to another one nor reach the host.
    std::vector<SetterCase> const cases = {
        {"algorithm above range", [](Editor& e) { e.set_pitch_algorithm(7); }, algorithm, 2, Sent{18, 1.0}},
        {"algorithm below range", [](Editor& e) { e.set_pitch_algorithm(-3); }, algorithm, 0, Sent{18, 0.0}},
        {"algorithm in range", [](Editor& e) { e.set_pitch_algorithm(1); }, algorithm, 1, Sent{18, 0.5}},
        {"grain below its minimum", [](Editor& e) { e.set_master_pitch_setting(0, 5.0f); }, setting(0), 10,
         Sent{19, 0.0}},
        {"formants", [](Editor& e) { e.set_master_pitch_setting(3, 6.0f); }, setting(3), 6, Sent{22, 0.75}},
        {"tonality above its maximum", [](Editor& e) { e.set_master_pitch_setting(2, 30000.0f); }, setting(2),
         20000, Sent{21, 1.0}},
        {"setting index 4", [](Editor& e) { e.set_master_pitch_setting(4, 1.0f); }, setting(0), 40,
         std::nullopt},
        {"setting NaN", [](Editor& e) { e.set_master_pitch_setting(2, float(kNaN)); }, setting(2), 0,
         std::nullopt},
        {"override beats above 4", [](Editor& e) { e.set_envelope_override_beats(6.0); },
         [](Editor const& e) { return e.envelope_override_beats(); }, 4, Sent{24, 1.0}},
        {"override beats NaN", [](Editor& e) { e.set_envelope_override_beats(kNaN); },
         [](Editor const& e) { return e.envelope_override_beats(); }, 0, std::nullopt},
        {"glide below 0", [](Editor& e) { e.set_key_glide(-0.5); },
         [](Editor const& e) { return e.key_glide(); }, 0, Sent{23, 0.0}},
        {"glide NaN", [](Editor& e) { e.set_key_glide(kNaN); }, [](Editor const& e) { return e.key_glide(); },
         0, std::nullopt},
        {"master unclamped", [](Editor& e) { e.set_master(0.3); }, [](Editor const& e) { return e.master(); },
         0.3, Sent{1, 0.3}},
        {"master pitch", [](Editor& e) { e.set_master_pitch(0.75); },
         [](Editor const& e) { return e.master_pitch(); }, 0.75, Sent{15, 0.75}},
        {"key mapped pitch off", [](Editor& e) { e.set_key_mapped_pitch(false); },
         [](Editor const& e) { return double(e.key_mapped_pitch()); }, 0, Sent{16, 0.0}},
        {"legato on", [](Editor& e) { e.set_key_legato(true); },
         [](Editor const& e) { return double(e.key_legato()); }, 1, Sent{28, 1.0}},
        {"override on", [](Editor& e) { e.set_envelope_override(true); },
         [](Editor const& e) { return double(e.envelope_override()); }, 1, Sent{25, 1.0}},
        {"override restart on", [](Editor& e) { e.set_envelope_override_restart(true); },
         [](Editor const& e) { return double(e.envelope_override_restart()); }, 1, Sent{26, 1.0}},
    };
    for (SetterCase const& row : cases) {
        // Rig and editor are made anew for each row, so the host's list starts empty and the
        // initial values are untouched by earlier rows.
        SCOPED_TRACE(row.name);
        // Without a live block the getters show the stored value.
        Rig rig;
        auto editor = std::make_unique<Editor>(rig.context(false), nullptr);
        // With a live block this would not work for the algorithm: its getter reads the engine's
        // mirror, which the setter leaves as it is, so the clamped value would stay out of sight.
        row.set(*editor);
        EXPECT_DOUBLE_EQ(row.read(*editor), row.stored);
        if (row.sent) {
            // Exactly one message is expected, so a setter that also reported its unclamped value
            // would fail here. The assertion also guards the indexing below.
            ASSERT_EQ(rig.sent.size(), 1u);
            EXPECT_EQ(rig.sent[0].id, row.sent->id);
            EXPECT_DOUBLE_EQ(rig.sent[0].value, row.sent->value);
        } else {
            EXPECT_TRUE(rig.sent.empty());
        }
    }
}

// The test writes the mirrors itself, in the engine's place, and the getters must follow without a
// tick in between.
TEST(EditorHostBound, GettersReadTheEngineMirrorsAndOverridesWriteThemAtOnce) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    // The fractions here are exact in binary, so widening the float mirrors to double loses
    // nothing and the comparisons can be strict.
    rig.live->master_value = 0.25f;
    rig.live->master_pitch_value = 0.625f;
    rig.live->effective_pitch_value = 0.375f;
    rig.live->key_glide_seconds = 0.5f;
    rig.live->pitch_algorithm = 2;
    rig.live->key_mapped_pitch = 0;
    rig.live->pitch_settings[1] = 0.0f;
    EXPECT_DOUBLE_EQ(editor->master(), 0.25);
    EXPECT_DOUBLE_EQ(editor->master_pitch(), 0.625);
    EXPECT_DOUBLE_EQ(editor->effective_pitch(), 0.375);
    EXPECT_DOUBLE_EQ(editor->key_glide(), 0.5);
    EXPECT_EQ(editor->pitch_algorithm(), 2);
    EXPECT_FALSE(editor->key_mapped_pitch());
    EXPECT_EQ(editor->master_pitch_setting(1), 0.0f);
    // An index outside the settings reads as 0 instead of reaching into memory next to the array.
    EXPECT_EQ(editor->master_pitch_setting(-1), 0.0f);

    // The pitch algorithm waits for the engine's echo; the override values do not.
    editor->set_pitch_algorithm(0);
    EXPECT_EQ(rig.live->pitch_algorithm.load(), 2);
    // The mirror gets the clamped value: 6 beats become 4 before anything is written.
    editor->set_envelope_override_beats(6.0);
    editor->set_envelope_override(true);
    editor->set_envelope_override_restart(true);
    EXPECT_EQ(rig.live->envelope_override_beats.load(), 4.0f);
    EXPECT_EQ(rig.live->envelope_override_on.load(), 1);
    EXPECT_EQ(rig.live->envelope_override_restart.load(), 1);
}

TEST(EditorModelAnswers, PageChoicesSpectraAndRate) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    EXPECT_EQ(editor->page(), Page::signal) << "the modern layout shows the signal page whatever is stored";
    editor->show_page(Page::signal);
    EXPECT_EQ(editor->page(), Page::signal);
    EXPECT_FALSE(editor->rebuild_requested()) << "no motion outside the classic layout";
    // In the modern layout this only stores the page; page() goes on answering signal until the
    // classic layout is switched on below.
    editor->show_page(Page::oscillator);
    editor->set_classic(true);
    EXPECT_EQ(editor->page(), Page::oscillator);
    // After this tick no rebuild request is left over, so one seen later must come from show_page.
    editor->tick(0.1);
    ASSERT_FALSE(editor->rebuild_requested());
    editor->show_page(Page::oscillator);
    EXPECT_FALSE(editor->rebuild_requested()) << "showing the stored page changes nothing";
    editor->show_page(Page::signal);
    EXPECT_TRUE(editor->rebuild_requested());

    // The first use of a name creates its entry with 0. The entries live in a std::map, so the
    // reference stays valid when other names are added, and a widget may write through it.
    int& snap = editor->choice("snap.env");
    EXPECT_EQ(snap, 0);
    snap = 3;
    EXPECT_EQ(&editor->choice("snap.env"), &snap);
    EXPECT_EQ(editor->choice("snap.env"), 3);

    // With no tap registered under the id, the editor answers with one shared silent buffer.
    // Comparing addresses is therefore the way to tell whether an id has a spectrum of its own.
    SpectrumBuffer const& empty = editor->spectrum(0);
    EXPECT_EQ(&editor->spectrum(41), &empty) << "an id nobody registered";
    for (double level : empty.levels_db) EXPECT_EQ(level, -120.0);
    EXPECT_EQ(empty.window[0], 0.0);
    // The window is 0 at its first sample and 1 in the middle of the 4096-sample block.
    EXPECT_NEAR(empty.window[2048], 1.0, 1e-6);
    EXPECT_EQ(editor->sample_rate(), 48000.0);
    EXPECT_EQ(editor->browser_preview(), &rig.live->preview);
    EXPECT_EQ(editor->root()->children.size(), 5u) << "header, tools, keyboard, stamp and oscillator rack";
}

// Every pointer in the context is null here, as is the host, so each call has to cope with a
// missing ring, live block or hook. Edits still change the editor's own patch.
TEST(EditorModelAnswers, AnOffscreenEditorWorksWithoutContextOrHost) {
    auto editor = std::make_unique<Editor>(EditorContext{}, nullptr);
    editor->set_master(0.1);
    editor->set_envelope_override_beats(2.0);
    EXPECT_DOUBLE_EQ(editor->envelope_override_beats(), 2.0);
    Edit insert;
    insert.kind = kind_of(EditKind::InsertModule);
    insert.module = make_module(ModuleType::Delay, 5, 0);
    editor->send(insert);
    EXPECT_EQ(editor->preset().rack.count, 1);
    // Without a ring there is nothing to wait for, so the edit must not be parked in a list that
    // no flush would empty.
    EXPECT_TRUE(editor->pending_edits().empty());
    editor->play(60, true, 0.9f);
    // Has no effect without a host side: the active slot is still 0 further down.
    editor->select_ab(1);
    editor->browser_sound_preview(60, 120);
    editor->open_url("https://example.invalid/");
    EXPECT_EQ(editor->ab_active(), 0);
    EXPECT_EQ(editor->browser_host_bpm(), 0.0f);
    EXPECT_EQ(editor->browser_preview(), nullptr);
    editor->tick(0.0);
    editor->tick(1.0);
    EXPECT_EQ(editor->now(), 1.0);
    // Runs the destructor inside the test, with no live block to reset and no load hook to call.
    editor.reset();
}

// A full ring: value edits of one parameter coalesce at the end of the pending list; the rest keep
// their order; a later flush moves them in as the engine frees slots.
TEST(EditorEditQueue, AFullRingKeepsEditsPendingAndCoalescesValues) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    Edit insert;
    insert.kind = kind_of(EditKind::InsertModule);
    insert.module = make_module(ModuleType::Delay, 7, 0);
    editor->send(insert);
    Edit knob;
    knob.kind = kind_of(EditKind::ModuleParam);
    // ModuleParam edits name the module by its id, not by its place in the rack.
    knob.index = 7;
    // The insert and these 510 edits make 511, which is all the ring takes. They all turn the same
    // knob, yet each uses a slot: values are merged in the pending list, not in the ring.
    for (int i = 0; i < 510; ++i) {
        knob.value = float(i) / 1000.0f;
        editor->send(knob);
    }
    ASSERT_TRUE(editor->pending_edits().empty());
    // The pending list goes from [1: 0.1] to [1: 0.1, 2: 0.1], then [2: 0.1, 1: 0.2] and finally
    // [2: 0.1, 1: 0.3]. A newer value removes the older one and joins at the end, so the list
    // keeps the order of the latest edits.
    knob.sub = 1;
    knob.value = 0.1f;
    editor->send(knob);
    knob.sub = 2;
    editor->send(knob);
    knob.sub = 1;
    knob.value = 0.2f;
    editor->send(knob);
    knob.value = 0.3f;
    editor->send(knob);
    ASSERT_EQ(editor->pending_edits().size(), 2u);
    EXPECT_EQ(editor->pending_edits()[0].sub, 2);
    EXPECT_EQ(editor->pending_edits()[1].sub, 1);
    EXPECT_EQ(editor->pending_edits()[1].value, 0.3f);

    int drained = 0;
    // Plays the engine and frees all slots; the next tick then has room for both pending edits.
    rig.edits->drain([&](Edit const&) { ++drained; });
    EXPECT_EQ(drained, 511);
    editor->tick(0.0);
    EXPECT_TRUE(editor->pending_edits().empty());
}

TEST(EditorEditQueue, TheFirstBoundModuleGoesToTheHostOthersToTheRing) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    for (int id : {3, 4}) {
        Edit insert;
        insert.kind = kind_of(EditKind::InsertModule);
        insert.sub = id - 3;
        insert.module = make_module(ModuleType::Space, id, 0);
        editor->send(insert);
    }
    // Removes the two inserts, so that the ring's state below speaks for the parameter edit alone.
    rig.edits->drain([](Edit const&) {});
    Edit low_cut;
    low_cut.kind = kind_of(EditKind::ModuleParam);
    low_cut.index = editor->preset().rack.modules[0].id;
    low_cut.sub = 5;
    low_cut.value = 200.0f;
    // The first Space module in the rack is the one bound to host parameters. Its value goes out
    // normalised, 200 as 0.5 on parameter 11, and skips the ring so that the engine does not get
    // it twice.
    editor->send(low_cut);
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0], (Sent{11, 0.5}));
    EXPECT_TRUE(rig.edits->empty());

    low_cut.index = editor->preset().rack.modules[1].id;
    // The same parameter of the second Space module has no host parameter, so the host's list
    // stays at one entry and the ring gets the edit.
    editor->send(low_cut);
    EXPECT_EQ(rig.sent.size(), 1u);
    EXPECT_FALSE(rig.edits->empty());
}

TEST(EditorNotes, NotesOutsideTheKeyRangeAreIgnoredAndTheFirstPressIsCaptured) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    editor->play(128, true, 0.9f);
    editor->play(-1, true, 0.9f);
    EXPECT_TRUE(rig.notes->empty());
    // Arms the capture: -1 in the live block means waiting for a note.
    editor->set_ideal_note_mode();
    EXPECT_EQ(rig.live->captured_note.load(), -1);
    editor->play(60, true, 0.9f);
    // The capture is already filled by 60, so this press must not replace it. Capturing does not
    // swallow notes either: both presses reach the ring.
    editor->play(62, true, 0.9f);
    EXPECT_EQ(rig.live->captured_note.load(), 60);
    std::vector<int> keys;
    rig.notes->drain([&](NoteEvent const& note) { keys.push_back(note.key); });
    EXPECT_EQ(keys, (std::vector<int>{60, 62}));
}

// What the engine must stop doing when the editor goes: auditioning, a bake draft, capturing.
TEST(EditorDestructor, ResetsTheToolSlotsItOwnsInTheLiveBlock) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    editor->tick(0.5); // the first tick takes the engine's patch over
    // Stands for an audition in progress, which the destructor has to switch off by writing 0.
    rig.live->tool_mode = 2;
    // Gives key 40 a freeze entry, so the assignment opened next refers to something the patch
    // holds.
    EditorTestAccess::patch(*editor).freeze_keys[0] = {40, 1.0f};
    editor->edit_special_assignment({SpecialAssignmentKind::ENVELOPE_FREEZE, 40});
    editor->tick(1.0); // opens the freezer
    ASSERT_NE(editor->dialog(), nullptr);
    editor->set_ideal_note_mode();
    editor.reset();
    EXPECT_EQ(rig.live->tool_mode.load(), 0);
    EXPECT_EQ(rig.live->captured_note.load(), -2);

    // A second editor on the same live block, where the capture is back at -2, the value for not
    // armed.
    editor = std::make_unique<Editor>(rig.context(), nullptr);
    editor->tick(0.5); // the first tick takes the engine's patch over
    EditorTestAccess::patch(*editor).ideal_note = 48;
    EditorTestAccess::patch(*editor).bake = {60, 5, 5};
    editor->edit_special_assignment({SpecialAssignmentKind::PITCH_BAKE, 60});
    editor->tick(1.0); // opens the baker on the patch's block
    ASSERT_EQ(bake_draft_of(*rig.live), (BakeBlock{60, 5, 5}));
    editor.reset();
    // Only the key is set to -1, which ends the draft; the other two numbers of the block stay as
    // they were.
    EXPECT_EQ(bake_draft_of(*rig.live), (BakeBlock{-1, 5, 5}));
    EXPECT_EQ(rig.live->captured_note.load(), -2) << "not armed: left alone";
}

// Pending edits are what the user saw last: closing the editor hands the whole patch over instead
// of dropping them, with a latency report that still waits.
TEST(EditorDestructor, HandsPendingEditsOverAsAWholePatch) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    Edit knob;
    knob.kind = kind_of(EditKind::Bpm);
    // Fills the ring to its 511 slots, so the insert that follows has to wait in the pending list.
    for (int i = 0; i < 511; ++i) {
        knob.value = float(60 + i % 100);
        editor->send(knob);
    }
    Edit insert;
    insert.kind = kind_of(EditKind::InsertModule);
    insert.module = make_module(ModuleType::PitchShift, 9, 0);
    editor->send(insert);
    ASSERT_EQ(editor->pending_edits().size(), 1u);
    EXPECT_TRUE(rig.latency_modes.empty()) << "the report waits for the rack change to reach the ring";
    // A copy, since the editor's own patch is gone by the time of the comparison.
    Patch const last = editor->preset();
    editor.reset();
    ASSERT_EQ(rig.loads.size(), 1u);
    EXPECT_TRUE(rig.loads[0] == last);
    // Exactly one report, made while closing: the pending insert never reached the ring, so
    // nothing before the destructor could have released it.
    EXPECT_EQ(rig.latency_modes, (std::vector<int>{1}));
}

// The counterpart of the test above: the edit went into the ring at once, so the engine will get
// it from there and a whole-patch load would be needless.
TEST(EditorDestructor, WithNothingPendingHandsNothingOver) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    Edit bpm;
    bpm.kind = kind_of(EditKind::Bpm);
    bpm.value = 100.0f;
    editor->send(bpm);
    editor.reset();
    EXPECT_TRUE(rig.loads.empty());
}

} // namespace

namespace {

TEST(EditorLinking, TogglingTheSameSourceLeavesLinkMode) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    editor->toggle_linking(4);
    EXPECT_EQ(editor->linking(), 4);
    editor->toggle_linking(5);
    EXPECT_EQ(editor->linking(), 5) << "another source switches";
    editor->toggle_linking(5);
    EXPECT_EQ(editor->linking(), -1);
    // Starts from link mode being off, so a source number taken without a range check would show
    // up as 19.
    editor->toggle_linking(19);
    EXPECT_EQ(editor->linking(), -1) << "no such source";
}

// Recording a macro keeps a snapshot; edits meanwhile change only the editor's patch, and
// dropping the recording puts the snapshot back.
TEST(EditorMacroRecording, RefusesWhatIsNoMacroAndRestoresTheSnapshot) {
    Rig rig;
    auto editor = std::make_unique<Editor>(rig.context(), nullptr);
    editor->tick(0.0); // the first tick adopts the engine's patch and drops what came before
    Edit add;
    // The sub value 1 marks the new modulator as a macro, as the flag checked below confirms;
    // without the flag, recording would be refused.
    add.kind = kind_of(EditKind::AddModulator);
    add.index = 11;
    add.sub = 1;
    editor->send(add);
    ASSERT_EQ(editor->preset().mod_is_macro[11], 1);
    rig.edits->drain([](Edit const&) {});
    // Leaves no rebuild request from the added modulator, which the check after the refused calls
    // depends on.
    editor->tick(0.0);

    // Sources 3 and 12 are not flagged as macros in this patch; 19 and -1 lie outside the sources.
    for (int refused : {3, 12, 19, -1}) {
        editor->record_macro(refused);
        EXPECT_EQ(editor->recording_macro(), -1) << refused;
    }
    EXPECT_FALSE(editor->rebuild_requested());

    editor->toggle_linking(2);
    // Taken after the modulator was added and just before recording starts, so it equals the
    // snapshot the editor makes.
    Patch const before = editor->preset();
    editor->record_macro(11);
    EXPECT_EQ(editor->recording_macro(), 11);
    EXPECT_EQ(editor->linking(), -1) << "recording leaves link mode";
    EXPECT_TRUE(editor->rebuild_requested());
    // Unlike toggle_linking, a second call for the same source is no toggle: the recording goes
    // on.
    editor->record_macro(11);
    EXPECT_EQ(editor->recording_macro(), 11);

    Edit bpm;
    bpm.kind = kind_of(EditKind::Bpm);
    bpm.value = 100.0f;
    editor->send(bpm);
    EXPECT_EQ(editor->preset().bpm, 0) << "only modulatable values are recorded";
    EXPECT_TRUE(rig.edits->empty()) << "nothing reaches the engine while recording";

    // Clears the rebuild request raised by the start of the recording, so the one checked at the
    // end must come from finish_macro.
    editor->tick(0.1);
    editor->finish_macro(false);
    EXPECT_EQ(editor->recording_macro(), -1);
    EXPECT_TRUE(editor->preset() == before);
    EXPECT_TRUE(editor->rebuild_requested());
}

} // namespace
