// The bridge between the synth and its editors: the view factory, the hooks as a host's component
// handler sees them, views sharing the synth's rings and live block, and the whole-patch hand-over
// winning over edits still in the ring (also when an editor closes with edits pending).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/preset_files.h"
#include "browser/preset_library.h"
#include "editor/editor.h"
#include "editor/velmorant_view.h"
#include "io/stable_name.h"
#include "model/make_module.h"
#include "plugin/velmorant_synth.h"
#include "tests/editor/edits.h"
#include "tests/host/component_handler.h"
#include "tests/host/process_block.h"
#include "tests/support/temp_home.h"
#include "vst3/factory.h"
#include "vst3/memory_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using namespace Steinberg::Vst;
using velmorant::VelmorantSynth;
using velmorant::test::HandlerCall;
using namespace velmorant::ui;

// Joins the text of the files in the log folder into one string, or gives an empty string when the
// folder does not exist yet. A find() on that empty string returns npos, so "nothing was logged"
// holds with or without a log file. Directory iteration has no fixed order, so callers may look
// for a phrase but not rely on the order of text from different files.
std::string log_text(fs::path const& config) {
    std::string text;
    fs::path const logs = config / "velmorant" / "logs";
    if (!fs::exists(logs)) return text;
    for (auto const& entry : fs::directory_iterator(logs)) {
        std::ifstream in(entry.path());
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

using velmorant::test::insert;
using velmorant::test::module_param;

// Each test gets a fresh synth that is already active and has no component handler. Tests that
// expect handler calls attach one themselves, and blocks are processed only when a test calls
// run_block(), so a test can look at state the engine has not picked up yet.
class Bridge : public ::testing::Test {
protected:
    // The order is the one VST3 asks of a host: initialize, then setupProcessing while still
    // inactive, then setActive.
    void SetUp() override {
        ASSERT_EQ(synth->initialize(nullptr), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
        ASSERT_EQ(synth->setupProcessing(setup), kResultOk);
        ASSERT_EQ(synth->setActive(true), kResultOk);
    }
    // Undoes SetUp in reverse and detaches the handler before terminate. The final release must
    // return 0: the fixture holds the one reference from construction, so a reference that a test
    // leaves behind on the synth fails here. Locals of the test body are already destroyed by this
    // point.
    void TearDown() override {
        synth->setActive(false);
        synth->setComponentHandler(nullptr);
        synth->terminate();
        EXPECT_EQ(synth->release(), 0u);
    }
    // Runs the engine for one block of 256 samples, the maximum given to setupProcessing. A failed
    // ASSERT in here returns from this helper, not from the test that called it.
    void run_block() {
        velmorant::test::ProcessBlock block(velmorant::test::bare_block(256));
        ASSERT_EQ(synth->process(block.data()), kResultOk);
    }

    // Must stay declared before synth. Members are initialised in declaration order, so the
    // temporary home is in place when the synth is constructed.
    velmorant::test::TempHome home;
    velmorant::test::RecordingComponentHandler handler;
    // A raw pointer because the object is reference counted: release() in TearDown ends its life,
    // and a delete or smart pointer here would destroy it twice.
    VelmorantSynth* synth = new VelmorantSynth();
};

TEST_F(Bridge, OnlyTheEditorNameGivesAView) {
    EXPECT_EQ(synth->createView(nullptr), nullptr);
    EXPECT_EQ(synth->createView("Editor"), nullptr);
    EXPECT_EQ(synth->createView("editor2"), nullptr);
    // Has to come before the successful createView below, which logs "create editor begin" and
    // would match this search as well.
    EXPECT_EQ(log_text(home.config()).find("create editor"), std::string::npos) << "a refusal logs nothing";

    IPlugView* view = synth->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_NE(log_text(home.config()).find("create editor begin"), std::string::npos);
    void* face = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugView::iid, &face), kResultOk);
    EXPECT_EQ(face, view);
    // A successful queryInterface adds a reference. Each one is released straight away, otherwise
    // the last check of this test would not see the count reach 0. The refused interface below
    // adds none, so it needs no release.
    static_cast<IPlugView*>(face)->release();
    ASSERT_EQ(view->queryInterface(FUnknown::iid, &face), kResultOk);
    static_cast<FUnknown*>(face)->release();
    EXPECT_EQ(view->queryInterface(IEditController::iid, &face), kNoInterface);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse) << "no parent window";
    EXPECT_EQ(view->release(), 0u) << "one reference at creation";
}

TEST_F(Bridge, TwoViewsShareTheRingsAndTheLiveBlock) {
    auto* first = static_cast<VelmorantView*>(synth->createView("editor"));
    auto* second = static_cast<VelmorantView*>(synth->createView("editor"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->editor_model().live(), &synth->live);
    EXPECT_EQ(second->editor_model().live(), &synth->live);
    first->editor_model().play(60, true, 0.9f);
    second->editor_model().play(62, true, 0.9f);
    std::vector<int> keys;
    // No block runs between the two plays and this drain, so the test itself empties the ring.
    // Finding 60 and then 62 in the one ring shows that both views write to it and that the order
    // of playing is kept.
    synth->notes.drain([&](velmorant::NoteEvent const& note) { keys.push_back(note.key); });
    EXPECT_EQ(keys, (std::vector<int>{60, 62}));
    EditorContext const context = synth->editor_context();
    EXPECT_EQ(context.edits, &synth->edits);
    EXPECT_TRUE(context.transport);
    EXPECT_EQ(context.log, synth->log);
    first->release();
    second->release();
}

TEST_F(Bridge, CreatingAViewCopiesThePatchesIntoTheLiveBlock) {
    synth->live_patch->bpm = 99;
    // Read before editor_context(), because that call does the copying and raises the serial by
    // one. No view is needed for it.
    int const serial = synth->live.patch_serial;
    EditorContext const context = synth->editor_context();
    EXPECT_EQ(synth->live.engine_patch.bpm, 99);
    // Compared with the synth's own optional patch rather than a fixed value, since the flag has
    // to mirror whether one is set.
    EXPECT_EQ(synth->live.has_editor_patch, synth->editor_patch ? 1 : 0);
    EXPECT_EQ(synth->live.patch_serial, serial + 1);
}

// The hooks run on the editor thread and queue; the host's handler hears them only when the UI
// thread delivers.
TEST_F(Bridge, HooksReachTheHostsHandler) {
    ASSERT_EQ(synth->setComponentHandler(&handler), kResultTrue);
    EditorContext context = synth->editor_context();
    ASSERT_TRUE(context.deliver_host_calls);

    // No gesture is open for parameter 18, so this single change is wrapped in its own Begin and
    // End.
    context.set_parameter(18, 0.5);
    EXPECT_TRUE(handler.calls().empty()) << "no handler call from the editor thread";
    context.deliver_host_calls();
    EXPECT_EQ(handler.calls(),
              (std::vector<HandlerCall>{
                  {HandlerCall::Begin, 18}, {HandlerCall::Perform, 18, 0.5}, {HandlerCall::End, 18}}));
    handler.clear();

    context.set_latency_mode(1);
    context.set_latency_mode(1);
    EXPECT_EQ(synth->latency_mode, 1u) << "the host may ask for the latency before it is told";
    context.deliver_host_calls();
    EXPECT_EQ(handler.calls(), (std::vector<HandlerCall>{{HandlerCall::Restart, 0, 0, kLatencyChanged}}))
        << "a restart only when the mode changed";
    EXPECT_EQ(synth->latency_mode, 1u);
    handler.clear();
    context.latency_changed();
    context.deliver_host_calls();
    EXPECT_EQ(handler.calls(), (std::vector<HandlerCall>{{HandlerCall::Restart, 0, 0, kLatencyChanged}}));
    handler.clear();

    Patch patch;
    patch.bpm = 128;
    int const serial = synth->live.patch_serial;
    // Moves the preset parameter away from 0, so that the later change to 0.0 is visible. It must
    // come before load_patch, which only queues that change until the delivery.
    synth->setParamNormalized(kParamPreset, 0.5);
    context.load_patch(patch, 3);
    EXPECT_EQ(synth->getParamNormalized(kParamPreset), 0.5)
        << "the controller's value changes on the UI thread";
    context.deliver_host_calls();
    EXPECT_EQ(handler.calls(), (std::vector<HandlerCall>{{HandlerCall::Begin, 0},
                                                         {HandlerCall::Perform, 0, 0.0},
                                                         {HandlerCall::End, 0},
                                                         {HandlerCall::Dirty, 0, 0, 1}}))
        << "a loaded preset is an unsaved change of the project";
    // No block has run, so the patch still waits for the engine, while the live block already
    // shows its tempo of 128 to the editors.
    EXPECT_EQ(synth->pending, 1);
    EXPECT_EQ(synth->pending_patch->bpm, 128);
    EXPECT_EQ(synth->live.engine_patch.bpm, 128);
    EXPECT_EQ(synth->live.patch_serial, serial + 1);
    EXPECT_EQ(synth->live.program, 0);
    EXPECT_EQ(synth->getParamNormalized(kParamPreset), 0.0);

    patch.bpm = 90;
    // Stores the editor's patch beside the engine's one. It fills editor_patch in the synth and in
    // the live block and leaves the serial where the load above put it.
    context.set_patch(patch);
    ASSERT_TRUE(synth->editor_patch);
    EXPECT_EQ(synth->editor_patch->bpm, 90);
    EXPECT_EQ(synth->live.has_editor_patch, 1);
    EXPECT_EQ(synth->live.editor_patch.bpm, 90);
    EXPECT_EQ(synth->live.patch_serial, serial + 1) << "the editor's own patch is no publication";
    handler.clear();

    // Most of the patch is no host parameter: without this the host closes the project unasked.
    context.patch_edited();
    context.patch_edited();
    context.deliver_host_calls();
    EXPECT_EQ(handler.calls(), (std::vector<HandlerCall>{{HandlerCall::Dirty, 0, 0, 1}}))
        << "one notice for edits between two deliveries";
}

// A drag is one gesture: the hooks open it once, perform each change and close it once; a change
// of another parameter meanwhile is a gesture of its own, and two editors on one parameter share
// one gesture.
TEST_F(Bridge, GesturesOpenAndCloseOnce) {
    using C = HandlerCall;
    // One scripted use of the hooks and the exact handler calls, in order, that a single delivery
    // must then produce.
    struct Case {
        char const* name;
        std::function<void(EditorContext&)> run;
        std::vector<HandlerCall> heard;
    };
    std::vector<Case> const cases = {
        {"a drag",
         [](EditorContext& c) {
             c.begin_gesture(3);
             c.set_parameter(3, 0.1);
             c.set_parameter(3, 0.2);
             c.end_gesture(3);
         },
         {{C::Begin, 3}, {C::Perform, 3, 0.1}, {C::Perform, 3, 0.2}, {C::End, 3}}},
        {"another parameter inside the drag",
         [](EditorContext& c) {
             c.begin_gesture(3);
             c.set_parameter(3, 0.1);
             c.set_parameter(4, 0.7);
             c.end_gesture(3);
         },
         {{C::Begin, 3},
          {C::Perform, 3, 0.1},
          {C::Begin, 4},
          {C::Perform, 4, 0.7},
          {C::End, 4},
          {C::End, 3}}},
        {"a close without an open",
         [](EditorContext& c) {
             // The stray close must be dropped without leaving a trace. If it were counted, the
             // next change could lose its Begin or End.
             c.end_gesture(3);
             c.set_parameter(3, 0.4);
         },
         {{C::Begin, 3}, {C::Perform, 3, 0.4}, {C::End, 3}}},
        {"two editors on one parameter",
         [](EditorContext& c) {
             // Opens are counted. Two opens give one Begin, the first close leaves one open, so
             // 0.6 is performed without a new Begin, and the second close sends the End.
             c.begin_gesture(3);
             c.begin_gesture(3);
             c.set_parameter(3, 0.3);
             c.end_gesture(3);
             c.set_parameter(3, 0.6);
             c.end_gesture(3);
             c.end_gesture(3);
         },
         {{C::Begin, 3}, {C::Perform, 3, 0.3}, {C::Perform, 3, 0.6}, {C::End, 3}}},
    };
    ASSERT_EQ(synth->setComponentHandler(&handler), kResultTrue);
    // The cases share one synth and parameter 3, so each must end with its gestures closed, or the
    // next would start inside an open one. The handler is cleared every time because it keeps
    // recording across cases.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EditorContext context = synth->editor_context();
        handler.clear();
        c.run(context);
        context.deliver_host_calls();
        EXPECT_EQ(handler.calls(), c.heard);
    }
}

// A handler that calls back into the plug-in (as a host's automation does) while a delivery runs
// gets nothing twice and loses nothing.
TEST_F(Bridge, ADeliveryFromInsideADeliveryMakesNoCall) {
    // Records the call first and then asks for another delivery from inside it, so calls made by a
    // nested delivery would show up in the same list.
    struct Reentering : velmorant::test::RecordingComponentHandler {
        VelmorantSynth* synth = nullptr;
        tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
            RecordingComponentHandler::performEdit(id, value);
            synth->deliver_host_calls();
            return kResultOk;
        }
    } reentering;
    reentering.synth = synth;
    ASSERT_EQ(synth->setComponentHandler(&reentering), kResultTrue);
    EditorContext context = synth->editor_context();
    context.set_parameter(3, 0.25);
    context.set_parameter(5, 0.5);
    context.deliver_host_calls();
    // Two single changes give two gestures of Begin, Perform and End, which is 2 x 3 = 6. A
    // repeated call would give more, a lost one fewer.
    EXPECT_EQ(reentering.calls().size(), 6u);
    // The handler is a local and is gone before TearDown runs, so it has to be detached here.
    synth->setComponentHandler(nullptr);
}

TEST_F(Bridge, HooksWithoutAHandlerDoNothingElse) {
    // The fixture's handler is never attached in this test. The hooks must still change the
    // synth's own state: the latency mode and the waiting patch.
    EditorContext context = synth->editor_context();
    context.set_parameter(1, 0.2);
    context.set_latency_mode(2);
    context.latency_changed();
    context.load_patch(Patch{}, 0);
    context.patch_edited();
    EXPECT_EQ(synth->latency_mode, 2u);
    EXPECT_EQ(synth->pending, 1) << "a load while not processing waits for the next block";
    EXPECT_EQ(handler.calls().size(), 0u);
}

// Edits queued before a whole patch belong to the patch it replaces; edits after it apply on top.
TEST_F(Bridge, AWholePatchWinsOverTheEditsQueuedBeforeIt) {
    EditorContext context = synth->editor_context();
    // The edits and the new patch both use module 7. An old edit that slipped past the hand-over
    // would therefore find a module to land on and show up in parameter 0.
    synth->edits.push(insert(ModuleType::Delay, 7));
    synth->edits.push(module_param(7, 0, 10.0f));
    Patch patch;
    patch.rack.modules[0] = make_module(ModuleType::Delay, 7, 0);
    patch.rack.count = 1;
    context.load_patch(patch, 0);
    synth->edits.push(module_param(7, 1, 2.0f));
    // While the patch waits, only the edits before it are applied (to the patch it replaces).
    synth->apply_queued_edits();
    EXPECT_FALSE(synth->edits.empty()) << "the edit after the patch waits for it";
    // The block takes the waiting patch first and then the edit queued behind it. Parameter 0
    // keeps the value of the loaded patch, not the 10 queued earlier, and parameter 1 becomes 2.
    run_block();
    EXPECT_EQ(synth->pending, 0);
    EXPECT_TRUE(synth->edits.empty());
    ASSERT_EQ(synth->live_patch->rack.count, 1);
    EXPECT_EQ(synth->live_patch->rack.modules[0].params[0], patch.rack.modules[0].params[0]);
    EXPECT_EQ(synth->live_patch->rack.modules[0].params[1], 2.0f);
}

// A ring the engine has not read (the host stopped processing), 511 edits in it and three
// pending: closing the editor hands its last patch to the engine, which ends up with exactly it.
TEST_F(Bridge, ClosingTheEditorHandsPendingEditsOver) {
    auto editor = std::make_unique<Editor>(synth->editor_context(), nullptr);
    editor->send(insert(ModuleType::Delay, 7));
    // The insert and these 510 changes make up the 511 edits in the ring. The last value sent here
    // for parameter 0 is 509 % 100 = 9.
    for (int i = 0; i < 510; ++i) editor->send(module_param(7, 0, float(i % 100)));
    // These no longer fit and stay pending in the editor, with 77, 76 and 75 for parameters 0 to
    // 2. The check below confirms that the ring was full.
    for (int sub = 0; sub < 3; ++sub) editor->send(module_param(7, sub, 77.0f - sub));
    ASSERT_EQ(editor->pending_edits().size(), 3u);
    // Copied before the reset, since the hand-over happens while the editor is being destroyed and
    // it cannot be asked afterwards.
    Patch const last = editor->preset();
    editor.reset();
    run_block();
    // Compares the whole patch, so stale ring edits played on top of it, such as the 9 for
    // parameter 0 against the later 77, would count as a difference.
    EXPECT_TRUE(*synth->live_patch == last);
}

// The preview hook renders on a second instance from this module's own factory and gives back
// the factory reference it took.
TEST_F(Bridge, ThePreviewHookWritesAWavBesideThePreset) {
    EditorContext const context = synth->editor_context();
    ASSERT_TRUE(context.render_preview);
    IPluginFactory* const factory = GetPluginFactory();
    ASSERT_NE(factory, nullptr);
    // addRef returns the new count, so this number includes the reference just taken and released
    // again below. The same call after the render must return the same number, or the hook kept or
    // dropped a reference.
    std::uint32_t const references = factory->addRef();
    factory->release();

    velmorant::test::TempDir folder;
    ASSERT_TRUE(context.render_preview(folder.path() / "Bass.vlmrt", synth->live.engine_patch, 0));
    std::ifstream in(folder.path() / "Bass.wav", std::ios::binary);
    std::string const wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A plain WAV header takes 44 bytes, so the bound is 44 + 44100 = 44144 bytes. It is a lower
    // limit that a file with a header but no audio does not reach.
    ASSERT_GE(wav.size(), 44u + 11025u * 4u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // Bytes 4 to 7 hold the size of the file and are skipped, as they depend on the length
    // rendered.
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(factory->addRef(), references);
    factory->release();
    // The release above pairs with the addRef in the check. This one gives back the reference that
    // GetPluginFactory() handed out.
    factory->release();
}

// The editor's first tick after a project restore takes the restored patch and the baseline kept
// with the project, and forgets the file it had loaded: the restored sound need not be that file.
TEST_F(Bridge, AfterARestoreTheNextTickAdoptsTheEnginesPatchAndForgetsTheFile) {
    // Writes a preset file with the given name and tempo and returns its path. It uses EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    auto preset = [](char const* name, int bpm) {
        Patch patch;
        patch.name = velmorant::fxp::detail::stable_name(name);
        patch.bpm = bpm;
        fs::path const file = user_presets_dir() / (std::string(name) + ".vlmrt");
        EXPECT_TRUE(save_preset(file, patch, 0));
        return file;
    };
    fs::path const kept = preset("Kept", 111);
    fs::path const other = preset("Other", 70);
    Editor editor(synth->editor_context(), nullptr);
    editor.tick(1.0);
    editor.load_preset_file(kept);
    editor.tick(1.1);
    ASSERT_EQ(editor.browser_file(), kept);
    MemoryStream saved;
    // Saves the project while Kept is loaded. No block runs in this test, so the state has to
    // contain the loaded patch before the engine has processed anything.
    ASSERT_EQ(synth->getState(&saved), kResultOk);

    // Loads a different file after saving, so that the restore has something to undo: tempo 70
    // must go back to 111, and the browser's file must be cleared rather than stay on Other.
    editor.load_preset_file(other);
    editor.tick(1.2);
    ASSERT_EQ(editor.browser_file(), other);
    ASSERT_EQ(editor.baseline()->bpm, 70);

    // Writing left the first stream positioned at its end, so the restore reads the same bytes
    // through a second stream that starts at the beginning.
    MemoryStream project(saved.getData(), saved.getSize());
    ASSERT_EQ(synth->setState(&project), kResultOk);
    // The editor takes over the restored state in its tick, so the checks below must come after
    // it.
    editor.tick(1.3);
    EXPECT_STREQ(editor.preset().name, "Kept");
    EXPECT_EQ(editor.preset().bpm, 111);
    EXPECT_EQ(editor.browser_file(), fs::path());
    // An ASSERT, because the next two lines dereference the baseline.
    ASSERT_NE(editor.baseline(), nullptr);
    EXPECT_EQ(editor.baseline()->bpm, 111);
    EXPECT_STREQ(editor.baseline()->name, "Kept");
}

} // namespace
