/*
 * Plays a known 1 kHz sine through the whole synth and measures onset, pitch and peak at the
 * output. publish_tone puts the tone into the sample bank, sampler_patch names it by the same
 * reference, and render_note plays a key and fills a Heard. The sample has to be published and the
 * patch played before the note is rendered. Two tests step the blocks themselves, because they
 * swap the sample set in mid-note or use a one-channel bus.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "tests/host/process_block.h"
#include "tests/support/test_output.h"

namespace velmorant {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::make_synth;
using test::play_patch;
using test::ProcessBlock;
using test::SynthBlocks;

constexpr double kRate = 48000.0;
constexpr double kToneHz = 1000.0;
constexpr double kToneAmplitude = 0.5;

// Publishes a one-sample set holding a two-second 1 kHz sine as "tone.wav", the way the bank's
// loader would.
void publish_tone(ui::SampleBank& bank) {
    auto sample = std::make_shared<ui::LoadedSample>();
    sample->reference = "tone.wav";
    sample->wav.sample_rate = static_cast<std::uint32_t>(kRate);
    sample->wav.channels = 1;
    sample->wav.samples.resize(static_cast<std::size_t>(2 * kRate));
    for (std::size_t i = 0; i < sample->wav.samples.size(); ++i)
        sample->wav.samples[i] =
            static_cast<float>(kToneAmplitude * std::sin(2.0 * M_PI * kToneHz * i / kRate));
    auto set = std::make_unique<ui::SampleSet>();
    set->generation = 1;
    set->samples.push_back(sample);
    // The set is complete before its pointer is stored, as a reader may pick it up from then on.
    // The bank then takes ownership; moving the unique_ptr leaves the set's address unchanged, so
    // the stored pointer stays valid.
    std::lock_guard<std::mutex> hold(bank.mutex);
    bank.current.store(set.get());
    bank.sets.push_back(std::move(set));
}

ui::Patch sampler_patch(int route, int pitch_mode) {
    ui::Patch patch;
    ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = ui::OscKind::Sampler;
    osc.on = 1;
    osc.level = 1.0f;
    osc.sample_route = route;
    osc.sample_pitch = pitch_mode;
    osc.root_key = 60;
    // Must equal the reference of the published sample, which is the name both sides share.
    std::snprintf(osc.sample, sizeof osc.sample, "%s", "tone.wav");
    patch.osc_order.count = 1;
    return patch;
}

struct Heard {
    std::vector<float> left;
    long onset = -1; // first sample above 1 % of full scale
    double frequency_hz = 0.0;
    double peak = 0.0;
};

// Renders `seconds` with a note-on of `key` at sample 100 and measures what came out.
Heard render_note(SynthBlocks& synth, int key, double seconds) {
    auto block = std::make_unique<ProcessBlock>(test::bare_block(512, kRate));
    Heard heard;
    long const total = static_cast<long>(seconds * kRate);
    for (long start = 0; start < total; start += 512) {
        // Removes the note-on of the first block, so that the key is struck once.
        block->clear_inputs();
        if (start == 0) block->note_on(100, key, 1.0f);
        synth.process_block(block->data());
        heard.left.insert(heard.left.end(), block->left().begin(), block->left().end());
    }
    for (long i = 0; i < static_cast<long>(heard.left.size()); ++i)
        if (std::fabs(heard.left[i]) > 0.01f) {
            heard.onset = i;
            break;
        }
    // A silent render keeps frequency and peak at 0, which fails the callers' checks instead of
    // measuring noise.
    if (heard.onset < 0) return heard;
    // Steady part: skip the fade-in, count rising zero crossings over half a second.
    long const from = heard.onset + 2400;
    long const to = from + static_cast<long>(kRate / 2);
    int crossings = 0;
    long first = -1, last = -1;
    // Starts one past the beginning because each step also looks at the sample before it.
    for (long i = from + 1; i < to && i < static_cast<long>(heard.left.size()); ++i) {
        heard.peak = std::max(heard.peak, std::fabs(double{heard.left[i]}));
        if (heard.left[i - 1] < 0.0f && heard.left[i] >= 0.0f) {
            if (first < 0) first = i;
            last = i;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. At 1 kHz a period is 48 samples, so 500 crossings lie 499
    // * 48 = 23952 samples apart, and 499 * 48000 / 23952 gives 1000 Hz.
    if (crossings > 1) heard.frequency_hz = (crossings - 1) * kRate / static_cast<double>(last - first);
    return heard;
}

void write_csv(Heard const& heard, std::string const& name) {
    test::write_test_csv(name, {std::vector<double>(heard.left.begin(), heard.left.end())});
}

class SamplerRender : public ::testing::Test {
protected:
    std::unique_ptr<SynthBlocks> synth = make_synth(kRate);
    void SetUp() override { publish_tone(synth->samples); }
};

// Both paths arrive together: the bus around the rack waits as long as the master pitch stage.
// The patch level (0 dB: a factor of 0.3) applies to what enters the rack; the "MASTER" route
// passes it by and takes only the master gain.
TEST_F(SamplerRender, BothRoutesSoundOnTimeAtPitchAndLevel) {
    struct Case {
        int route;
        const char* name;
        double level;
    };
    for (Case c : {Case{0, "sampler_chain", 0.3}, Case{1, "sampler_master", 1.0}}) {
        // A new synth for each case, so no tail or setting of the previous one reaches the
        // measurement.
        auto fresh = make_synth(kRate);
        publish_tone(fresh->samples);
        play_patch(*fresh, sampler_patch(c.route, 0));
        // Key 72 lies an octave above the root, yet 1 kHz is expected: with pitch mode 0 the key
        // must not change the pitch.
        Heard const heard = render_note(*fresh, 72, 1.0);
        long const latency = fresh->latency_samples();
        // The sine starts at zero and is faded in, so it passes the onset threshold a little after
        // the note; the 8 samples allow for that.
        bool const ok = heard.onset >= 100 + latency && heard.onset <= 100 + latency + 8 &&
                        std::fabs(heard.frequency_hz - kToneHz) < 2.0 &&
                        std::fabs(heard.peak - c.level * kToneAmplitude) < 0.01;
        if (!ok) write_csv(heard, c.name);
        EXPECT_TRUE(ok) << c.name << ": onset " << heard.onset << " (latency " << latency << "), "
                        << heard.frequency_hz << " Hz, peak " << heard.peak;
    }
}

TEST_F(SamplerRender, KeyTrackingMovesThePitchFromTheRootKey) {
    struct Case {
        int key;
        double hz;
    };
    // Twelve keys above the root double the frequency and twelve below halve it; key 67 is seven
    // above, which gives about 1498.3 Hz.
    for (Case c : {Case{72, 2000.0}, Case{48, 500.0}, Case{67, 1000.0 * std::pow(2.0, 7.0 / 12.0)}}) {
        auto fresh = make_synth(kRate);
        publish_tone(fresh->samples);
        play_patch(*fresh, sampler_patch(1, 1));
        Heard const heard = render_note(*fresh, c.key, 1.0);
        // The tolerance of 0.2 % grows with the pitch: 4 Hz at 2000 Hz, 1 Hz at 500 Hz.
        bool const ok = std::fabs(heard.frequency_hz - c.hz) < c.hz * 0.002;
        if (!ok) write_csv(heard, "sampler_key_" + std::to_string(c.key));
        EXPECT_TRUE(ok) << "key " << c.key << ": heard " << heard.frequency_hz << " Hz, expected " << c.hz;
    }
}

TEST_F(SamplerRender, MasterGainAndPatchLevelScaleTheOutput) {
    ui::Patch patch = sampler_patch(0, 0);
    patch.level = 6.0f;
    play_patch(*synth, patch);
    auto block = std::make_unique<ProcessBlock>(test::bare_block(512, kRate));
    block->parameter(kParamMaster, 0, 0.6); // -6 dB
    // Delivers the parameter change before the note, because render_note builds a block of its own
    // that doesn't carry it.
    synth->process_block(block->data());
    Heard const heard = render_note(*synth, 60, 1.0);
    // The two gains cancel, leaving 0.3 * 0.5 = 0.15. If one of them were ignored, the peak would
    // be near 0.30 or 0.075, well outside the tolerance.
    double const expected = 0.3 * kToneAmplitude * std::pow(10.0, 6.0 / 20.0) * std::pow(10.0, -6.0 / 20.0);
    if (std::fabs(heard.peak - expected) > 0.01) write_csv(heard, "sampler_gain");
    EXPECT_NEAR(heard.peak, expected, 0.01);
}

TEST_F(SamplerRender, ASampleThatLeavesTheSetFallsSilentAtOnce) {
    play_patch(*synth, sampler_patch(0, 0));
    auto block = std::make_unique<ProcessBlock>(test::bare_block(512, kRate));
    block->note_on(0, 60, 1.0f);
    for (int i = 0; i < 10; ++i) synth->process_block(block->data()); // past the stage's latency
    EXPECT_EQ(block->output_bus().silenceFlags, 0u);
    ASSERT_NE(synth->samplers[0].head.sample, nullptr);
    EXPECT_GT(synth->live.sample_positions[0].load(), 0.0f);

    auto empty = std::make_unique<ui::SampleSet>();
    empty->generation = 2;
    synth->samples.current.store(empty.get());
    block->clear_inputs();
    synth->process_block(block->data());
    EXPECT_EQ(synth->samplers[0].head.sample, nullptr);
    EXPECT_EQ(synth->samplers[0].fade.sample, nullptr);
    // The engine reports the generation of the set it last took, so 2 shows that the empty set has
    // arrived.
    EXPECT_EQ(synth->samples.taken.load(), 2u);
    EXPECT_FLOAT_EQ(synth->live.sample_positions[0].load(), -1.0f);
    // The bank points at a set this test owns, so the pointer is cleared before the set is
    // destroyed.
    synth->samples.current.store(nullptr);
}

// A one-channel bus hears the mean of the two channels: a sample that sounds only on the left
// arrives at half its level, on both the rack and the direct route.
TEST_F(SamplerRender, AMonoBusHearsTheMeanOfBothChannels) {
    for (int route : {0, 1}) {
        auto fresh = make_synth(kRate);
        auto sample = std::make_shared<ui::LoadedSample>();
        sample->reference = "tone.wav";
        sample->wav.sample_rate = static_cast<std::uint32_t>(kRate);
        sample->wav.channels = 2;
        // Two seconds of interleaved stereo make 96000 frames, or 192000 values. The loop below
        // writes the even ones, so the right channel stays at zero.
        sample->wav.samples.assign(static_cast<std::size_t>(2 * kRate) * 2, 0.0f);
        for (std::size_t i = 0; i < sample->wav.samples.size() / 2; ++i)
            sample->wav.samples[2 * i] =
                static_cast<float>(kToneAmplitude * std::sin(2.0 * M_PI * kToneHz * i / kRate));
        auto set = std::make_unique<ui::SampleSet>();
        set->generation = 1;
        set->samples.push_back(sample);
        fresh->samples.current.store(set.get());
        play_patch(*fresh, sampler_patch(route, 0));

        auto block = std::make_unique<ProcessBlock>(test::bare_block(512, kRate));
        block->output_bus().numChannels = 1;
        double peak = 0.0;
        for (int b = 0; b < 40; ++b) {
            block->clear_inputs();
            if (b == 0) block->note_on(0, 60, 1.0f);
            fresh->process_block(block->data());
            // Skips the first 13 blocks, 6656 samples, to get past the latency and the fade-in.
            if (b > 12)
                for (float v : block->left()) peak = std::max(peak, std::fabs(double{v}));
        }
        double const level = route == 0 ? 0.3 : 1.0;
        // The mean of a 0.5 peak and silence is 0.25 on the direct route, and 0.3 of that, 0.075,
        // through the rack.
        EXPECT_NEAR(peak, 0.5 * level * kToneAmplitude, 0.01) << "route " << route;
        // The set is declared after the synth and so destroyed before it; clearing the pointer
        // keeps the synth from holding a dead one.
        fresh->samples.current.store(nullptr);
    }
}

} // namespace
} // namespace velmorant
