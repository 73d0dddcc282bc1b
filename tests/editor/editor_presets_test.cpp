// Presets as the editor handles them, in a temporary HOME with a preset library: loading with its
// notice for unreadable files, saving (also while a macro records), the PRESET menu's save, revert
// and rename, renaming with its preview, names typed by users, adopting the engine's patch, and
// the cached sample outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/preset_files.h"
#include "browser/preset_library.h"
#include "browser/preset_names.h"
#include "editor/editor.h"
#include "editor/x11_clipboard.h"
#include "io/stable_name.h"
#include "model/make_module.h"
#include "samples/sample_bank.h"
#include "samples/sample_folder.h"
#include "tests/editor/editor_test_access.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"
#include "widgets/popup_menu.h"

namespace {

namespace fs = std::filesystem;
using namespace velmorant;
using namespace velmorant::ui;
using Access = EditorTestAccess;

// Everything except the name and tempo keeps its default, so the tests can tell patches apart by
// bpm alone. The name goes through stable_name() before it is stored.
Patch named(char const* name, int bpm) {
    Patch patch;
    patch.name = fxp::detail::stable_name(name);
    patch.bpm = bpm;
    return patch;
}

// The plug-in side as the editor sees it: `load_patch` publishes the patch the way the plug-in
// does, `set_patch` keeps the baseline with the "project", and the preview render is recorded.
struct Rig {
    // The rig owns the two rings and the live state, while the context hands the editor raw
    // pointers to them. The rig must therefore outlive any editor built from its context.
    std::unique_ptr<EditRing> edits = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<LiveState> live = std::make_unique<LiveState>();
    // Files the render callback was asked for, in call order. A failed render is recorded too,
    // because the file is noted before preview_works is looked at.
    std::vector<fs::path> previews;
    // Set to false to make the callback write no .wav and report failure.
    bool preview_works = true;
    // Counts calls of load_patch, which lets a test tell a load that has run from one that is
    // still queued.
    int loads = 0;

    // The callbacks capture `this`, so the rig must stay at the same address for as long as the
    // returned context or an editor using it is alive.
    EditorContext context() {
        EditorContext context;
        context.edits = edits.get();
        context.notes = notes.get();
        context.live = live.get();
        // The patch is stored and the serial raised under one lock. A reader that takes the mutex
        // and finds a new serial therefore also finds the patch that belongs to it.
        context.load_patch = [this](Patch const& patch, int) {
            ++loads;
            std::lock_guard<std::mutex> shared(live->mutex);
            live->engine_patch = patch;
            live->patch_serial.fetch_add(1);
        };
        // Unlike load_patch this leaves patch_serial alone: storing a baseline is not a new engine
        // patch, and raising the serial would announce one for the editor to adopt.
        context.set_patch = [this](Patch const& patch) {
            std::lock_guard<std::mutex> shared(live->mutex);
            live->editor_patch = patch;
            live->has_editor_patch = 1;
        };
        // The .wav lands beside the preset under the same stem, for example Lead (2).wav for Lead
        // (2).vlmrt. On failure nothing is written and false goes back to the editor.
        context.render_preview = [this](fs::path const& file, Patch const&, int) {
            previews.push_back(file);
            if (preview_works) test::touch(fs::path(file).replace_extension(".wav"), "rendered");
            return preview_works;
        };
        return context;
    }
};

class EditorPresets : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<Editor>(rig.context(), nullptr);
        tick(); // the first tick adopts the engine's patch
    }

    // Test time moves only here, in steps of 0.05. Nothing queued in the editor advances between
    // ticks, so a test can look at the state before and after the deferred part of an operation.
    void tick() {
        now += 0.05;
        editor->tick(now);
    }
    // Deferred work runs, then the engine's publication comes back.
    void settle() {
        tick();
        tick();
    }
    // Writes straight to disk without going through the editor, so the open file, patch and
    // baseline stay as they were. EXPECT is used because ASSERT cannot appear in a function that
    // returns a value.
    fs::path user_file(std::string const& name, int bpm) {
        fs::path const file = preset_named_path(user_presets_dir(), name);
        EXPECT_TRUE(save_preset(file, named(name.c_str(), bpm), 0));
        return file;
    }
    // Goes through the browser's queued path and then settles, so the file has been adopted on
    // return. A failing ASSERT leaves this helper only; the calling test goes on.
    void load(fs::path const& file) {
        editor->browser_load_file(file);
        settle();
        ASSERT_EQ(editor->browser_file(), file);
    }
    // Notices and menus share the editor's one popup slot, so a non-null result may also be an
    // open menu. Check the title before relying on the message.
    PopupMenu* notice() { return editor->popup(); }
    // Returns a copy, so the item stays usable after the menu list is gone. A label that is not
    // found fails the test and yields a default item.
    MenuItem menu_item(std::string const& label) {
        for (MenuItem& item : editor->preset_actions_menu())
            if (item.label == label) return item;
        ADD_FAILURE() << "no menu item " << label;
        return {};
    }
    // Runs the item's action directly, without opening the menu. Settling afterwards matters
    // because an action may just queue its work; checks placed before it would see the old state.
    void choose(std::string const& label) {
        MenuItem const item = menu_item(label);
        ASSERT_TRUE(item.action) << label;
        item.action();
        settle();
    }
    // What must hold after any failed operation.
    void expect_unchanged(Patch const& patch, Patch const* baseline, fs::path const& file) {
        EXPECT_TRUE(editor->preset() == patch);
        // Presence is compared first and stops the helper on a mismatch, so the comparison below
        // never dereferences a missing baseline.
        ASSERT_EQ(editor->baseline() != nullptr, baseline != nullptr);
        if (baseline) {
            EXPECT_TRUE(*editor->baseline() == *baseline);
        }
        EXPECT_EQ(editor->browser_file(), file);
    }

    // Members are built in this order and destroyed in reverse. The temporary HOME is in place
    // before the rig and editor exist, and the editor goes before the rig whose pointers and
    // callbacks it holds. Keep the order when adding members.
    test::TempHome home;
    Rig rig;
    std::unique_ptr<Editor> editor;
    double now = 0.0;
};

// Follows one load through its stages. browser_load_file() only queues, so the count stays at 1;
// load_preset_file() runs at once and makes it 2. The patch shows bpm 111 immediately, but the
// open file remains First until a tick has adopted the engine's patch.
TEST_F(EditorPresets, ALoadTakesTheFileAndItsBaselineOnlyOnceTheEngineHasIt) {
    fs::path const first = user_file("First", 90);
    load(first);
    fs::path const file = user_file("Pad", 111);
    editor->browser_load_file(file);
    EXPECT_EQ(rig.loads, 1) << "the browser's load waits for the tick";
    editor->load_preset_file(file);
    EXPECT_EQ(rig.loads, 2);
    EXPECT_EQ(editor->preset().bpm, 111);
    EXPECT_EQ(editor->browser_file(), first) << "the file counts once the engine's patch is adopted";
    tick();
    EXPECT_EQ(editor->browser_file(), file);
    ASSERT_NE(editor->baseline(), nullptr);
    EXPECT_EQ(editor->baseline()->bpm, 111);
    // This field is written by the rig's set_patch callback, so the value proves that the editor
    // handed its new baseline over.
    EXPECT_EQ(rig.live->editor_patch.bpm, 111) << "the plug-in keeps the baseline";
    EXPECT_STREQ(editor->preset().name, "Pad");
}

TEST_F(EditorPresets, AnUnreadableFileShowsItsNameShortenedAtACharacter) {
    struct Case {
        char const* what;
        std::string name;
        std::string shown;
    };
    std::string const e_acute = "\xC3\xA9";
    // Names up to 60 bytes are shown whole; longer ones keep at most 57 bytes plus three dots, 60
    // again. The cut moves back when it would split a character: 56 letters and a two-byte one end
    // at byte 58, so 56 are kept, while 55 letters and the same character end exactly at 57 and
    // stay.
    std::vector<Case> const cases = {
        {"60 bytes stay whole", std::string(54, 'a') + ".vlmrt", std::string(54, 'a') + ".vlmrt"},
        {"70 bytes keep 57", std::string(64, 'b') + ".vlmrt", std::string(57, 'b') + "..."},
        {"byte 57 inside a character keeps 56",
         std::string(56, 'c') + e_acute + std::string(6, 'c') + ".vlmrt", std::string(56, 'c') + "..."},
        {"a character ending at byte 57 is kept",
         std::string(55, 'd') + e_acute + std::string(7, 'd') + ".vlmrt",
         std::string(55, 'd') + e_acute + "..."},
    };
    fs::path const good = user_file("Good", 90);
    load(good);
    // Both are copies, because later comparisons against references into the editor would compare
    // its state with itself.
    Patch const patch = editor->preset();
    Patch const baseline = *editor->baseline();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path const file = user_presets_dir() / c.name;
        // The extension is right and the content is not, so the failure comes from reading the
        // file and not from its name.
        test::touch(file, "not a preset");
        editor->load_preset_file(file);
        PopupMenu* const box = notice();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title, "PRESET NOT LOADED");
        std::string const start = "Couldn't load " + c.shown + "\n";
        // Only the beginning is compared, since the text after the line break comes from the
        // reader and may differ from case to case.
        EXPECT_EQ(box->message.substr(0, start.size()), start);
        EXPECT_GT(box->message.size(), start.size()) << "the reader's reason follows";
        // The state is checked after two more ticks, so a failed load that had still queued or
        // published something would be noticed.
        settle();
        expect_unchanged(patch, &baseline, good);
    }
}

TEST_F(EditorPresets, SavingWhileAMacroRecordsWritesTheSnapshot) {
    fs::path const file = user_file("Macro", 100);
    load(file);
    // These edits are made before recording starts, which makes them part of the state the
    // recording has to preserve. The order list is filled with 0 to 11 so that entry 11, the one
    // marked as a macro, is a valid member of it.
    Patch& patch = Access::patch(*editor);
    patch.mod_order.count = 12;
    for (int i = 0; i < 12; ++i) patch.mod_order.items[static_cast<std::size_t>(i)] = i;
    patch.mod_is_macro[11] = 1;
    patch.rack.count = 1;
    patch.rack.modules[0] = make_module(ModuleType::Delay, 3, 0);
    // The value in force when recording begins. The trial values below are this plus 0.25 and
    // later plus 0.5, so a file that picked up the live patch would differ visibly.
    float const recorded_from = patch.rack.modules[0].params[0];
    editor->record_macro(11);
    ASSERT_EQ(editor->recording_macro(), 11);
    Access::patch(*editor).rack.modules[0].params[0] = recorded_from + 0.25f; // a trial value

    ASSERT_TRUE(editor->save_preset_to(file));
    int value = 0;
    std::string error;
    std::optional<Patch> const saved = read_preset(file, &value, &error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(saved->rack.modules[0].params[0], recorded_from);
    // The baseline has to match what was written. If it held the trial value, a later revert would
    // bring back something that was never in the file.
    EXPECT_EQ(editor->baseline()->rack.modules[0].params[0], recorded_from);
    EXPECT_EQ(rig.previews, (std::vector<fs::path>{file}));

    Access::patch(*editor).rack.modules[0].params[0] = recorded_from + 0.5f;
    // Saving must not end the recording. Without this check the duplicate below could pass for the
    // wrong reason, with no recording left to protect against.
    ASSERT_EQ(editor->recording_macro(), 11);
    choose("Duplicate preset");
    fs::path const copy = user_presets_dir() / "Macro (2).vlmrt";
    std::optional<Patch> const duplicate = read_preset(copy, &value, &error);
    ASSERT_TRUE(duplicate) << error;
    EXPECT_EQ(duplicate->rack.modules[0].params[0], recorded_from) << "a duplicate holds the snapshot too";
}

// Save preset writes in place for a user preset. A factory preset or a patch without a file leads
// to the duplicate form instead, and nothing reaches the disk until that form is submitted.
TEST_F(EditorPresets, SavePresetWritesAUserFileAndOpensTheDuplicateFormOtherwise) {
    fs::path const mine = user_file("Mine", 100);
    load(mine);
    Access::patch(*editor).bpm = 140;
    choose("Save preset");
    int value = 0;
    std::string error;
    EXPECT_EQ(read_preset(mine, &value, &error)->bpm, 140);
    EXPECT_EQ(editor->baseline()->bpm, 140);
    // No browser means that the save went directly to the file and did not detour through the
    // form.
    EXPECT_EQ(Access::browser(*editor), nullptr);

    // This file lives in the factory folder under presets_dir() and not in the user folder; that
    // location is what turns a save into a duplicate.
    fs::path const factory = presets_dir() / kFactoryPresetFolder / "Bass.vlmrt";
    ASSERT_TRUE(save_preset(factory, named("Bass", 90), 0));
    std::vector<std::uint8_t> const factory_bytes = test::read_bytes(factory);
    struct Case {
        char const* what;
        // The steps run inside the loop and not when the table is built, because each case needs
        // to change the editor just before its own checks.
        std::function<void()> arrange;
    };
    std::vector<Case> const cases = {
        {"a factory preset", [&] { load(factory); }},
        {"a community patch from memory",
         [&] {
             editor->browser_load_patch(named("Shared", 77), 0);
             settle();
             EXPECT_EQ(editor->browser_file(), fs::path());
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // An unsaved edit is needed here: if the factory file were overwritten, its bytes would
        // now differ from the ones read earlier.
        Access::patch(*editor).bpm = 150;
        choose("Save preset");
        ASSERT_NE(Access::browser(*editor), nullptr) << "the browser opens";
        ASSERT_NE(Access::browser_model(*editor), nullptr);
        BrowserModel const& model = *Access::browser_model(*editor);
        EXPECT_EQ(model.form, Form::duplicate);
        EXPECT_EQ(model.form_fields[0].text, std::string(editor->preset().name) + " copy");
        EXPECT_EQ(test::read_bytes(factory), factory_bytes) << "nothing was written";
        // Dropping the browser leaves its model alive with the form still open. Closing the form
        // as well lets the next case prove that its own save opened it.
        editor->drop_browser();
        Access::browser_model(*editor)->close_form();
    }
}

// Starts with no file and no baseline, where revert can only explain itself, then repeats the
// actions with a loaded file.
TEST_F(EditorPresets, RevertRenameAndNoticesOfTheMenu) {
    EXPECT_FALSE(menu_item("Rename preset").action) << "listed, but without a file it does nothing";
    choose("Revert preset");
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->title, "CANNOT REVERT");
    EXPECT_EQ(notice()->message, "There is no saved preset to revert to.");

    fs::path const file = user_file("Keys", 96);
    load(file);
    // The tempo goes from 96 to 180 and must return to 96, while the file stays open: a revert is
    // a load of the baseline, not a move to an unnamed patch.
    Access::patch(*editor).bpm = 180;
    choose("Revert preset");
    EXPECT_EQ(editor->preset().bpm, 96);
    EXPECT_EQ(editor->browser_file(), file);

    choose("Rename preset");
    ASSERT_NE(Access::browser_model(*editor), nullptr);
    EXPECT_EQ(Access::browser_model(*editor)->form, Form::rename);
    EXPECT_EQ(Access::browser_model(*editor)->form_fields[0].text, "Keys");

    editor->drop_browser();
    // The menu hangs 4 below the button: the rectangle starts at y 15 and is 28 high, so the
    // anchor is 15 + 28 + 4 = 47, with x taken over unchanged.
    editor->open_preset_actions({100, 15, 28, 28});
    PopupMenu* const menu = editor->popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title, "PRESET");
    EXPECT_EQ(menu->anchor.x, 100);
    EXPECT_EQ(menu->anchor.y, 47);
    std::vector<std::string> labels;
    // The separator flag is folded into the text, so one comparison checks the order, the labels
    // and which rows carry a separator.
    for (MenuItem const& item : menu->items) labels.push_back(item.label + (item.separator ? " |" : ""));
    EXPECT_EQ(labels, (std::vector<std::string>{"Save preset", "Revert preset", "Duplicate preset",
                                                "Rename preset", "Clone preset A to B", "Clone preset B to A",
                                                "Theme Settings |", "About |"}));
    Access::patch(*editor).bpm = 33;
    // Row 1 is Revert preset, counting from 0. The tempo must still be 33 right after the choice
    // and become 96 once the ticks have run the queued revert.
    menu->choose(1);
    EXPECT_EQ(editor->preset().bpm, 33) << "the row only queues its work";
    settle();
    EXPECT_EQ(editor->preset().bpm, 96);
}

TEST_F(EditorPresets, SteppingLoadsTheNeighbouringPresetOnTheNextTick) {
    fs::path const a = user_file("Alpha", 100);
    fs::path const b = user_file("Beta", 101);
    load(a);
    // The browser model is made on demand. Stepping has to create it without the browser ever
    // having been opened, since it supplies the list to step through.
    ASSERT_EQ(Access::browser_model(*editor), nullptr);
    editor->step_preset(1);
    ASSERT_NE(Access::browser_model(*editor), nullptr) << "stepping makes the browser model";
    EXPECT_EQ(editor->browser_file(), a) << "the load waits for the tick";
    settle();
    EXPECT_EQ(editor->browser_file(), b);
    EXPECT_EQ(editor->preset().bpm, 101);
    // Stepping back returns to Alpha, which shows that the position follows the file adopted by
    // the first step.
    editor->step_preset(-1);
    settle();
    EXPECT_EQ(editor->browser_file(), a);
}

TEST_F(EditorPresets, TheHeadersControlsOpenTheMenuAndTheBrowser) {
    // Looks the component up by id and clicks its centre, with the release at the same point so
    // that it counts as a click on that component. A missing id ends this lambda only, not the
    // test.
    auto press = [&](char const* id) {
        Component* const c = editor->find(id);
        ASSERT_NE(c, nullptr) << id;
        double const x = c->rect.x + c->rect.w / 2;
        double const y = c->rect.y + c->rect.h / 2;
        editor->press(x, y, MouseButton::primary, false, false, now);
        editor->release(x, y, MouseButton::primary);
    };
    press("header.preset_actions");
    ASSERT_NE(editor->popup(), nullptr);
    EXPECT_EQ(editor->popup()->title, "PRESET");
    Rect const button = editor->find("header.preset_actions")->rect;
    // The same gap of 4 as for a menu opened by hand, here measured against the real button's
    // rectangle.
    EXPECT_EQ(editor->popup()->anchor.y, button.y + button.h + 4);
    // The menu is dismissed first so that the next press is meant for the header and not for an
    // open popup.
    editor->escape();
    settle();
    press("header.name");
    EXPECT_NE(Access::browser(*editor), nullptr) << "the preset name opens the browser";
}

TEST_F(EditorPresets, DuplicateSavesANumberedCopyAndLoadsIt) {
    fs::path const file = user_file("Lead", 120);
    load(file);
    choose("Duplicate preset");
    // choose() has already ticked twice; one more tick is allowed before the copy must be the open
    // file, because duplicating includes both a save and a load.
    tick();
    fs::path const copy = user_presets_dir() / "Lead (2).vlmrt";
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(editor->browser_file(), copy);
    EXPECT_EQ(rig.previews.back(), copy);

    // The preset itself can still be written in this case. Only the render reports failure, and
    // that has to reach the user as a notice.
    rig.preview_works = false;
    choose("Duplicate preset");
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->title, "PREVIEW FAILED");
}

// Gives the rename tests a state in which file and editor disagree: the file and the baseline hold
// bpm 100, the editor 130. A rename that saved the edits or dropped them would show in one of the
// two numbers.
class EditorRename : public EditorPresets {
protected:
    void SetUp() override {
        // The base set-up creates the editor and lets it adopt the engine's patch, so it has to
        // run before anything is loaded.
        EditorPresets::SetUp();
        old_file = user_file("Old", 100);
        load(old_file);
        Access::patch(*editor).bpm = 130; // unsaved in the editor
    }
    fs::path old_file;
};

TEST_F(EditorRename, OntoAnExistingFileFailsAndTouchesNeither) {
    fs::path const taken = user_file("Taken", 70);
    // Both files are compared byte by byte, so even a rewrite with equal values but a different
    // layout would count as touching them.
    std::vector<std::uint8_t> const old_bytes = test::read_bytes(old_file);
    std::vector<std::uint8_t> const taken_bytes = test::read_bytes(taken);
    Patch const patch = editor->preset();
    Patch const baseline = *editor->baseline();

    std::string error;
    // The second argument chooses between renaming the open file (true) and saving under a further
    // name (false). The reason for a refusal comes back through the last argument.
    EXPECT_FALSE(editor->browser_save_local_named("Taken", true, &error));
    EXPECT_EQ(error, "A preset with that filename already exists in this folder.");
    EXPECT_EQ(test::read_bytes(old_file), old_bytes);
    EXPECT_EQ(test::read_bytes(taken), taken_bytes);
    settle();
    expect_unchanged(patch, &baseline, old_file);

    // Taken.vlmrt already blocks this spelling. Two names that differ only in case would be one
    // file on a file system that ignores case.
    EXPECT_FALSE(editor->browser_save_local_named("taken", true, &error)) << "letter case does not matter";
    EXPECT_FALSE(editor->browser_save_local_named("", true, &error));
    EXPECT_EQ(error, "Enter a preset name.");
    EXPECT_EQ(test::read_bytes(old_file), old_bytes);
    settle();
    expect_unchanged(patch, &baseline, old_file);
}

TEST_F(EditorRename, MovesTheFileAndItsPreviewOrRendersOne) {
    test::touch(fs::path(old_file).replace_extension(".wav"), "old preview");
    std::vector<std::uint8_t> const bytes = test::read_bytes(old_file);
    std::string error;
    ASSERT_TRUE(editor->browser_save_local_named("New", true, &error)) << error;
    settle();
    fs::path const renamed = user_presets_dir() / "New.vlmrt";
    EXPECT_FALSE(fs::exists(old_file));
    // Since the bytes are unchanged, the name New seen below in the editor and in the baseline
    // comes from the rename and not from rewritten content.
    EXPECT_EQ(test::read_bytes(renamed), bytes) << "a rename never rewrites the content";
    EXPECT_FALSE(fs::exists(fs::path(old_file).replace_extension(".wav")));
    EXPECT_EQ(test::read_text(user_presets_dir() / "New.wav"), "old preview");
    EXPECT_TRUE(rig.previews.empty()) << "a moved preview needs no render";
    EXPECT_EQ(editor->browser_file(), renamed);
    EXPECT_STREQ(editor->preset().name, "New");
    EXPECT_EQ(editor->preset().bpm, 130) << "the editor keeps its edits";
    EXPECT_EQ(editor->baseline()->bpm, 100) << "the baseline is the file's content";
    EXPECT_STREQ(editor->baseline()->name, "New");

    // With the preview gone there is nothing to move, so this rename has to ask for a render. The
    // list was empty until now, which is why it must hold exactly one entry afterwards.
    fs::remove(user_presets_dir() / "New.wav");
    ASSERT_TRUE(editor->browser_save_local_named("Newer", true, &error)) << error;
    settle();
    fs::path const newer = user_presets_dir() / "Newer.vlmrt";
    EXPECT_EQ(rig.previews, (std::vector<fs::path>{newer})) << "no preview to move: one is rendered";
    EXPECT_EQ(editor->browser_file(), newer);
}

TEST_F(EditorRename, WithoutAFileOrAReadableFileNothingChanges) {
    std::string error;
    // The editor still has the path open, but the file behind it no longer exists. The rename must
    // fail on reading it, and the editor must keep the path, patch and baseline it had.
    fs::remove(old_file);
    Patch const patch = editor->preset();
    Patch const baseline = *editor->baseline();
    EXPECT_FALSE(editor->browser_save_local_named("Other", true, &error));
    EXPECT_EQ(error, "The saved preset could not be read.");
    EXPECT_FALSE(fs::exists(user_presets_dir() / "Other.vlmrt"));
    settle();
    expect_unchanged(patch, &baseline, old_file);

    // A patch from memory has no file to rename, so the refusal gives different advice from that
    // for an unreadable file.
    editor->browser_load_patch(named("Shared", 77), 0);
    settle();
    EXPECT_FALSE(editor->browser_save_local_named("Other", true, &error));
    EXPECT_EQ(error, "Duplicate this community preset before renaming it.");
}

TEST_F(EditorRename, NamesFromUsersNeverLeaveThePresetFolder) {
    // The entry with the embedded zero states its length of 11, because building it from the
    // literal alone would stop after "nul". The long one exceeds what a file name can hold, and
    // others are climbing, absolute, blank or use backslashes.
    std::vector<std::string> const names = {
        "../../escape",          "a/b", "..",          "/etc/passwd", std::string("nul\0../../x", 11),
        std::string(16384, 'n'), "  ",  "..\\..\\back"};
    // Collects regular files anywhere under the temporary HOME, except those lying directly in the
    // user preset folder or in presets_dir(). The direct parent is compared, so a file in a
    // subfolder of either still counts as outside.
    auto files_outside = [&] {
        std::set<std::string> outside;
        fs::path const folder = user_presets_dir();
        for (auto const& entry : fs::recursive_directory_iterator(home.root()))
            if (entry.is_regular_file() && entry.path().parent_path() != folder &&
                entry.path().parent_path() != presets_dir())
                outside.insert(entry.path().string());
        return outside;
    };
    std::set<std::string> const before = files_outside();
    // Saving comes first, so the second round has an open preset to rename if any of the names was
    // accepted.
    for (bool rename : {false, true}) {
        for (std::string const& name : names) {
            SCOPED_TRACE(testing::Message() << (rename ? "rename " : "save ") << name.substr(0, 40));
            std::string error;
            // The result is ignored on purpose: a name may be escaped and accepted or refused
            // outright. What counts is where files end up and which file the editor considers
            // open.
            editor->browser_save_local_named(name, rename, &error);
            settle();
            EXPECT_EQ(files_outside(), before);
            fs::path const file = editor->browser_file();
            EXPECT_TRUE(file.empty() || file.parent_path() == user_presets_dir()) << file;
        }
    }
    std::string error;
    EXPECT_FALSE(editor->browser_save_local_named(std::string(16384, 'n'), false, &error));
    EXPECT_EQ(error, "The name is too long for a filename.");
}

TEST_F(EditorPresets, SavingUnderANewNameNeverOverwrites) {
    fs::path const file = user_file("Here", 100);
    load(file);
    std::string error;
    ASSERT_TRUE(editor->browser_save_local_named("Second", false, &error)) << error;
    settle();
    fs::path const second = user_presets_dir() / "Second.vlmrt";
    EXPECT_EQ(editor->browser_file(), second);
    EXPECT_TRUE(fs::exists(file)) << "saving under a name keeps the original";
    EXPECT_EQ(rig.previews, (std::vector<fs::path>{second}));
    // A different letter case is refused here as well, so the rule holds for saving under a new
    // name just as it does for renaming.
    EXPECT_FALSE(editor->browser_save_local_named("second", false, &error));
    EXPECT_EQ(error, "A preset with that filename already exists in this folder.");
}

TEST_F(EditorPresets, AdoptionForgetsTheFileAndTakesTheStoredBaseline) {
    fs::path const file = user_file("Loaded", 100);
    load(file);
    // An edit is already on its way when the project is restored, so the adoption below happens
    // with something pending and not from an idle editor.
    Edit bpm;
    bpm.kind = kind_of(EditKind::Bpm);
    bpm.value = 150.0f;
    editor->send(bpm);
    {
        // What a host's project restore publishes.
        std::lock_guard<std::mutex> shared(rig.live->mutex);
        // The two patches differ on purpose: the engine's becomes the edited preset, the stored
        // one (bpm 77) the baseline. The serial goes up last, under the same lock, so both are
        // seen together.
        rig.live->engine_patch = named("Restored", 88);
        rig.live->editor_patch = named("Restored baseline", 77);
        rig.live->has_editor_patch = 1;
        rig.live->patch_serial.fetch_add(1);
    }
    tick();
    EXPECT_STREQ(editor->preset().name, "Restored");
    // The restored patch did not come from the loaded file. Keeping that path would let a later
    // save write the project's patch over Loaded.vlmrt.
    EXPECT_EQ(editor->browser_file(), fs::path());
    ASSERT_NE(editor->baseline(), nullptr);
    EXPECT_EQ(editor->baseline()->bpm, 77);

    {
        std::lock_guard<std::mutex> shared(rig.live->mutex);
        // The old baseline is still sitting in editor_patch; clearing the flag alone must be
        // enough for the editor to have none.
        rig.live->has_editor_patch = 0;
        rig.live->patch_serial.fetch_add(1);
    }
    tick();
    EXPECT_EQ(editor->baseline(), nullptr) << "a project without a baseline has none to revert to";

    rig.live->program = 3; // a program of the host's: not the editor's to adopt
    {
        std::lock_guard<std::mutex> shared(rig.live->mutex);
        // The serial moves as for any other publication, so it is the program number that keeps
        // the editor from taking this patch.
        rig.live->engine_patch = named("Host program", 60);
        rig.live->patch_serial.fetch_add(1);
    }
    tick();
    EXPECT_STREQ(editor->preset().name, "Restored");
}

// ---- sample outlines ----

std::vector<std::uint8_t> float_wav(std::vector<float> const& interleaved, int channels, int rate) {
    // Writes the lowest byte first, as RIFF requires, whatever the byte order of the machine
    // running the test.
    auto u32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [](std::vector<std::uint8_t>& out, std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // Four bytes per value. Seven stereo frames are 14 values, so 56 bytes of data.
    std::uint32_t const data = static_cast<std::uint32_t>(interleaved.size() * 4);
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the data. For 56 bytes of data that gives
    // 92.
    u32(out, 36 + data);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
    u32(out, 16);
    u16(out, 3); // IEEE float
    u16(out, static_cast<std::uint16_t>(channels));
    u32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame: 7000 stereo frames of 4-byte values are 56000 and 8.
    // Both must agree with the channel count and the 32 bits written after them.
    u32(out, static_cast<std::uint32_t>(rate * channels * 4));
    u16(out, static_cast<std::uint16_t>(channels * 4));
    u16(out, 32);
    for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
    u32(out, data);
    for (float f : interleaved) {
        std::uint32_t bits;
        // Copies the float's bit pattern; a cast would convert 0.5 to the integer 0.
        std::memcpy(&bits, &f, 4);
        u32(out, bits);
    }
    return out;
}

TEST_F(EditorPresets, ASampleOutlineFillsEveryColumnEvenWhenShort) {
    // Seven stereo frames: left rises 0.1 .. 0.7, right is its negative.
    std::vector<float> frames;
    for (int i = 0; i < 7; ++i) {
        frames.push_back(0.1f * float(i + 1));
        frames.push_back(-0.1f * float(i + 1));
    }
    // Seven frames at a rate of 7000 last exactly 0.001 seconds, the duration expected below.
    test::write_bytes(samples_dir() / "short.wav", float_wav(frames, 2, 7000));
    SamplePreview const& preview = editor->sample_preview("short.wav");
    EXPECT_EQ(preview.status, kSampleLoaded);
    EXPECT_EQ(preview.channels, 2);
    EXPECT_DOUBLE_EQ(preview.seconds, 0.001);
    for (int j = 0; j < kSamplePreviewColumns; ++j) {
        // Integer division spreads the seven frames over the columns, repeating each for several
        // columns in a row. The last column still gives frame 6, because j stays below the column
        // count. Both channels share one peak: left supplies the maximum, right the minimum.
        int const frame = j * 7 / kSamplePreviewColumns;
        EXPECT_FLOAT_EQ(preview.peaks[j].max, 0.1f * float(frame + 1)) << j;
        EXPECT_FLOAT_EQ(preview.peaks[j].min, -0.1f * float(frame + 1)) << j;
    }

    // Positive-only audio still reaches down to 0, and longer samples gather several frames.
    std::vector<float> const positive(16000, 0.5f);
    test::write_bytes(samples_dir() / "long.wav", float_wav(positive, 1, 16000));
    SamplePreview const& constant = editor->sample_preview("long.wav");
    // The samples are 0.5 throughout, yet the minimum is 0: the outline's range includes the zero
    // line instead of starting at the lowest sample.
    EXPECT_EQ(constant.peaks[80].min, 0.0f);
    EXPECT_EQ(constant.peaks[80].max, 0.5f);
    // Comparing addresses shows that the second request returned the same cached object, not an
    // equal one built anew.
    EXPECT_EQ(&editor->sample_preview("long.wav"), &constant) << "cached";
}

TEST_F(EditorPresets, SamplesThatDoNotLoadAreCachedWithTheirStatusAlone) {
    test::touch(samples_dir() / "broken.wav", "not audio");
    // A valid header with no frames. It counts as loaded, but its outline still reports 0 channels
    // although the header says 2.
    test::write_bytes(samples_dir() / "empty.wav", float_wav({}, 2, 44100));
    struct Case {
        std::string reference;
        int status;
    };
    // A path that climbs out of the sample folder is reported like a missing file, and an empty
    // reference has a status of its own.
    std::vector<Case> const cases = {
        {"missing.wav", kSampleMissing},
        {"../outside.wav", kSampleMissing},
        {"broken.wav", kSampleUnreadable},
        {"empty.wav", kSampleLoaded},
        {"", kSampleNone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.reference);
        SamplePreview const& preview = editor->sample_preview(c.reference);
        EXPECT_EQ(preview.status, c.status);
        EXPECT_EQ(preview.channels, 0);
        EXPECT_EQ(preview.seconds, 0.0);
        for (SamplePeak const& peak : preview.peaks) EXPECT_TRUE(peak.min == 0.0f && peak.max == 0.0f);
    }
    // A sample that appears later shows once the cache is emptied, not before.
    std::vector<float> const one(100, 0.25f);
    // The file now exists, but the earlier lookup cached its absence. The status changes only
    // after refresh_samples(), so failures are remembered just like successes.
    test::write_bytes(samples_dir() / "missing.wav", float_wav(one, 1, 100));
    EXPECT_EQ(editor->sample_preview("missing.wav").status, kSampleMissing);
    editor->refresh_samples();
    EXPECT_EQ(editor->sample_preview("missing.wav").status, kSampleLoaded);
}

// Texts pasted into the duplicate form's name: the clipboard's cut, the field's filter and limit,
// then the file-name rule on the way to the disk.
TEST_F(EditorPresets, PastedNamesSaveUnderTheFileNameRuleOrAreRefused) {
    // Occupies the name that the last case tries in capitals.
    user_file("Taken", 60);
    // std::string's own repeat works on single chars, while these units are UTF-8 characters of
    // several bytes.
    auto repeat = [](std::string const& unit, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += unit;
        return out;
    };
    std::string const e_acute = "\xC3\xA9";       // 2 bytes
    std::string const smile = "\xF0\x9F\x98\x80"; // 4 bytes
    struct Case {
        char const* what;
        std::string pasted;
        std::string name; // what the patch is called; the file is refused when `error` is set
        std::string file;
        std::string error;
    };
    // The patch keeps the name as typed; only the file name is escaped, as a percent sign and the
    // byte in hex, so A/B becomes A%2FB. The percent sign is escaped too, which keeps the escapes
    // unambiguous. The field counts characters and the file name counts bytes: 100 two-byte
    // characters fit, but 100 four-byte ones are 400 bytes and are refused.
    std::vector<Case> const cases = {
        {"a whole text", "Warm Pad", "Warm Pad", "Warm Pad.vlmrt", ""},
        {"line breaks and tabs become spaces, controls go",
         "Warm\nPad\t\x01"
         "2\x7F",
         "Warm Pad 2", "Warm Pad 2.vlmrt", ""},
        {"bytes a file system trips on are escaped", "A/B: 50%?", "A/B: 50%?", "A%2FB%3A 50%25%3F.vlmrt", ""},
        {"a leading dot would hide the file", ".hidden", ".hidden", "%2Ehidden.vlmrt", ""},
        {"a trailing dot or space would be dropped", "Pad .", "Pad .", "Pad %2E.vlmrt", ""},
        {"a device name", "Con.x", "Con.x", "%43on.x.vlmrt", ""},
        {"the field keeps its first 100 characters", repeat(e_acute, 150), repeat(e_acute, 100),
         repeat(e_acute, 100) + ".vlmrt", ""},
        {"a clipboard cut inside a character leaves no half of it", repeat("a", 16382) + smile,
         repeat("a", 100), repeat("a", 100) + ".vlmrt", ""},
        {"too long for a file name", repeat(smile, 100), "", "", "The name is too long for a filename."},
        {"only spaces", "   \n ", "", "", "Enter a preset name."},
        {"the name of another preset in any letter case", "TAKEN", "", "",
         "A preset with that filename already exists in this folder."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        editor->browser_load_patch(named("Shared", 77), 0); // no file: saving opens the duplicate form
        settle();
        choose("Save preset");
        BrowserModel* const model = Access::browser_model(*editor).get();
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->form, Form::duplicate);
        // Select-all comes first so that the paste replaces the suggested "Shared copy" instead of
        // being added to it.
        KeyEvent all;
        all.character = 'a';
        all.command = true;
        model->key(all);
        KeyEvent paste;
        paste.code = KeyKind::paste;
        // The event goes straight to the form and bypasses the clipboard, so the clipboard's cut
        // is applied here by hand to give the field the same text.
        paste.text = std::string(cut_to_whole_characters(c.pasted, kPasteLimit));
        model->key(paste);
        model->submit();
        settle();
        if (c.error.empty()) {
            EXPECT_EQ(model->form_error, "");
            EXPECT_EQ(editor->browser_file(), user_presets_dir() / c.file);
            EXPECT_TRUE(fs::exists(user_presets_dir() / c.file));
            EXPECT_EQ(std::string(editor->preset().name), c.name);
        } else {
            EXPECT_EQ(model->form_error, c.error);
            EXPECT_EQ(editor->browser_file(), fs::path()) << "nothing was saved";
            // A refused submission leaves the form open with its error; it is closed so that the
            // next case starts from a form opened by its own save.
            model->close_form();
        }
        editor->drop_browser();
        settle();
    }
}

TEST_F(EditorPresets, TheSamplePickerOpensOnlyOverASampler) {
    Patch& patch = Access::patch(*editor);
    patch.oscillators[1].kind = OscKind::Blend;
    patch.oscillators[2].kind = OscKind::Sampler;
    // A scroll position other than 0 is set first; otherwise the check for opening at the top
    // could not fail.
    editor->choice("scroll.samples") = 300;
    // A negative slot, a slot holding a Blend oscillator and slot 8 must each be ignored without
    // opening a dialog.
    for (int slot : {-1, 1, 8}) {
        editor->open_sample_picker(slot);
        EXPECT_EQ(editor->dialog(), nullptr) << slot;
    }
    editor->open_sample_picker(2);
    ASSERT_NE(editor->dialog(), nullptr);
    EXPECT_EQ(editor->choice("scroll.samples"), 0) << "the picker opens at the top";
    EXPECT_TRUE(fs::is_directory(samples_dir()));
}

} // namespace
