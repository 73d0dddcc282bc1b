// The plug-in class linked directly: values right after construction, the start without a host
// context that private offline instances use, latency figures, rate-dependent buffers, and a
// process call that allocates nothing.
#include <gtest/gtest.h>

#include <set>

#include "model/host_parameters.h"
#include "plugin/velmorant_synth.h"
#include "tests/host/process_block.h"
#include "tests/support/alloc_guard.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using velmorant::VelmorantSynth;

// Each test runs on a fresh instance, created by the field initializer before the test body
// starts. TearDown expects its release to drop the last reference, so a test must give back any
// reference it takes, and one that calls initialize must also call terminate itself.
class Synth : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(synth->release(), 0u); }
    VelmorantSynth* synth = new VelmorantSynth();
};

// Nothing here calls initialize, so these values come from construction alone; the latency lines
// are still empty because they get their size later.
TEST_F(Synth, StartsWithTheConstructionValues) {
    EXPECT_EQ(synth->getLatencySamples(), 4096u);
    EXPECT_EQ(synth->getProcessContextRequirements(), 0u) << "no needs before initialize";
    EXPECT_EQ(synth->program, 0);
    EXPECT_EQ(synth->loaded_program, -1);
    ASSERT_TRUE(synth->live_patch && synth->pending_patch);
    EXPECT_FALSE(synth->editor_patch || synth->other_patch || synth->other_editor_patch);
    EXPECT_EQ(synth->handler, nullptr);
    EXPECT_EQ(synth->rate, 48000.0);
    EXPECT_EQ(synth->is_offline, 0);
    EXPECT_EQ(synth->master_pitch_settings[0].load(), 40.0f);
    EXPECT_TRUE(synth->latency_lines[0].empty());
}

TEST_F(Synth, InitializesWithoutAHostContext) {
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    EXPECT_EQ(synth->getParameterCount(), velmorant::ui::kHostParameterCount);
    // The same query answered 0 before initialize.
    EXPECT_EQ(synth->getProcessContextRequirements(), 0x4CCu);
    // 4 x B50 + max(base latency, B20) + 1 at 48 kHz
    for (const auto& line : synth->latency_lines) EXPECT_EQ(line.size(), 4u * 4096 + 4096 + 1);
    EXPECT_EQ(synth->terminate(), kResultOk);
}

// The delay lines follow the rate in one term only: at 96 kHz the block doubles to 8192 while the
// 4096 term stays, giving 4 x 8192 + 4096 + 1 = 36865 values per line.
TEST_F(Synth, RateChangesResizeTheDelayLinesAndTheLatencyBlock) {
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 96000.0};
    ASSERT_EQ(synth->setupProcessing(setup), kResultOk);
    EXPECT_EQ(synth->latency_block, 8192u);
    for (const auto& line : synth->latency_lines) EXPECT_EQ(line.size(), 4u * 8192 + 4096 + 1);
    EXPECT_EQ(synth->getLatencySamples(), 4096u);
    // Latency is worked out when it is read, so setting the mode is enough without a process call:
    // 4096 + 2 x 8192 = 20480.
    synth->latency_mode = 2;
    EXPECT_EQ(synth->getLatencySamples(), 4096u + 2 * 8192u);

    // The call still reports success. The rate kept is 96000, not the constructed 48000, so a fall
    // back to the default would show.
    ProcessSetup zero{kRealtime, kSample32, 512, 0.0};
    ASSERT_EQ(synth->setupProcessing(zero), kResultOk);
    EXPECT_EQ(synth->rate, 96000.0) << "a rate of 0 changes nothing";
    EXPECT_EQ(synth->terminate(), kResultOk);
}

TEST_F(Synth, ProcessWritesSilenceAndAllocatesNothing) {
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(synth->setupProcessing(setup), kResultOk);
    ASSERT_EQ(synth->setActive(true), kResultOk);

    velmorant::test::ProcessBlock block(512);
    // Notes and parameter changes are queued before the guard opens, at offsets inside the block,
    // so the counted call has to handle them.
    block.note_on(0, 60, 0.9f)
        .note_on(100, 72, 0.2f)
        .parameter(velmorant::ui::kParamMaster, 0, 0.3)
        .parameter(velmorant::ui::kParamMasterPitch, 64, 1.0);
    long allocations = 0;
    {
        velmorant::test::AllocGuard guard;
        EXPECT_EQ(synth->process(block.data()), kResultOk);
        // Read while the guard is alive and checked after it has gone, so the assertions below
        // cannot add to the count.
        allocations = guard.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(block.fully_written());
    EXPECT_EQ(block.peak(), 0.0f);
    // One bit per channel: 3 marks both left and right as silent.
    EXPECT_EQ(block.data().outputs[0].silenceFlags, 3u);

    // With zero frames and no output buses, process must not touch the outputs pointer.
    block.next_block(0);
    block.data().outputs = nullptr;
    EXPECT_EQ(synth->process(block.data()), kResultOk) << "a flush without outputs";
    EXPECT_EQ(synth->setActive(false), kResultOk);
    EXPECT_EQ(synth->terminate(), kResultOk);
}

TEST(HostParameterTable, IdsAreUniqueAndListsHaveEntries) {
    std::set<ParamID> ids;
    for (const velmorant::ui::HostParameter& row : velmorant::ui::kHostParameters) {
        EXPECT_TRUE(ids.insert(row.id).second) << "id " << row.id << " twice";
        // The preset list is exempt from needing a first entry.
        if (row.kind == velmorant::ui::HostParamKind::List && row.id != velmorant::ui::kParamPreset) {
            EXPECT_NE(row.entries[0], nullptr);
        }
        if (row.kind == velmorant::ui::HostParamKind::Range) {
            EXPECT_LT(row.min, row.max);
        }
    }
    // Comparing whole sets catches an added, dropped or renumbered id, whatever the table's order;
    // hosts store automation by these ids.
    const std::set<ParamID> expected = {0,  1,  2,  10, 11, 12, 13, 15, 16, 17, 18,
                                        19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
    EXPECT_EQ(ids, expected);
}

} // namespace
