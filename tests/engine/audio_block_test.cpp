/*
 * Drives a whole synth through process_block and checks what one block takes in and what it leaves
 * behind. A test loads some of the inputs (queued edits, the note ring, requests in the shared
 * live state, host events and parameter changes), runs the block, then reads the engine, the live
 * patch, the output changes or the sample buffers. Engine state carries over from block to block,
 * so several tests run a first block only to set up the second. Host lists are cleared between
 * blocks where the earlier points or events must not arrive again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine_fixture.h"
#include "model/make_module.h"
#include "tests/host/process_block.h"

namespace velmorant {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::make_synth;
using test::play_patch;
using test::ProcessBlock;
using test::SynthBlocks;

class AudioBlock : public ::testing::Test {
protected:
    // Hands over the same ProcessData every time, so fields changed through block->data() stay
    // changed for later runs in the test.
    tresult run() { return synth->process_block(block->data()); }
    // A reference to the synth itself, not a copy: a flag set through it, such as host_echo, is
    // the one the next run() sees.
    Engine& engine() { return *synth; }
    ui::LiveState& live() { return synth->live; }
    // Counts in the list the latest block gathered, so it has to be called after run() and before
    // the next one.
    int count_events(std::uint8_t kind) const {
        int n = 0;
        for (int i = 0; i < synth->block_events().size(); ++i)
            n += synth->block_events()[i].kind == kind ? 1 : 0;
        return n;
    }

    std::unique_ptr<SynthBlocks> synth = make_synth();
    std::unique_ptr<ProcessBlock> block = std::make_unique<ProcessBlock>(test::bare_block(256));
};

// One item waits in each source, so a block that read any of them would show it: the master value
// 1.0 alone would move the gain from 0 to +6 dB.
TEST_F(AudioBlock, AnEmptyBlockTouchesNothingAndA64BitBlockIsRefused) {
    ui::Edit edit;
    edit.kind = ui::kind_of(ui::EditKind::IdealNote);
    edit.value = 64.0f;
    ASSERT_TRUE(synth->edits.push(edit));
    ASSERT_TRUE(synth->notes.push({60, 1, 0.8f}));
    live().ab_copy_request.store(0);
    block->parameter(kParamMaster, 0, 1.0);

    block->data().numSamples = 0;
    EXPECT_EQ(run(), kResultOk);
    // The frame count goes back to 256 first, so the refusal can only come from the sample size.
    block->data().numSamples = 256;
    block->data().symbolicSampleSize = kSample64;
    EXPECT_EQ(run(), kResultFalse);

    // Checked once after both calls: neither the empty block nor the refused one may have consumed
    // anything.
    EXPECT_FALSE(synth->edits.empty());
    EXPECT_FALSE(synth->notes.empty());
    EXPECT_EQ(live().ab_copy_request.load(), 0);
    EXPECT_FLOAT_EQ(engine().master_gain_db, 0.0f);
    EXPECT_EQ(synth->live_patch->ideal_note, -1);
}

// All three edits set the same value, so the result shows the order: 64 was pushed last and must
// win, while a reversed queue would leave 40.
TEST_F(AudioBlock, QueuedEditsReachTheLivePatchInOrder) {
    for (int key : {40, 50, 64}) {
        ui::Edit edit;
        edit.kind = ui::kind_of(ui::EditKind::IdealNote); // ideal note
        edit.value = static_cast<float>(key);
        edit.index = key;
        synth->edits.push(edit);
    }
    EXPECT_EQ(run(), kResultOk);
    EXPECT_TRUE(synth->edits.empty());
    EXPECT_EQ(synth->live_patch->ideal_note, 64);
}

TEST_F(AudioBlock, MasterAndTempoParameters) {
    struct Case {
        double master;
        double tempo;
        float gain_db;
        double bpm;
    };
    // Master runs linearly from -24 to +6 dB, so 0.8 gives -24 + 30 * 0.8 = 0 dB. Tempo runs from
    // 40 to 300 BPM, so 0.5 gives 40 + 260 * 0.5 = 170.
    for (Case c : {Case{0.0, 0.0, -24.0f, 40.0}, Case{0.8, 1.0, 0.0f, 300.0}, Case{1.0, 0.5, 6.0f, 170.0}}) {
        block->clear_inputs();
        block->parameter(kParamMaster, 0, c.master);
        block->parameter(kParamTempo, 0, c.tempo);
        run();
        EXPECT_NEAR(engine().master_gain_db, c.gain_db, 1e-5);
        EXPECT_NEAR(engine().effective_tempo, c.bpm, 1e-9);
        EXPECT_FLOAT_EQ(live().master_value.load(), static_cast<float>(c.master));
    }
    // The host's tempo wins while it gives one.
    block->clear_inputs();
    // The tempo field counts only with its valid flag set. The parameter still stands at 170 BPM
    // from the last case, so 133 proves which of the two wins.
    block->context().state = ProcessContext::kTempoValid;
    block->context().tempo = 133.0;
    run();
    EXPECT_DOUBLE_EQ(engine().effective_tempo, 133.0);
    EXPECT_FLOAT_EQ(live().host_tempo.load(), 133.0f);
}

TEST_F(AudioBlock, OnlyTheLastPointOfAQueueCountsAndNonNumbersAreIgnored) {
    int32 index = 0;
    int32 point = 0;
    // The cast holds because the block's change list creates queues of this test type.
    auto* queue = static_cast<test::ParamValueQueue*>(
        block->input_changes().addParameterData(kParamMasterPitch, index));
    queue->addPoint(0, 0.0, point);
    // The later point decides: 0.75 maps to -24 + 48 * 0.75 = +12 semitones, where the first point
    // would have given -24.
    queue->addPoint(100, 0.75, point);
    // Not a number must leave the gain at its 0 dB start. Let through, it would spread into every
    // sample multiplied by it.
    block->parameter(kParamMaster, 0, std::nan(""));
    run();
    EXPECT_FLOAT_EQ(engine().master_pitch_semitones, 12.0f);
    EXPECT_FLOAT_EQ(engine().master_gain_db, 0.0f);
    EXPECT_FLOAT_EQ(live().master_pitch_value.load(), 0.75f);
}

TEST_F(AudioBlock, BendPointsAreCutTo256AndShareTheListWithNotes) {
    struct Case {
        int notes;
        int bends_expected;
    };
    // Notes enter the list of 256 before bend points do, so ten notes leave room for 246 bends and
    // 256 notes leave none.
    for (Case c : {Case{0, 256}, Case{10, 246}, Case{256, 0}}) {
        block->clear_inputs();
        int32 index = 0;
        auto* queue = static_cast<test::ParamValueQueue*>(
            block->input_changes().addParameterData(kParamPitchBend, index));
        for (int p = 0; p < 300; ++p) {
            // Offsets run from -10 to 289 in a block of 256 frames, so both ends lie outside it.
            // The values climb from 0 to 1, which lets the final target tell which point was read
            // last.
            int32 point = 0;
            queue->addPoint(p % 300 - 10, p / 299.0, point);
        }
        for (int n = 0; n < c.notes; ++n) block->note_on(0, 30 + n % 40, 0.5f);
        run();
        EXPECT_EQ(count_events(BlockEvent::kBend), c.bends_expected) << c.notes << " notes";
        if (c.notes == 0) {
            // The 256th point is the last one read; offsets are held inside the block.
            EXPECT_NEAR(engine().bend_target, 2.0 * 255.0 / 299.0 - 1.0, 1e-6);
            // The first point came with offset -10 and must have been moved to the start of the
            // block.
            EXPECT_EQ(engine().block_events()[0].offset, 0);
        }
    }
}

TEST_F(AudioBlock, AFailedPointIsSkippedAndABendGlidesOverAboutOneMillisecond) {
    int32 index = 0;
    auto* queue =
        static_cast<test::ParamValueQueue*>(block->input_changes().addParameterData(kParamPitchBend, index));
    int32 point = 0;
    queue->addPoint(0, 0.0, point);
    queue->addPoint(1, 1.0, point);
    // Only the second point is left to read. It sits at offset 1, which is why the glide below has
    // 255 samples and not 256.
    queue->fail_point(0);
    run();
    EXPECT_EQ(count_events(BlockEvent::kBend), 1);
    // The target is the point mapped from 0..1 to -1..1, and the bend itself settles at twice
    // that, here 2.0. After 255 samples the distance left is 2 * exp(-255 / 48), about 0.0099.
    EXPECT_DOUBLE_EQ(engine().bend_target, 1.0);
    // 255 samples (from offset 1) of a 1 ms one-pole at 48 kHz.
    EXPECT_NEAR(engine().bend, 2.0, 2.0 * std::exp(-255.0 / 48.0) + 1e-9);
    EXPECT_GT(engine().bend, 1.9);
}

TEST_F(AudioBlock, AHostNoteOnWithVelocityZeroStillStartsANote) {
    live().captured_note.store(-1);
    block->note_on(3, 62, 0.0f);
    run();
    EXPECT_TRUE(engine().voices[0].active);
    EXPECT_EQ(engine().voices[0].key, 62);
    EXPECT_EQ(live().captured_note.load(), -1);

    block->clear_inputs();
    block->note_on(0, 65, 0.6f);
    run();
    EXPECT_EQ(live().captured_note.load(), 65);
}

TEST_F(AudioBlock, AFullListDiscardsTheNoteRing) {
    // Fills all 256 places with keys 20 to 79. Key 100 then belongs to the ring alone, so finding
    // it in the list would mean a ring note got in.
    for (int i = 0; i < 256; ++i) block->note_on(i % 256, 20 + i % 60, 0.5f);
    for (int i = 0; i < 10; ++i) synth->notes.push({100, 1, 0.9f});
    run();
    // The ring is emptied although nothing from it fits; notes left there would sound late, in
    // some later block.
    EXPECT_TRUE(synth->notes.empty());
    EXPECT_EQ(engine().block_events().size(), 256);
    for (int i = 0; i < 256; ++i) EXPECT_NE(engine().block_events()[i].key, 100);
}

TEST_F(AudioBlock, SourcesAtOneOffsetKeepTheirOrder) {
    // Host, note ring, preview release, preview pattern, bend points: all at offset 0.
    live().preview_key.store(70);
    // The request is noticed by its serial, so each new preview needs a new number, 1 here and 2
    // below; changing the key alone would not start one.
    live().preview_serial.store(1);
    run(); // the first preview starts
    block->clear_inputs();
    block->note_on(0, 60, 0.5f);
    // The middle field is the on flag, so this releases key 60 in the same sample in which the
    // host starts it. Sorted the other way round, the release would come first and the note would
    // hang.
    synth->notes.push({60, 0, 0.0f});
    live().preview_key.store(72);
    live().preview_serial.store(2);
    block->parameter(kParamPitchBend, 0, 0.75);
    run();

    auto const& events = engine().block_events();
    // Must stop the test on a mismatch, because the loop below indexes five events.
    ASSERT_EQ(events.size(), 5);
    struct Expected {
        std::uint8_t kind;
        int key;
        std::uint8_t on;
    };
    // The key and on fields of the bend row are fillers; the loop compares them for notes only.
    Expected const order[] = {{BlockEvent::kNote, 60, 1},
                              {BlockEvent::kNote, 60, 0},
                              {BlockEvent::kNote, 70, 0},
                              {BlockEvent::kNote, 72, 1},
                              {BlockEvent::kBend, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events[i].offset, 0);
        EXPECT_EQ(events[i].kind, order[i].kind) << i;
        if (order[i].kind == BlockEvent::kNote) {
            EXPECT_EQ(events[i].key, order[i].key) << i;
            EXPECT_EQ(events[i].on, order[i].on) << i;
        }
    }
    EXPECT_EQ(engine().voices[0].key, 72); // the ring's note-off ended 60 in the same sample
    EXPECT_FALSE(engine().keys.held[60]);
    EXPECT_FALSE(engine().keys.held[70]);
}

TEST_F(AudioBlock, KeysOutsideTheKeyRangeStartNothing) {
    // The valid keys are 0 to 127. A range check made after narrowing to eight bits would miss
    // some of these: 300 would become 44 and start a note.
    for (int pitch : {-5, 128, 300, 32767}) {
        block->note_on(0, pitch, 1.0f);
        block->note_off(1, pitch);
    }
    run();
    EXPECT_FALSE(engine().voices[0].active);
    // The captured note keeps the -2 it starts with, since no valid key arrived.
    EXPECT_EQ(live().captured_note.load(), -2);
}

TEST_F(AudioBlock, EventOffsetsPastTheBlockStillPlayInIt) {
    block->note_on(0, 60, 1.0f);
    // The block is 256 frames long, so the release has to be pulled back to its end for the gate
    // to close in this run.
    block->note_off(4000, 60); // a host sloppy about offsets must not hang a note
    run();
    EXPECT_EQ(engine().voices[0].gate, 0);
}

TEST_F(AudioBlock, NullHostListsAreEmptyLists) {
    synth->notes.push({61, 1, 0.7f});
    block->data().inputEvents = nullptr;
    block->data().inputParameterChanges = nullptr;
    block->data().outputParameterChanges = nullptr;
    block->data().processContext = nullptr;
    // Writes to the block's own list, which the data no longer points to.
    block->parameter(kParamPreset, 0, 0.0); // not read: the list is gone
    EXPECT_EQ(run(), kResultOk);
    EXPECT_EQ(engine().voices[0].key, 61);
    // With no output list the echo cannot be delivered, yet the flag is still cleared, so it does
    // not wait for a later block.
    engine().host_echo = 1;
    EXPECT_EQ(run(), kResultOk);
    EXPECT_EQ(engine().host_echo, 0);
}

// Without a bus nothing is rendered, so the scope counter stands still. The ring and the
// parameters are read all the same: tempo 1.0 arrives as 300 BPM.
TEST_F(AudioBlock, NoOutputBusStillConsumesTheInputs) {
    synth->notes.push({61, 1, 0.7f});
    block->parameter(kParamTempo, 0, 1.0);
    block->data().numOutputs = 0;
    std::uint64_t const scope_before = live().scope_written.load();
    EXPECT_EQ(run(), kResultOk);
    EXPECT_TRUE(synth->notes.empty());
    EXPECT_DOUBLE_EQ(engine().tempo_param_bpm, 300.0);
    EXPECT_EQ(live().scope_written.load(), scope_before);
}

TEST_F(AudioBlock, ASampleRateFromTheHostSetsTheLatencyBlock) {
    struct Case {
        double rate;
        std::uint32_t block;
    };
    // The block is a power of two lasting roughly 82 to 93 ms: 4096 frames at 44100 Hz are 92.9
    // ms, 16384 at 200000 Hz are 81.9 ms. The rates go down as well as up, so a change in either
    // direction is covered.
    for (Case c : {Case{96000.0, 8192}, Case{48000.0, 4096}, Case{200000.0, 16384}, Case{44100.0, 4096}}) {
        block->context().sampleRate = c.rate;
        run();
        EXPECT_EQ(engine().rate, c.rate);
        EXPECT_EQ(engine().latency_block.load(), c.block) << c.rate;
        // A one-pole filter with a time constant of 1 ms: at 48000 Hz the coefficient is 1 -
        // exp(-1 / 48), about 0.0206. It has to be worked out again whenever the rate changes.
        EXPECT_NEAR(engine().bend_coefficient, 1.0 - std::exp(-1.0 / (c.rate * 0.001)), 1e-15);
        // A lower bound only: the lines must hold at least four blocks, 32768 samples at 96000 Hz,
        // and may stay longer after a higher rate.
        EXPECT_GE(engine().latency_lines[kBakeLeft].size(), 4u * c.block);
    }
}

TEST_F(AudioBlock, AContextWithoutARateKeepsTheRateOfSetUp) {
    engine().change_rate(44100.0);
    // Not a number compares false with everything, so a check for rate <= 0 alone would accept it.
    for (double rate : {0.0, -1.0, std::nan("")}) {
        block->context().sampleRate = rate;
        run();
        EXPECT_EQ(engine().rate, 44100.0) << rate;
    }
    block->data().processContext = nullptr;
    run();
    EXPECT_EQ(engine().rate, 44100.0);
}

TEST_F(AudioBlock, SpaceAmountEditsOnlyTheFirstSpaceModule) {
    ui::Patch patch = *synth->live_patch;
    patch.rack.count = 3;
    patch.rack.modules[0] = ui::make_module(ui::ModuleType::Waveshaper, 3, 0);
    patch.rack.modules[1] = ui::make_module(ui::ModuleType::Space, 7, 0);
    patch.rack.modules[2] = ui::make_module(ui::ModuleType::Space, 9, 0);
    play_patch(*synth, patch);
    // Taken after the patch is in play, as the value the second Space module must still have at
    // the end.
    float const second_before = synth->live_patch->rack.modules[2].params[0];

    block->parameter(kParamSpaceAmount, 0, 0.5);
    // Values outside 0..1 are held at the nearest end: 2.0 counts as 1.0 and gives 400, and the
    // -1.0 for dry/wet is echoed as 0.0 further down.
    block->parameter(kParamSideLowCut, 0, 2.0);
    block->parameter(kParamDryWet, 0, -1.0);
    run();
    ui::Rack const& rack = synth->live_patch->rack;
    EXPECT_FLOAT_EQ(rack.modules[1].params[0], 50.0f);
    EXPECT_FLOAT_EQ(rack.modules[1].params[5], 400.0f);
    EXPECT_FLOAT_EQ(rack.modules[0].params[0], 0.0f);
    EXPECT_FLOAT_EQ(rack.modules[2].params[0], second_before);
    EXPECT_EQ(block->output_changes().getParameterCount(), 0); // a parameter edit is not echoed

    // "Preset" echoes the three host-bound values that have a module.
    block->clear_inputs();
    block->parameter(kParamPreset, 0, 0.0);
    run();
    ASSERT_NE(block->output_changes().find(kParamSpaceAmount), nullptr);
    // The echo goes back to the host's 0..1 scale: the module holds 50, the host is told 0.5.
    EXPECT_DOUBLE_EQ(block->output_changes().find(kParamSpaceAmount)->value_at(0), 0.5);
    EXPECT_DOUBLE_EQ(block->output_changes().find(kParamSideLowCut)->value_at(0), 1.0);
    EXPECT_DOUBLE_EQ(block->output_changes().find(kParamDryWet)->value_at(0), 0.0);
}

TEST_F(AudioBlock, PendingPatchIsTakenOverByPointerExchange) {
    // The address is kept because the exchange is the point: equal pointers afterwards show that
    // the patch changed owner without being copied in the audio block.
    ui::Patch* const pending = synth->pending_patch.get();
    pending->ideal_note = 77;
    synth->pending = 1;
    synth->pending_program = 0;
    run();
    EXPECT_EQ(synth->live_patch.get(), pending);
    EXPECT_EQ(synth->live_patch->ideal_note, 77);
    EXPECT_EQ(synth->pending, 0);
}

TEST_F(AudioBlock, ABSwitchAndCopy) {
    synth->editor_patch = std::make_unique<ui::Patch>();
    synth->other_patch = std::make_unique<ui::Patch>();
    synth->other_editor_patch = std::make_unique<ui::Patch>();
    // Different notes mark the slots: 40 for the other one, 50 for the current one, which is slot
    // 0.
    synth->other_patch->ideal_note = 40;
    synth->live_patch->ideal_note = 50;
    ui::Patch* const b = synth->other_patch.get();
    int const serial = live().patch_serial.load();

    live().ab_switch_request.store(1);
    run();
    EXPECT_EQ(synth->live_patch.get(), b);
    EXPECT_EQ(synth->ab_slot, 1);
    EXPECT_EQ(live().ab_active.load(), 1);
    // A request of -1 means none. The block has to put it back, or the switch would be asked for
    // again in every block.
    EXPECT_EQ(live().ab_switch_request.load(), -1);
    EXPECT_EQ(live().patch_serial.load(), serial + 1);
    EXPECT_EQ(live().engine_patch.ideal_note, 40);

    live().ab_switch_request.store(1); // already there: consumed, nothing changes
    run();
    EXPECT_EQ(synth->live_patch.get(), b);
    EXPECT_EQ(live().ab_switch_request.load(), -1);

    // The number names the slot to copy from. Slot 1 is current after the switch, so 1 overwrites
    // the other patch (50 becomes 40), and 0 further down brings 33 back the other way.
    live().ab_copy_request.store(1); // copy the current slot over the other one
    run();
    EXPECT_EQ(synth->other_patch->ideal_note, 40);
    synth->other_patch->ideal_note = 33;
    live().ab_copy_request.store(0); // copy the other slot over the current one
    run();
    EXPECT_EQ(synth->live_patch->ideal_note, 33);
    EXPECT_EQ(live().ab_copy_request.load(), -1);
}

TEST_F(AudioBlock, APreviewPlaysItsPatternAndStopsAfterEightBeats) {
    live().preview_key.store(60);
    live().preview_tempo.store(120);
    live().preview_serial.fetch_add(1);
    run();
    EXPECT_TRUE(engine().preview.running());
    EXPECT_EQ(engine().voices[0].key, 60);
    EXPECT_DOUBLE_EQ(engine().effective_tempo, 120.0);
    EXPECT_FALSE(engine().mapped.active); // key-mapped pitch rests while a preview plays
    int blocks = 1;
    // The limit ends the test with a failure if the preview never stops. Eight beats at 120 BPM
    // and 48000 Hz are 192,000 samples, exactly 750 blocks, so the end falls on the first sample
    // of the next one.
    while (engine().preview.running() && blocks < 2000) {
        block->clear_inputs();
        run();
        ++blocks;
    }
    EXPECT_EQ(blocks, 751); // sample 192,000 opens block 751 of 256 frames
    EXPECT_EQ(engine().voices[0].gate, 0);
}

TEST_F(AudioBlock, TheOutputIsWrittenAndTappedForTheScope) {
    // 9.0 marks samples nobody wrote. It is finite, so only the comparison below can find one left
    // over.
    std::fill(block->left().begin(), block->left().end(), 9.0f);
    std::fill(block->right().begin(), block->right().end(), 9.0f);
    block->note_on(10, 64, 1.0f);
    std::uint64_t const before = live().scope_written.load();
    run();
    EXPECT_EQ(live().scope_written.load(), before + 256);
    EXPECT_EQ(live().voice_key.load(), 64);
    for (int s = 0; s < 256; ++s) {
        ASSERT_TRUE(std::isfinite(block->left()[s]));
        ASSERT_NE(block->left()[s], 9.0f);
        ASSERT_NE(block->right()[s], 9.0f);
    }
}

TEST_F(AudioBlock, SilentOutputIsFlaggedSilent) {
    block->output_bus().silenceFlags = 0;
    run(); // the default patch has no sound source
    // One bit per channel: 1 for the left and 2 for the right make 3. The flags were zeroed
    // before, so the block must have set them.
    EXPECT_EQ(block->output_bus().silenceFlags, 3u);
    for (float v : block->left()) ASSERT_EQ(v, 0.0f);
}

TEST_F(AudioBlock, MonoOutputWritesOneChannel) {
    std::fill(block->right().begin(), block->right().end(), 9.0f);
    block->output_bus().numChannels = 1;
    EXPECT_EQ(run(), kResultOk);
    // The buffer is still there, but the bus declares one channel, so the mark in the second must
    // survive.
    EXPECT_EQ(block->right()[0], 9.0f);
    EXPECT_TRUE(std::isfinite(block->left()[0]));
}

} // namespace
} // namespace velmorant

namespace velmorant {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The edit touches a different module, yet the Space amount is reported, as 25 out of 100 = 0.25:
// a changed rack can change which module a host parameter is bound to.
TEST(AudioBlockEcho, ARackEditMakesTheNextBlockReportTheBoundParameters) {
    auto synth = test::make_synth();
    ui::Patch patch = *synth->live_patch;
    patch.rack.count = 1;
    patch.rack.modules[0] = ui::make_module(ui::ModuleType::Space, 4, 0);
    patch.rack.modules[0].params[0] = 25.0f;
    test::play_patch(*synth, patch);
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(128));

    ui::Edit insert;
    insert.kind = ui::kind_of(ui::EditKind::InsertModule); // insert module
    insert.module = ui::make_module(ui::ModuleType::Waveshaper, 9, 0);
    insert.sub = 1;
    synth->edits.push(insert);
    synth->process_block(block->data());
    ASSERT_NE(block->output_changes().find(kParamSpaceAmount), nullptr);
    EXPECT_DOUBLE_EQ(block->output_changes().find(kParamSpaceAmount)->value_at(0), 0.25);
    EXPECT_EQ(synth->host_echo, 0);

    block->clear_inputs();
    synth->process_block(block->data()); // reported once
    EXPECT_EQ(block->output_changes().getParameterCount(), 0);
}

TEST(AudioBlockOverride, SteppingTheOverrideAcrossABeatRestartsTheSamples) {
    // The restart needs a small step over a whole beat: 2.98 to 3.05 qualifies. It must not fire
    // on the 1.48-beat jump to 2.5, which also changes the whole beat.
    auto synth = test::make_synth();
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(64));
    synth->live.envelope_override_on.store(1);
    synth->live.envelope_override_restart.store(1);
    struct Step {
        float beats;
        bool restarts;
    };
    // The note's own block never triggers. 0.95 -> 1.02 crosses beat 1 by a small step; 1.02 -> 2.5
    // is a jump; 2.5 -> 2.55 stays in beat 2.
    Step const steps[] = {{0.9f, false},  {0.95f, false}, {1.02f, true}, {2.5f, false},
                          {2.55f, false}, {2.98f, false}, {3.05f, true}};
    block->note_on(0, 60, 1.0f);
    for (Step const& step : steps) {
        synth->live.envelope_override_beats.store(step.beats);
        // Set anew before every block as a marker. Without a restart the count can only grow from
        // 5000; with one it begins again near zero and ends below it.
        synth->voices[0].since_note = 5000;
        synth->process_block(block->data());
        block->clear_inputs();
        EXPECT_EQ(synth->voices[0].since_note < 5000, step.restarts) << step.beats;
    }
}

} // namespace
} // namespace velmorant

namespace velmorant {
namespace {

TEST(AudioBlockRack, ARackEditDuringSilenceSwitchesInAtOnce) {
    auto synth = test::make_synth();
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(64));
    for (int i = 0; i < 3; ++i) synth->process_block(block->data()); // long silent already
    // The switch at once is allowed only because the rack has fallen silent and been cleared, so
    // this state has to hold before the edit.
    ASSERT_EQ(synth->output.rack_cleared, 1);

    ui::Edit insert;
    insert.kind = ui::kind_of(ui::EditKind::InsertModule);
    insert.module = ui::make_module(ui::ModuleType::Saturator, 5, 0);
    synth->edits.push(insert);
    // A single sample leaves no room for a crossfade, so a finished fade right after it shows that
    // none was begun.
    block->data().numSamples = 1;
    synth->process_block(block->data());
    EXPECT_FALSE(synth->chain.switching);
    EXPECT_DOUBLE_EQ(synth->chain.fade, 1.0);
    auto const& path = synth->chain.paths[static_cast<std::size_t>(synth->chain.active)];
    ASSERT_EQ(path.count, 1);
    EXPECT_EQ(path.slots[0].data.id, 5);
}

} // namespace
} // namespace velmorant
