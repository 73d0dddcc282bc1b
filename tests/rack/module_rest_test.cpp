// Runs at rest of PHASER, HARD CLIP, DISTORTION, CHORD RESONATOR and PITCH SHIFT (rest_output and
// rest) against the same module taking every sample through process(): tone, silence in runs of
// many lengths, a modulation change and a key during the silence, tone again. Every output sample
// must match bit for bit, and the tone after the silence shows that the runs moved the state exactly
// as the samples would have.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/denormals.h"
#include "model/chord_params.h"
#include "model/make_module.h"
#include "rack/chord_resonator.h"
#include "rack/module_kinds.h"
#include "tests/rack/audio_probe.h"

namespace velmorant::rack {
namespace {

using ui::ModuleType;

constexpr double kRate = 48000.0;

struct ModuleCase {
    char const* name;
    ModuleType type;
    std::vector<std::pair<int, float>> params;
    bool stereo = true;
    bool follows_key = false; // a key arrives during the silence
    bool swept = false;       // a route moves the first parameter before every run, as a running LFO
};

std::vector<ModuleCase> cases() {
    using namespace chord_param;
    return {
        {"phaser", ModuleType::Phaser, {{0, 70.0f}, {1, 40.0f}, {2, 60.0f}}},
        {"phaser, mono, high corner", ModuleType::Phaser, {{0, 100.0f}, {1, 100.0f}, {2, 100.0f}}, false},
        {"phaser swept by a route",
         ModuleType::Phaser,
         {{0, 50.0f}, {1, 60.0f}, {2, 30.0f}},
         true,
         false,
         true},
        {"hard clip", ModuleType::HardClip, {{0, 80.0f}}},
        {"hard clip at no drive", ModuleType::HardClip, {{0, 0.0f}}, false},
        {"distortion, saturator curve", ModuleType::Distortion, {{0, 60.0f}, {1, 0.0f}}},
        {"distortion, tube curve", ModuleType::Distortion, {{0, 60.0f}, {1, 1.0f}}},
        {"distortion, hard clip", ModuleType::Distortion, {{0, 90.0f}, {1, 2.0f}}, false},
        // Short rings (a high low limit, little resonance), so that they flush to zero within the test:
        // a comb at full resonance rings for minutes before its lines hold only +0.0.
        {"chord resonator, band-pass",
         ModuleType::ChordResonator,
         {{kResonance, 20.0f}, {kMix, 80.0f}, {kShape, 0.0f}, {kLowCut, 400.0f}}},
        {"chord resonator, combs with strum",
         ModuleType::ChordResonator,
         {{kResonance, 0.0f}, {kMix, 100.0f}, {kShape, 1.0f}, {kWaterfall, 30.0f}, {kLowCut, 800.0f}}},
        {"chord resonator, mono, following the key",
         ModuleType::ChordResonator,
         {{kResonance, 10.0f}, {kMix, 60.0f}, {kFollow, 1.0f}, {kWaterfall, 10.0f}, {kLowCut, 300.0f}},
         false,
         true},
        {"pitch shift, granular", ModuleType::PitchShift, {{0, 5.0f}, {2, 70.0f}, {3, 0.0f}}},
        {"pitch shift, phase vocoder", ModuleType::PitchShift, {{0, -7.0f}, {2, 100.0f}, {3, 1.0f}}},
        {"pitch shift, stretcher, mono", ModuleType::PitchShift, {{0, 3.0f}, {2, 50.0f}, {3, 2.0f}}, false},
    };
}

struct Rig {
    explicit Rig(ModuleCase const& c) : module(build_module(c.type)), data(ui::make_module(c.type, 1, 0)) {
        for (auto const& [index, value] : c.params) data.params[static_cast<std::size_t>(index)] = value;
        module->prepare(data, kRate);
        module->reset(data, kRate);
        module->stereo = c.stereo;
    }
    std::unique_ptr<Module> module;
    ui::ModuleData data;
};

bool same(Frame const& a, Frame const& b, bool stereo) {
    return std::bit_cast<std::uint64_t>(a.left) == std::bit_cast<std::uint64_t>(b.left) &&
           (!stereo || std::bit_cast<std::uint64_t>(a.right) == std::bit_cast<std::uint64_t>(b.right));
}

TEST(ModuleRest, RunsOfAnyLengthMatchSampleBySample) {
    FlushDenormals flush; // as the engine runs the rack: decays end at +0.0
    // Long runs first reach the rest after a tone (filters flush, lines empty, glides end); the short
    // ones cross the control updates of the chord bank at every offset.
    std::vector<int> runs = {1, 2, 3, 5, 7, 15, 16, 17, 31, 100, 1000, 4096, 30000};
    for (int n = 0; n < 40; ++n) runs.push_back(1 + (n * 37) % 23);
    runs.insert(runs.end(), {65536, 1, 9999, 2, 20000});
    for (ModuleCase const& c : cases()) {
        Rig fast(c), plain(c);
        long sample = 0;
        long rested = 0;
        auto tone = [&](int samples) {
            for (int n = 0; n < samples; ++n, ++sample) {
                auto const i = static_cast<std::size_t>(sample);
                Frame a{test::sine(220.0, kRate, i, 0.5), test::sine(331.0, kRate, i, 0.4), c.stereo};
                Frame b = a;
                fast.module->process(fast.data, a);
                plain.module->process(plain.data, b);
                ASSERT_TRUE(same(a, b, c.stereo)) << c.name << ", tone at sample " << sample;
            }
        };
        auto silence = [&](std::vector<int> const& lengths) {
            for (int length : lengths) {
                if (c.swept)
                    for (Rig* rig : {&fast, &plain})
                        rig->module->modulation[0] =
                            static_cast<float>(0.3 * std::sin(0.001 * static_cast<double>(sample)));
                Frame const in{0.0, 0.0, c.stereo};
                Frame at_rest = in;
                bool const rests = fast.module->rest_output(fast.data, at_rest);
                if (rests) {
                    fast.module->rest(fast.data, in, length);
                    rested += length;
                }
                for (int n = 0; n < length; ++n, ++sample) {
                    Frame a = in;
                    if (rests)
                        a = at_rest;
                    else
                        fast.module->process(fast.data, a);
                    Frame b = in;
                    plain.module->process(plain.data, b);
                    ASSERT_TRUE(same(a, b, c.stereo))
                        << c.name << ", silence at sample " << sample << (rests ? " in a run" : "");
                }
            }
        };
        tone(6000);
        // A saturator's DC blocker settles on its bias for about six seconds.
        silence({400000});
        silence(runs);
        for (Rig* rig : {&fast, &plain}) {
            rig->module->modulation[0] += 0.05f;
            if (c.follows_key) rig->module->note = 67;
        }
        silence(runs);
        // Positions on lines of +0.0 only are not heard: they are compared as they stand.
        if (c.type == ModuleType::ChordResonator) {
            auto const& a = static_cast<ChordResonatorModule&>(*fast.module).bank;
            auto const& b = static_cast<ChordResonatorModule&>(*plain.module).bank;
            EXPECT_TRUE(a.comb_write == b.comb_write && a.comb_time == b.comb_time &&
                        a.input_write == b.input_write && a.countdown == b.countdown)
                << c.name;
        }
        tone(6000);
        EXPECT_GT(rested, 20000) << c.name << ": the runs at rest were taken";
    }
}

} // namespace
} // namespace velmorant::rack
