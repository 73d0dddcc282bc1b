// The oscillators heard through the whole plug-in object: a started instance is handed a patch as
// its pending patch, the way a preset load or a restored project reaches it, and plays host
// notes through its audio processor face; the output's pitch and level are measured.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/velmorant_synth.h"
#include "tests/dsp/pitch_measure.h"
#include "tests/dsp/wave_spectrum.h"
#include "tests/host/process_block.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/temp_home.h"
#include "user/wavetable_pack.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using velmorant::VelmorantSynth;
using velmorant::test::rms;

constexpr double kRate = 48000.0;
constexpr int kFrames = 512;
constexpr double kPatchLevel = 0.3; // what a patch level of 0 dB gives at the rack's input

velmorant::ui::Patch one_oscillator(velmorant::ui::OscKind kind, int wave) {
    velmorant::ui::Patch patch;
    velmorant::ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = kind;
    osc.wave = wave;
    osc.on = 1;
    osc.level = 1.0f;
    osc.high_cut = 20000.0f;
    patch.osc_order.count = 1;
    return patch;
}

class SoundSources : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(synth->initialize(nullptr), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, kFrames, kRate};
        ASSERT_EQ(synth->setupProcessing(setup), kResultOk);
        ASSERT_EQ(synth->setActive(true), kResultOk);
    }
    void TearDown() override {
        EXPECT_EQ(synth->setActive(false), kResultOk);
        EXPECT_EQ(synth->terminate(), kResultOk);
        EXPECT_EQ(synth->release(), 0u);
    }

    void hand_in(velmorant::ui::Patch const& patch) {
        std::lock_guard<std::mutex> hold(synth->patch_mutex);
        *synth->pending_patch = patch;
        synth->pending_program = synth->program.load();
        synth->pending = 1;
    }

    // The left channel of `seconds` of output, with a note of `key` from the first sample.
    std::vector<double> play(int key, float velocity, double seconds) {
        velmorant::test::ProcessBlock block(kFrames);
        std::vector<double> heard;
        for (long start = 0; start < static_cast<long>(seconds * kRate); start += kFrames) {
            block.next_block(kFrames);
            if (start == 0 && key >= 0) block.note_on(0, key, velocity);
            EXPECT_EQ(synth->process(block.data()), kResultOk);
            heard.insert(heard.end(), block.channel(0), block.channel(0) + kFrames);
        }
        return heard;
    }

    velmorant::test::TempHome home;
    VelmorantSynth* synth = new VelmorantSynth();
};

// Every rendered kind at its pitch and its level. The wavetable's level follows from its first
// frame: the root of half the sum of its squared harmonic amplitudes.
TEST_F(SoundSources, EveryOscillatorKindSoundsAtItsPitchAndLevel) {
    using velmorant::ui::OscKind;
    struct Case {
        const char* name;
        OscKind kind;
        int wave;
        int key;
        double hz;
    };
    float const* const bank = velmorant::detail::wavetable_bank.load();
    ASSERT_NE(bank, nullptr) << "the instance installed the bank at start-up";
    constexpr int kTable = 5; // a 64-harmonic table
    double wavetable_power = 0.0;
    for (int n = 0; n < velmorant::kWavetableHarmonics && (n + 1) * 440.0 / kRate < 0.48; ++n) {
        double const a =
            double{bank[kTable * velmorant::kWavetableFrames * velmorant::kWavetableHarmonics + n]};
        wavetable_power += 0.5 * a * a;
    }
    float const velocity = 0.9f;
    for (Case c :
         {Case{"SUB sine", OscKind::Sub, 0, 69, 440.0}, Case{"SUB sine, key 57", OscKind::Sub, 0, 57, 220.0},
          Case{"BLEND sine blend", OscKind::Blend, 4, 69, 440.0},
          Case{"WAVETABLE", OscKind::Wavetable, kTable, 69, 440.0}}) {
        velmorant::ui::Patch patch = one_oscillator(c.kind, c.wave);
        hand_in(patch);
        std::vector<double> const heard = play(c.key, velocity, 1.5);
        std::size_t const from = heard.size() / 2;
        double const hz = velmorant::test::measure_frequency(heard, from, heard.size(), kRate, c.hz, 0.08);
        double const expected_rms =
            kPatchLevel * double{velocity} *
            (c.kind == OscKind::Wavetable ? std::sqrt(wavetable_power) : std::sqrt(0.5));
        double const level = rms(heard, from);
        bool const ok =
            std::fabs(velmorant::test::cents(hz, c.hz)) < 0.5 && std::fabs(level / expected_rms - 1.0) < 0.02;
        if (!ok)
            velmorant::test::write_heard(heard, std::string("module_sound_") + std::to_string(c.key) + "_" +
                                                    std::to_string(c.wave));
        EXPECT_TRUE(ok) << c.name << ": " << hz << " Hz (expected " << c.hz << "), RMS " << level
                        << " (expected " << expected_rms << ")";
        // Silence between cases: the voice releases, and the next patch starts clean.
        velmorant::test::ProcessBlock block(kFrames);
        block.next_block(kFrames).note_off(0, c.key);
        synth->process(block.data());
        play(-1, 0.0f, 0.1);
    }
}

// The browser's preview clip, published as the editor publishes it, is heard in real-time blocks at
// 0.8 x the master gain on top of the (here silent) synth, counts against the silence flags, and
// never reaches an offline render.
TEST_F(SoundSources, ThePreviewClipIsHeardInRealTimeBlocksOnly) {
    auto clip = std::make_shared<velmorant::dsp::SampleWav>();
    clip->sample_rate = 48000;
    clip->channels = 2;
    for (int k = 0; k < 4800; ++k) clip->samples.insert(clip->samples.end(), {0.5f, -0.25f});
    synth->live.preview.publish(clip, true);

    double const master = std::pow(10.0, -6.0 / 20.0); // master parameter 0.6: -6 dB
    velmorant::test::ProcessBlock block(kFrames);
    block.next_block(kFrames).parameter(velmorant::kParamMaster, 0, 0.6);
    ASSERT_EQ(synth->process(block.data()), kResultOk);
    long allocations = 0;
    {
        velmorant::test::AllocGuard guard;
        for (int i = 0; i < 4; ++i) {
            block.next_block(kFrames);
            ASSERT_EQ(synth->process(block.data()), kResultOk);
        }
        allocations = guard.count();
    }
    EXPECT_EQ(allocations, 0);
    for (int i = 0; i < kFrames; i += 51) {
        EXPECT_NEAR(block.channel(0)[i], 0.8 * master * 0.5, 1e-6) << i;
        EXPECT_NEAR(block.channel(1)[i], 0.8 * master * -0.25, 1e-6) << i;
    }
    EXPECT_EQ(block.data().outputs[0].silenceFlags, 0u) << "the preview is sound";
    EXPECT_EQ(synth->live.preview.taken.load(), 1u);

    block.next_block(kFrames);
    block.data().processMode = kOffline;
    ASSERT_EQ(synth->process(block.data()), kResultOk);
    EXPECT_EQ(block.peak(), 0.0f) << "an offline render never hears a preview";
    EXPECT_EQ(block.data().outputs[0].silenceFlags, 3u);

    velmorant::test::ProcessBlock mono(velmorant::test::BlockSetup{kFrames, 1});
    ASSERT_EQ(synth->process(mono.data()), kResultOk);
    EXPECT_NEAR(mono.channel(0)[7], 0.8 * master * 0.125, 1e-6) << "a mono bus hears the mean of the clip";

    synth->live.preview.publish(nullptr, false);
    block.next_block(kFrames);
    block.data().processMode = kRealtime;
    ASSERT_EQ(synth->process(block.data()), kResultOk);
    EXPECT_EQ(block.peak(), 0.0f) << "stopped";
    EXPECT_EQ(block.data().outputs[0].silenceFlags, 3u);
}

} // namespace
