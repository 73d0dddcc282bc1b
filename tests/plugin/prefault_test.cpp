// A whole patch reaching a running instance through the plug-in's own publishing paths (an
// editor's patch load, a restored state): everything it has the audio thread touch is resident
// before the audio thread takes it over, so its blocks take no page fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/band_types.h"
#include "model/make_module.h"
#include "plugin/velmorant_synth.h"
#include "tests/host/process_block.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/page_fault_guard.h"
#include "tests/support/temp_home.h"
#include "vst3/memory_stream.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using velmorant::VelmorantSynth;
namespace ui = velmorant::ui;

constexpr int kFrames = 256;

ui::Patch patch_with_combs() {
    ui::Patch patch;
    patch.rack.count = 2;
    ui::ModuleData eq = ui::make_module(ui::ModuleType::Eq, 41, 0);
    for (int b : {3, 8, 14}) {
        velmorant::BandData& band = eq.bands[static_cast<std::size_t>(b)];
        band.on = 1;
        band.type = ui::kComb;
        band.freq = 150.0f * static_cast<float>(b);
        band.comb_feedback = 0.9f;
        band.comb_mix = 0.8f;
    }
    patch.rack.modules[0] = eq;
    patch.rack.modules[1] = ui::make_module(ui::ModuleType::ChordResonator, 42, 0);
    return patch;
}

struct Started {
    explicit Started(VelmorantSynth* s) : synth(s) {
        EXPECT_EQ(synth->initialize(nullptr), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, kFrames, 48000.0};
        EXPECT_EQ(synth->setupProcessing(setup), kResultOk);
        EXPECT_EQ(synth->setActive(true), kResultOk);
    }
    ~Started() {
        synth->setActive(false);
        synth->terminate();
        synth->release();
    }
    Started(Started const&) = delete;
    Started& operator=(Started const&) = delete;
    VelmorantSynth* synth;
};

void publish_by_load(VelmorantSynth& synth, ui::Patch const& patch) {
    synth.editor_context().load_patch(patch, 0);
}

void publish_by_state(VelmorantSynth& synth, ui::Patch const& patch) {
    // A project saved by another instance that played the patch.
    Started other(new VelmorantSynth());
    publish_by_load(*other.synth, patch);
    velmorant::test::ProcessBlock block(kFrames);
    block.next_block(kFrames);
    ASSERT_EQ(other.synth->process(block.data()), kResultOk);
    MemoryStream saved;
    ASSERT_EQ(other.synth->getState(&saved), kResultOk);
    MemoryStream restored(saved.getData(), saved.getSize());
    ASSERT_EQ(synth.setState(&restored), kResultOk);
}

struct Path {
    const char* name;
    void (*publish)(VelmorantSynth&, ui::Patch const&);
};

class PublishedPatch : public ::testing::TestWithParam<Path> {
protected:
    velmorant::test::TempHome home;
};

// A fresh instance takes the patch through `path` and plays it; with `check`, its blocks may
// neither allocate nor fault.
void play_published(Path const& path, bool check) {
    Started started(new VelmorantSynth());
    VelmorantSynth& synth = *started.synth;
    velmorant::test::ProcessBlock block(kFrames);
    for (int i = 0; i < 4; ++i) {
        block.next_block(kFrames);
        ASSERT_EQ(synth.process(block.data()), kResultOk); // first-use preparation
    }
    path.publish(synth, patch_with_combs());

    velmorant::test::AllocGuard allocations;
    velmorant::test::PageFaultGuard faults;
    for (int i = 0; i < 40; ++i) {
        block.next_block(kFrames);
        if (i == 0) block.note_on(0, 52, 1.0f);
        ASSERT_EQ(synth.process(block.data()), kResultOk);
    }
    if (!check) return;
    EXPECT_EQ(allocations.count(), 0);
    if (velmorant::test::counts_page_faults()) {
        EXPECT_EQ(faults.count(), 0);
    }
    EXPECT_EQ(synth.live_patch->rack.modules[0].id, 41) << "the patch was taken over";
}

// A first instance plays the patch unchecked, so the module's code and process-wide tables, mapped
// once per process on their first run, are not what the second one counts.
TEST_P(PublishedPatch, TakesNoPageFaultOnTheAudioThread) {
    play_published(GetParam(), false);
    play_published(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Paths, PublishedPatch,
                         ::testing::Values(Path{"load", publish_by_load}, Path{"state", publish_by_state}),
                         [](auto const& path) { return std::string(path.param.name); });

} // namespace
