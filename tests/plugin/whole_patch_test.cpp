// Whole patches through the whole plug-in object: a started instance is handed a patch with every
// module kind in its rack and modulation routes into module parameters, plays a host note, and is
// heard: finite, not silent, reproducible, and audibly different when one module is bypassed
// through the edit ring. The latency the host reads follows the PITCH SHIFT modules of the rack.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/rack_edit.h"
#include "plugin/velmorant_synth.h"
#include "tests/dsp/pitch_measure.h"
#include "tests/dsp/wave_spectrum.h"
#include "tests/engine/whole_patch.h"
#include "tests/host/process_block.h"
#include "tests/support/temp_home.h"

namespace velmorant {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::rms;

constexpr double kRate = 48000.0;
constexpr int kFrames = 512;

// One started instance for the life of the object.
class Instance {
public:
    Instance() {
        EXPECT_EQ(synth->initialize(nullptr), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, kFrames, kRate};
        EXPECT_EQ(synth->setupProcessing(setup), kResultOk);
        EXPECT_EQ(synth->setActive(true), kResultOk);
    }
    ~Instance() {
        EXPECT_EQ(synth->setActive(false), kResultOk);
        EXPECT_EQ(synth->terminate(), kResultOk);
        EXPECT_EQ(synth->release(), 0u);
    }
    Instance(Instance const&) = delete;
    Instance& operator=(Instance const&) = delete;

    void hand_in(ui::Patch const& patch) {
        std::lock_guard<std::mutex> hold(synth->patch_mutex);
        *synth->pending_patch = patch;
        synth->pending_program = synth->program.load();
        synth->pending = 1;
    }

    // Both channels of `seconds` of output, a note of `key` held from the first sample.
    std::vector<double> play(int key, double seconds) {
        test::ProcessBlock block(kFrames);
        std::vector<double> heard;
        for (long start = 0; start < static_cast<long>(seconds * kRate); start += kFrames) {
            block.next_block(kFrames);
            if (start == 0) block.note_on(0, key, 0.9f);
            EXPECT_EQ(synth->process(block.data()), kResultOk);
            for (int s = 0; s < kFrames; ++s) {
                heard.push_back(block.channel(0)[s]);
                heard.push_back(block.channel(1)[s]);
            }
        }
        return heard;
    }

    VelmorantSynth* synth = new VelmorantSynth();
};

double rms_difference(std::vector<double> const& a, std::vector<double> const& b, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size() - from));
}

constexpr double kSeconds = 1.5;
// Past the reported latency (master stage and one PITCH SHIFT module) and the note's onset;
// interleaved stereo, so two values per frame.
constexpr std::size_t kSteadyFrom = 2 * 24000;

class WholePatch : public ::testing::Test {
protected:
    // The every-kind patch played on a fresh instance, with `edits` queued before the note.
    std::vector<double> render(std::vector<ui::Edit> const& edits = {}) {
        Instance instance;
        instance.hand_in(test::every_kind_patch());
        for (ui::Edit const& edit : edits) EXPECT_TRUE(instance.synth->edits.push(edit));
        return instance.play(57, kSeconds);
    }

    test::TempHome home;
};

TEST_F(WholePatch, EveryModuleKindPlaysFiniteAudibleAndReproducibleAudio) {
    std::vector<double> const heard = render();
    bool finite = true;
    double peak = 0.0;
    for (double v : heard) {
        finite = finite && std::isfinite(v);
        peak = std::max(peak, std::fabs(v));
    }
    double const level = rms(heard, kSteadyFrom);
    bool const ok = finite && level > 0.01 && peak < 100.0;
    if (!ok) test::write_heard(heard, "whole_patch_every_kind");
    EXPECT_TRUE(finite);
    EXPECT_GT(level, 0.01) << "not silent";
    EXPECT_LT(peak, 100.0) << "no runaway feedback";

    std::vector<double> const again = render();
    EXPECT_LT(rms_difference(heard, again, 0), 1e-6 * std::max(level, 1e-9))
        << "a fresh instance plays the same patch the same way, so a bypass is what makes a difference";
}

TEST_F(WholePatch, BypassingOneModuleChangesWhatIsHeard) {
    std::vector<double> const reference = render();
    double const level = rms(reference, kSteadyFrom);
    struct Case {
        const char* name;
        int id; // every_kind_patch: module id = kind + 1
    };
    for (Case c :
         {Case{"EQ", 1}, Case{"WAVESHAPER", 2}, Case{"FLANGER", 3}, Case{"SPACE", 4}, Case{"SATURATOR", 5},
          Case{"PHASER", 7}, Case{"DELAY", 8}, Case{"DISTORTION", 13}, Case{"CHORD RESONATOR", 14}}) {
        ui::Edit bypass;
        bypass.kind = ui::kind_of(ui::EditKind::ModuleEnabled);
        bypass.index = c.id;
        bypass.value = 0.0f;
        std::vector<double> const heard = render({bypass});
        double const difference = rms_difference(reference, heard, kSteadyFrom);
        bool finite = true;
        for (double v : heard) finite = finite && std::isfinite(v);
        if (!finite || difference < 0.01 * level)
            test::write_heard(heard, std::string("whole_patch_without_") + c.name);
        EXPECT_TRUE(finite) << c.name;
        EXPECT_GT(difference, 0.01 * level) << c.name << " bypassed sounds like the whole patch";
        EXPECT_GT(rms(heard, kSteadyFrom), 0.001) << c.name;
    }
}

TEST_F(WholePatch, TheHostReadsTheLatencyOfThePitchShiftModulesInTheRack) {
    Instance instance;
    VelmorantSynth& synth = *instance.synth;
    std::uint32_t const base = synth.base_latency.load();
    std::uint32_t const block = synth.latency_block.load();
    EXPECT_EQ(synth.getLatencySamples(), base + block * synth.latency_mode.load());

    instance.hand_in(test::every_kind_patch()); // one PITCH SHIFT
    std::int32_t serial = synth.live.latency_serial.load();
    instance.play(57, 0.05);
    EXPECT_EQ(synth.getLatencySamples(), base + block);
    EXPECT_EQ(synth.live.latency_serial.load(), serial + 1)
        << "the editor is told to have the host re-read it";

    ui::Edit insert;
    insert.kind = ui::kind_of(ui::EditKind::InsertModule);
    insert.module = ui::make_module(ui::ModuleType::PitchShift, 40, 0);
    insert.sub = 0;
    ASSERT_TRUE(synth.edits.push(insert));
    serial = synth.live.latency_serial.load();
    instance.play(57, 0.05);
    EXPECT_EQ(synth.getLatencySamples(), base + 2 * block);
    EXPECT_EQ(synth.live.latency_serial.load(), serial + 1);

    ui::Edit remove;
    remove.kind = ui::kind_of(ui::EditKind::RemoveModule);
    remove.index = 12; // the patch's own PITCH SHIFT
    ASSERT_TRUE(synth.edits.push(remove));
    ASSERT_TRUE(synth.edits.push(remove)); // refused the second time: nothing left to count
    instance.play(57, 0.05);
    EXPECT_EQ(synth.getLatencySamples(), base + block);
    EXPECT_EQ(ui::find_module(synth.live_patch->rack, 40), 0);
}

} // namespace
} // namespace velmorant
