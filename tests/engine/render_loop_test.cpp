#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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

constexpr double kRate = 48000.0;
constexpr int kFrames = 256;

// Publishes "tone.wav", two seconds of a 1 kHz sine at half scale, the way the bank's loader would;
// with a non-number at frame `bad_frame` when that is not negative.
void publish_tone(ui::SampleBank& bank, long bad_frame) {
    auto sample = std::make_shared<ui::LoadedSample>();
    sample->reference = "tone.wav";
    sample->wav.sample_rate = static_cast<std::uint32_t>(kRate);
    sample->wav.channels = 1;
    sample->wav.samples.resize(static_cast<std::size_t>(2 * kRate));
    for (std::size_t i = 0; i < sample->wav.samples.size(); ++i)
        sample->wav.samples[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / kRate));
    if (bad_frame >= 0) sample->wav.samples[static_cast<std::size_t>(bad_frame)] = std::nanf("");
    auto set = std::make_unique<ui::SampleSet>();
    set->generation = 1;
    set->samples.push_back(sample);
    std::lock_guard<std::mutex> hold(bank.mutex);
    bank.current.store(set.get());
    bank.sets.push_back(std::move(set));
}

// The tone through the rack, which holds one module of `type`.
ui::Patch tone_through(ui::ModuleType type) {
    ui::Patch patch;
    ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = ui::OscKind::Sampler;
    osc.on = 1;
    osc.level = 1.0f;
    osc.sample_route = 0;
    osc.root_key = 60;
    std::snprintf(osc.sample, sizeof osc.sample, "%s", "tone.wav");
    patch.osc_order.count = 1;
    patch.rack.count = 1;
    patch.rack.modules[0] = ui::make_module(type, 1, 0);
    return patch;
}

struct Heard {
    std::vector<float> left;
    bool finite = true;
    double last_peak = 0.0; // of the last block
};

// Plays key 60 from the first sample for `blocks` blocks; `before_block(b, block)` may change the
// inputs of block b.
Heard play(SynthBlocks& synth, int blocks, std::function<void(int, ProcessBlock&)> const& before_block) {
    auto block = std::make_unique<ProcessBlock>(test::bare_block(kFrames, kRate));
    Heard heard;
    for (int b = 0; b < blocks; ++b) {
        block->clear_inputs();
        if (b == 0) block->note_on(0, 60, 1.0f);
        before_block(b, *block);
        synth.process_block(block->data());
        heard.last_peak = 0.0;
        for (int s = 0; s < kFrames; ++s) {
            float const l = block->left()[s];
            float const r = block->right()[s];
            heard.finite = heard.finite && std::isfinite(l) && std::isfinite(r);
            heard.last_peak = std::max(heard.last_peak, double{std::fabs(l)});
            heard.left.push_back(l);
        }
    }
    return heard;
}

void write_csv(Heard const& heard, std::string const& name) {
    std::ofstream out(std::string(VELMORANT_BUILD_DIR) + "/" + name + ".csv");
    for (float v : heard.left) out << v << "\n";
}

// One block of a gain no host should give, then "Master" back at 0.8: once the master stage's
// latency has passed, the output is finite again and sounds. A non-number in the master stage
// used to stay there until the next activation.
TEST(RenderLoop, OneBlockOfAnAbsurdGainLeavesNoTrace) {
    struct Case {
        const char* name;
        std::function<void(SynthBlocks&, ProcessBlock&)> poison;
    };
    Case const cases[] = {
        {"master_1e6", [](SynthBlocks&, ProcessBlock& block) { block.parameter(kParamMaster, 0, 1e6); }},
        // Neither the host nor a saved state can give this gain; the stage must survive it anyway.
        {"infinite_gain",
         [](SynthBlocks& synth, ProcessBlock&) {
             synth.master_gain_db = std::numeric_limits<float>::infinity();
         }},
    };
    constexpr int kPoisoned = 30; // the tone has come through the stage's 4096 samples
    for (Case const& c : cases) {
        auto synth = make_synth(kRate);
        publish_tone(synth->samples, -1);
        ui::Patch patch = tone_through(ui::ModuleType::Delay);
        patch.rack.count = 0;
        play_patch(*synth, patch);
        Heard const heard = play(*synth, kPoisoned + 40, [&](int b, ProcessBlock& block) {
            if (b == kPoisoned) c.poison(*synth, block);
            if (b == kPoisoned + 1) {
                synth->master_gain_db = 0.0f;
                block.parameter(kParamMaster, 0, 0.8);
            }
        });
        // Only the poisoned block itself may be silent or clipped; everything after it is sound.
        bool const ok = heard.finite && heard.last_peak > 0.1;
        if (!ok) write_csv(heard, std::string("render_loop_") + c.name);
        EXPECT_TRUE(ok) << c.name << ": finite " << heard.finite << ", last block's peak " << heard.last_peak;
    }
}

// A non-number that reaches the rack resets it, so the sound comes back once the tone plays on: a
// DELAY's feedback would keep it, and a PITCH SHIFT's stage would hold it in its grains and spectra.
TEST(RenderLoop, ANonNumberInTheRackIsForgotten) {
    for (ui::ModuleType type : {ui::ModuleType::Delay, ui::ModuleType::PitchShift}) {
        auto synth = make_synth(kRate);
        publish_tone(synth->samples, 12000); // a quarter of a second into the note
        play_patch(*synth, tone_through(type));
        Heard const heard = play(*synth, 300, [](int, ProcessBlock&) {}); // 1.6 s
        bool const ok = heard.finite && heard.last_peak > 0.05;
        if (!ok) write_csv(heard, "render_loop_rack_nan_" + std::to_string(static_cast<int>(type)));
        EXPECT_TRUE(ok) << "module type " << static_cast<int>(type) << ": finite " << heard.finite
                        << ", last block's peak " << heard.last_peak;
    }
}

} // namespace
} // namespace velmorant
