#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "model/band_types.h"
#include "model/default_patch.h"
#include "model/make_module.h"
#include "model/modules.h"
#include "tests/host/process_block.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/page_fault_guard.h"

namespace velmorant {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::make_synth;
using test::ProcessBlock;
using test::SynthBlocks;

ui::Patch patch_with_rack(int ideal_note) {
    ui::Patch patch;
    patch.ideal_note = ideal_note;
    patch.rack = ui::default_rack();
    return patch;
}

void give_ab_slots(SynthBlocks& synth) {
    synth.editor_patch = std::make_unique<ui::Patch>(patch_with_rack(50));
    synth.other_patch = std::make_unique<ui::Patch>(patch_with_rack(40));
    synth.other_editor_patch = std::make_unique<ui::Patch>(patch_with_rack(40));
    *synth.live_patch = patch_with_rack(50);
    *synth.pending_patch = patch_with_rack(45);
}

void queue_edits(SynthBlocks& synth, int count) {
    ui::Edit edit;
    for (int i = 0; i < count; ++i) {
        edit.kind = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 7); // module parameter, oscillator member
        edit.index = i % 3 == 0 ? 1 : i % 8;
        edit.sub = i % 4;
        edit.value = static_cast<float>(i % 10) * 0.1f;
        ASSERT_TRUE(synth.edits.push(edit));
    }
    ASSERT_FALSE(synth.edits.push(edit)); // the 512th waits in the editor
}

void fill_host_events(ProcessBlock& block, int frames) {
    block.events().clear();
    for (int i = 0; i < 256; ++i) {
        if (i % 2 == 0)
            block.note_on((i * 7) % frames, 36 + i % 48, 0.8f);
        else
            block.note_off((i * 7) % frames, 36 + (i - 1) % 48);
    }
}

// Busy blocks, each of which may take an A/B switch or copy, a pending patch, 511 edits and 256
// events: none of it asks for memory, and once every path has run (the first pass maps the code
// it runs), none of it takes a page fault.
TEST(AudioBlockRealtime, BusyBlocksAllocateNothing) {
    auto synth = make_synth();
    give_ab_slots(*synth);
    auto block = std::make_unique<ProcessBlock>(test::bare_block(256));
    for (int i = 0; i < 4; ++i) synth->process_block(block->data()); // first-use preparation
    std::uint64_t const before = synth->live.patch_serial.load();

    {
        test::AllocGuard guard;
        long faults = 0; // inside process only: the pushes below stand for the editor's thread
        for (int n = 0; n < 240; ++n) {
            int const i = n % 120;
            if (i % 10 == 3) synth->live.ab_switch_request.store((i / 10) % 2);
            if (i % 10 == 7) synth->live.ab_copy_request.store(synth->ab_slot);
            if (i % 15 == 5) {
                std::lock_guard<std::mutex> hold(synth->patch_mutex);
                synth->pending = 1;
            }
            if (i % 20 == 0) queue_edits(*synth, 511);
            fill_host_events(*block, 256);
            synth->notes.push({60, 1, 0.8f});
            block->input_changes().clear();
            block->parameter(kParamPitchBend, 5, (i % 7) / 7.0);
            block->parameter(kParamMaster, 0, 0.75);
            block->parameter(kParamSpaceAmount, 0, 0.4);
            block->output_changes().clear();
            test::PageFaultGuard in_process;
            ASSERT_EQ(synth->process_block(block->data()), kResultOk);
            if (n >= 120) faults += in_process.count();
        }
        EXPECT_EQ(guard.count(), 0);
        if (test::counts_page_faults()) {
            EXPECT_EQ(faults, 0);
        }
    }
    EXPECT_GT(synth->live.patch_serial.load(), before); // switches and copies really happened
    EXPECT_TRUE(synth->edits.empty());
}

BandData comb_band(float freq) {
    BandData band;
    band.on = 1;
    band.type = ui::kComb;
    band.freq = freq;
    band.comb_feedback = 0.9f;
    band.comb_mix = 0.7f;
    return band;
}

// An EQ record with comb bands at `bands`, the others as the kind's default has them.
ui::ModuleData eq_with_combs(std::int32_t id, std::initializer_list<int> bands) {
    ui::ModuleData eq = ui::make_module(ui::ModuleType::Eq, id, 0);
    for (int b : bands) eq.bands[static_cast<std::size_t>(b)] = comb_band(110.0f * static_cast<float>(b + 1));
    return eq;
}

ui::Edit insert_edit(ui::ModuleData const& module, int position) {
    ui::Edit edit;
    edit.kind = ui::kind_of(ui::EditKind::InsertModule);
    edit.module = module;
    edit.sub = position;
    return edit;
}

ui::Edit band_edit(std::int32_t eq_id, int band, BandData const& data) {
    ui::Edit edit;
    edit.kind = ui::kind_of(ui::EditKind::EqBand);
    edit.index = eq_id;
    edit.sub = band;
    edit.band = data;
    return edit;
}

// What reaches the audio thread between two runs of blocks, as its writers publish it: edits
// through the edit ring, a whole patch as a preset load hands it over.
struct Change {
    const char* what;
    std::vector<ui::Edit> edits;
    std::optional<ui::Patch> patch;
    std::int32_t lands = 0; // a module id the live rack holds after it, 0 for none
};

ui::Patch preset_with_combs() {
    ui::Patch patch;
    patch.rack.count = 3;
    patch.rack.modules[0] = eq_with_combs(31, {0, 7, 15});
    patch.rack.modules[1] = ui::make_module(ui::ModuleType::ChordResonator, 32, 0);
    patch.rack.modules[2] = eq_with_combs(33, {2, 9});
    return patch;
}

std::vector<Change> changes() {
    std::vector<Change> list;
    // Each kind in its turn, at the end of the default rack.
    for (int k = 0; k < ui::kModuleTypes; ++k) {
        auto const type = static_cast<ui::ModuleType>(k);
        list.push_back(
            {"a module of each kind", {insert_edit(ui::make_module(type, 200 + k, 0), 30)}, {}, 200 + k});
    }
    list.push_back({"an EQ arriving with comb bands", {insert_edit(eq_with_combs(300, {1, 4}), 0)}, {}, 300});
    list.push_back({"bands of an EQ turned into combs",
                    {band_edit(300, 11, comb_band(90.0f)), band_edit(300, 12, comb_band(3000.0f))},
                    {},
                    300});
    list.push_back({"a chord resonator",
                    {insert_edit(ui::make_module(ui::ModuleType::ChordResonator, 301, 0), 1)},
                    {},
                    301});
    list.push_back({"a preset with combs and a chord resonator", {}, preset_with_combs(), 31});
    list.push_back({"the init preset", {}, legacy::effects_init_patch()});
    return list;
}

// Publishes each change off the audio thread as its writer does, then runs blocks of held notes
// through it; with `check`, no block may ask for memory or take a page fault.
void play_changes(Engine& synth, bool check) {
    auto block = std::make_unique<ProcessBlock>(test::bare_block(256));
    for (int i = 0; i < 4; ++i) synth.process_block(block->data()); // first-use preparation
    for (int key = 48; key < 60; key += 3) synth.notes.push({key, 1, 0.9f});
    synth.process_block(block->data()); // the notes' own first use

    for (Change const& change : changes()) {
        for (ui::Edit const& edit : change.edits) ASSERT_TRUE(synth.edits.push(edit)) << change.what;
        if (change.patch) {
            synth.ready_for(*change.patch);
            std::lock_guard<std::mutex> hold(synth.patch_mutex);
            *synth.pending_patch = *change.patch;
            synth.pending = 1;
        }
        test::AllocGuard guard;
        test::PageFaultGuard faults;
        for (int i = 0; i < 40; ++i) {
            block->events().clear();
            if (i == 20) block->note_on(3, 64, 1.0f);
            ASSERT_EQ(synth.process_block(block->data()), kResultOk) << change.what;
        }
        if (!check) continue;
        EXPECT_EQ(guard.count(), 0) << change.what;
        if (test::counts_page_faults()) {
            EXPECT_EQ(faults.count(), 0) << change.what;
        }
        EXPECT_TRUE(synth.edits.empty()) << change.what;
        if (change.lands == 0) continue;
        bool landed = false;
        for (int i = 0; i < synth.live_patch->rack.count; ++i)
            landed = landed || synth.live_patch->rack.modules[static_cast<std::size_t>(i)].id == change.lands;
        EXPECT_TRUE(landed) << change.what;
    }
}

// Every change reaching an instance: no block asks for memory or takes a page fault, so a line or
// buffer of the instance first touched inside a block fails it. Another instance plays the same
// changes first, so that the module's code and process-wide tables, mapped once per process on
// their first run, are not what is counted.
TEST(AudioBlockRealtime, EditsAndPresetsTouchNoNewPageOnTheAudioThread) {
    play_changes(*make_synth(), false);
    play_changes(*make_synth(), true);
}

// A patch mutex held by another thread: the audio thread passes by and takes everything later.
TEST(AudioBlockConcurrency, ABusyPatchMutexIsNeverWaitedFor) {
    auto synth = make_synth();
    give_ab_slots(*synth);
    auto block = std::make_unique<ProcessBlock>(test::bare_block(128));
    ui::Patch* const live_before = synth->live_patch.get();

    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(synth->patch_mutex);
        synth->pending = 1;
        synth->pending_program = 0;
        holding.store(true);
        while (!done.load()) std::this_thread::yield();
    });
    while (!holding.load()) std::this_thread::yield();
    synth->live.ab_switch_request.store(1);
    synth->live.ab_copy_request.store(0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(synth->process_block(block->data()), kResultOk);
    EXPECT_EQ(synth->live.ab_switch_request.load(), 1);
    EXPECT_EQ(synth->live.ab_copy_request.load(), 0);
    done.store(true);
    holder.join();
    {
        std::lock_guard<std::mutex> hold(synth->patch_mutex);
        EXPECT_EQ(synth->live_patch.get(), live_before);
        EXPECT_EQ(synth->pending, 1);
    }

    synth->process_block(block->data());
    EXPECT_EQ(synth->pending, 0);
    EXPECT_EQ(synth->live.ab_switch_request.load(), -1);
    EXPECT_EQ(synth->ab_slot, 1);
    EXPECT_EQ(synth->live.ab_copy_request.load(), -1);
}

// A state call that holds the live-state mutex for a whole patch copy: an A/B switch still happens
// in the block that asks for it, and its publication follows, once, in the first block after the
// mutex is free. A block that waited for the mutex would never return while the holder holds it.
TEST(AudioBlockConcurrency, ABusyLiveStateMutexIsNeverWaitedFor) {
    auto synth = make_synth();
    give_ab_slots(*synth);
    auto block = std::make_unique<ProcessBlock>(test::bare_block(128));
    synth->process_block(block->data());
    std::int32_t const serial = synth->live.patch_serial.load();

    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::atomic<bool> gave_up{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(synth->live.mutex);
        holding.store(true);
        // Lets a waiting block through in the end, so the fault fails the test instead of hanging it.
        auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done.load() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        gave_up.store(!done.load());
    });
    while (!holding.load()) std::this_thread::yield();
    synth->live.ab_switch_request.store(1);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(synth->process_block(block->data()), kResultOk);
    done.store(true);
    holder.join();
    EXPECT_FALSE(gave_up.load());
    EXPECT_EQ(synth->ab_slot, 1);
    EXPECT_EQ(synth->live.ab_switch_request.load(), -1);
    EXPECT_EQ(synth->live.patch_serial.load(), serial);

    synth->process_block(block->data());
    synth->process_block(block->data());
    EXPECT_EQ(synth->live.patch_serial.load(), serial + 1);
    std::lock_guard<std::mutex> hold(synth->live.mutex);
    EXPECT_EQ(synth->live.engine_patch.ideal_note, 40); // slot B's patch
    EXPECT_EQ(synth->live.editor_patch.ideal_note, 40);
}

// A state save holds the patch mutex while it reads the live patch: a block in that time changes
// nothing of the patch, and the next block applies what waited, edits first.
TEST(AudioBlockConcurrency, ABusyPatchMutexLeavesThePatchChangesForTheNextBlock) {
    auto synth = make_synth();
    auto block = std::make_unique<ProcessBlock>(test::bare_block(256));
    ui::Patch patch = *synth->live_patch;
    patch.rack.count = 1;
    patch.rack.modules[0] = ui::make_module(ui::ModuleType::Space, 7, 0);
    test::play_patch(*synth, patch);
    float const amount_before = synth->live_patch->rack.modules[0].params[0];
    ui::Edit edit;
    edit.kind = ui::kind_of(ui::EditKind::ModuleParam);
    edit.index = 7;
    edit.sub = 5;
    edit.value = 123.0f;
    ASSERT_TRUE(synth->edits.push(edit));

    std::atomic<int> step{0};
    std::thread saver([&] {
        std::lock_guard<std::mutex> hold(synth->patch_mutex);
        step = 1;
        while (step.load() != 2) std::this_thread::yield();
    });
    while (step.load() != 1) std::this_thread::yield();
    block->parameter(kParamSpaceAmount, 0, 0.5);
    EXPECT_EQ(synth->process_block(block->data()), kResultOk);
    step = 2;
    saver.join();
    EXPECT_FALSE(synth->edits.empty());
    EXPECT_EQ(synth->live_patch->rack.modules[0].params[0], amount_before);
    EXPECT_NE(synth->live_patch->rack.modules[0].params[5], 123.0f);

    block->clear_inputs();
    EXPECT_EQ(synth->process_block(block->data()), kResultOk);
    EXPECT_TRUE(synth->edits.empty());
    EXPECT_FLOAT_EQ(synth->live_patch->rack.modules[0].params[0], 50.0f);
    EXPECT_FLOAT_EQ(synth->live_patch->rack.modules[0].params[5], 123.0f);
}

// The editor side works the way the editor and the hooks do while the audio thread processes:
// edits, notes, requests, pending patches under the patch mutex, and reads of the published state.
TEST(AudioBlockConcurrency, EditorAndAudioThreadsShareOnlyWhatTheyMay) {
    auto synth = make_synth();
    give_ab_slots(*synth);
    auto block = std::make_unique<ProcessBlock>(test::bare_block(64));
    std::atomic<bool> stop{false};
    std::atomic<int> notes_sent{0};

    std::thread editor([&] {
        int round = 0;
        while (!stop.load()) {
            ui::Edit edit;
            edit.kind = ui::kind_of(ui::EditKind::IdealNote);
            edit.value = static_cast<float>(round % 128);
            synth->edits.push(edit);
            if (synth->notes.push({40 + round % 20, static_cast<std::uint8_t>(round & 1), 0.9f}))
                ++notes_sent;
            if (round % 50 == 0) synth->live.ab_switch_request.store(round / 50 % 2);
            if (round % 70 == 0) synth->live.preview_serial.fetch_add(1);
            synth->live.tool_mode.store(round % 300 < 150 ? 0 : 2);
            if (round % 40 == 0) {
                std::lock_guard<std::mutex> hold(synth->patch_mutex);
                synth->pending_patch->ideal_note = round % 128;
                synth->pending = 1;
            }
            {
                std::lock_guard<std::mutex> hold(synth->live.mutex);
                volatile int seen = synth->live.engine_patch.ideal_note;
                (void)seen;
            }
            volatile float scope =
                synth->live.scope[round % ui::kScopeLength].load(std::memory_order_relaxed);
            (void)scope;
            ++round;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(synth->process_block(block->data()), kResultOk);
    stop.store(true);
    editor.join();
    synth->process_block(block->data());
    EXPECT_TRUE(synth->notes.empty());
    EXPECT_TRUE(synth->edits.empty());
    EXPECT_GT(notes_sent.load(), 0);
}

} // namespace
} // namespace velmorant
