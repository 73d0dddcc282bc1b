// The envelope freezer's words shared with the audio thread: the dialog opens, moves the beat and
// closes (by CANCEL and by OKAY) while another thread runs audio blocks whose note-ons the engine
// records into the same words. Run under ThreadSanitizer, any plain access to them is a report.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "editor/editor.h"
#include "engine/engine.h"
#include "model/bake_block.h"
#include "pages/keyboard/tool_dialogs.h"
#include "tests/editor/editor_test_access.h"
#include "tests/editor/wired_context.h"
#include "tests/engine/engine_fixture.h"
#include "tests/host/process_block.h"

namespace velmorant {
namespace {

TEST(FreezerConcurrency, TheDialogAndTheAudioThreadShareTheFreezerWords) {
    auto synth = test::make_synth();
    auto editor =
        std::make_unique<ui::Editor>(test::wired_context(synth->edits, synth->notes, synth->live), nullptr);
    double clock = 1.0;
    editor->tick(clock);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        auto block = std::make_unique<test::ProcessBlock>(test::bare_block(64));
        for (int i = 0; !stop.load(); ++i) {
            block->events().clear();
            int const key = 40 + i % 30; // keys the freezer takes and keys it refuses (none here)
            block->note_on(0, key, 0.8f);
            block->note_off(48, key);
            EXPECT_EQ(synth->process_block(block->data()), Steinberg::kResultOk);
            blocks.fetch_add(1);
        }
    });

    // The rounds must overlap audio blocks; on a loaded machine the audio thread can start late.
    while (blocks.load() == 0) std::this_thread::yield();
    for (int round = 0; round < 60; ++round) {
        editor->open_velm_tools();
        editor->tick(clock += 0.02);
        editor->start_envelope_freezer();
        editor->tick(clock += 0.02);
        ASSERT_NE(editor->dialog(), nullptr);
        ASSERT_EQ(editor->dialog()->id, ui::kFreezerDialogId);
        for (int step = 0; step < 10; ++step) {
            editor->set_freezer_beat(0.37 * step);
            editor->play(60 + step % 3, step % 2 == 0, 0.9f);
            editor->tick(clock += 0.01);
            std::this_thread::yield();
        }
        editor->play(60, false, 0.0f);
        editor->play(62, false, 0.0f);
        editor->close_velm_tools(round % 2 == 1); // OKAY may find a recorded key
        editor->close_velm_tools(false);
        EXPECT_EQ(synth->live.tool_mode.load(), 0);
        editor->tick(clock += 0.2);
        editor->tick(clock += 0.2);
        EXPECT_EQ(editor->dialog(), nullptr);
    }
    editor.reset();
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(synth->live.tool_mode.load(), 0);
}

} // namespace
} // namespace velmorant
