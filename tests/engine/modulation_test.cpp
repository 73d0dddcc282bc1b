#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "model/make_module.h"
#include "tests/dsp/pitch_measure.h"
#include "tests/host/process_block.h"

namespace velmorant {
namespace {

using test::make_synth;
using test::play_patch;
using test::ProcessBlock;

constexpr double kRate = 48000.0;

EnvData flat_shape(float y, float length = 1.0f) {
    EnvData shape;
    shape.on = 1;
    shape.length = length;
    shape.count = 1;
    shape.points[0] = {0.0f, y, 0.0f, 1};
    return shape;
}

EnvData ramp_shape(float length = 1.0f) {
    EnvData shape;
    shape.on = 1;
    shape.length = length;
    shape.count = 2;
    shape.points[0] = {0.0f, 0.0f, 0.0f, 1};
    shape.points[1] = {1.0f, 1.0f, 0.0f, 1};
    return shape;
}

ui::Patch sine_patch() {
    ui::Patch patch;
    ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = ui::OscKind::Sub;
    osc.on = 1;
    osc.level = 1.0f;
    osc.high_cut = 20000.0f;
    patch.osc_order.count = 1;
    return patch;
}

// The voice alone, sample by sample, after one silent block has set up the block-level state.
struct DirectVoice {
    explicit DirectVoice(ui::Patch const& patch) : engine(make_synth(kRate)) {
        play_patch(*engine, patch);
        auto block = std::make_unique<ProcessBlock>(test::bare_block(16, kRate));
        engine->process_block(block->data());
        engine->effective_tempo = 120.0;
        engine->note_on(69, 0, 1.0f, 0.0);
    }
    std::vector<double> take(long n) {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (double& v : x) {
            if (count++ % 16 == 0) engine->update_oscillator_controls(*engine->live_patch, kRate);
            engine->mod_clock += 1.0;
            engine->beat_clock += engine->effective_tempo / (60.0 * kRate);
            v = engine->render_oscillator(engine->voices[0], *engine->live_patch, kRate);
        }
        return x;
    }
    double frequency(double guess_hz) {
        std::vector<double> const x = take(24000);
        return test::measure_frequency(x, 8000, x.size(), kRate, guess_hz, 0.1);
    }
    double rms(long from, long n) {
        std::vector<double> const x = take(from + n);
        double sum = 0.0;
        for (long i = from; i < from + n; ++i)
            sum += x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)];
        return std::sqrt(sum / static_cast<double>(n));
    }

    std::unique_ptr<Engine> engine;
    long count = 0;
};

// A loop of one beat at 120 bpm lasts 0.5 s: its restarts fade over 3 ms; a loop of 0.01 beats
// (5 ms) fades over a tenth of itself.
TEST(ModulatorLoop, RestartsFadeOverTheRaisedCosine) {
    struct Case {
        float length_beats;
        double at_s;  // time since the modulators restarted
        double value; // of a shape that is 1 everywhere
    };
    auto raised = [](double g, double w) { return 0.5 - 0.5 * std::cos(std::numbers::pi * g / w); };
    Case const cases[] = {
        {1.0f, 0.0, 0.0},      {1.0f, 0.0005, raised(0.0005, 0.003)},
        {1.0f, 0.0015, 0.5},   {1.0f, 0.003, 1.0},
        {1.0f, 0.25, 1.0},     {1.0f, 0.499, raised(0.001, 0.003)},
        {1.0f, 0.5, 0.0},      {1.0f, 0.5015, 0.5},
        {0.01f, 0.00025, 0.5}, {0.01f, 0.0025, 1.0},
        {0.01f, 0.005, 0.0},
    };
    auto engine = make_synth(kRate);
    engine->effective_tempo = 120.0;
    for (Case const& c : cases) {
        EnvData const shape = flat_shape(1.0f, c.length_beats);
        engine->mod_clock = c.at_s * kRate;
        double position = -1.0;
        double const v = engine->evaluate_modulator(shape, 3, position, kRate);
        EXPECT_NEAR(v, c.value, 1e-6) << "length " << c.length_beats << " at " << c.at_s << " s";
    }
}

TEST(ModulatorPosition, OverrideAndFreezeHoldEveryMode) {
    struct Case {
        int mode;
        float length;
        double position;
    };
    auto engine = make_synth(kRate);
    engine->effective_tempo = 120.0;
    engine->mod_clock = 12345.0;
    engine->override_on = 1;
    engine->override_beats = 2.5;
    for (Case c : {Case{2, 1.0f, 0.5}, Case{1, 4.0f, 0.625}, Case{3, 2.0f, 0.25}, Case{1, 2.0f, 1.0}}) {
        double position = -1.0;
        double const v = engine->evaluate_modulator(ramp_shape(c.length), c.mode, position, kRate);
        EXPECT_NEAR(position, c.position, 1e-9) << "mode " << c.mode << ", length " << c.length;
        EXPECT_NEAR(v, c.position, 1e-6) << "held positions are not faded";
    }
    // A freeze key wins over the override.
    engine->freeze_key = 40;
    engine->freeze_beat = 0.75f;
    double position = -1.0;
    engine->evaluate_modulator(ramp_shape(1.0f), 3, position, kRate);
    EXPECT_NEAR(position, 0.75, 1e-9);
    engine->freeze_beat = -3.0f;
    engine->evaluate_modulator(ramp_shape(1.0f), 1, position, kRate);
    EXPECT_EQ(position, 0.0) << "a negative freeze position counts as 0";
}

// An OCTAVE route of depth 1/3 moves the pitch by 12 x the curved value of a modulator held at 0.5.
TEST(ModulationRoute, CurveBendsTheModulatorValue) {
    struct Case {
        float curve;
        double semitones;
    };
    for (Case c : {Case{0.0f, 6.0}, Case{1.0f, 12.0 * 0.0625}, Case{-1.0f, 12.0 * std::pow(0.5, 0.25)},
                   Case{0.5f, 12.0 * 0.25}}) {
        ui::Patch patch = sine_patch();
        patch.envelopes[0] = flat_shape(0.5f);
        patch.mod_mode[0] = 1;
        patch.routes.count = 1;
        patch.routes.items[0] = RouteData{0, ui::osc_target(0, 1), 1.0f / 3.0f, 0, 0.0f, c.curve, 0};
        DirectVoice voice(patch);
        double const expected_hz = 440.0 * std::exp2(c.semitones / 12.0);
        double const hz = voice.frequency(expected_hz);
        EXPECT_NEAR(test::cents(hz, expected_hz), 0.0, 0.5) << "curve " << c.curve << ": heard " << hz;
    }
}

// The same route with its offset, from a modulator and from a macro, once with the source's shape
// on and once off: off, the oscillator keeps its pitch and the rack module gets no offset.
TEST(ModulationRoute, ASwitchedOffShapeContributesNothing) {
    for (bool macro : {false, true}) {
        for (std::uint8_t on : {std::uint8_t{1}, std::uint8_t{0}}) {
            ui::Patch patch = sine_patch();
            patch.envelopes[0] = flat_shape(0.5f);
            patch.envelopes[0].on = on;
            patch.mod_is_macro[0] = macro ? 1 : 0;
            patch.macros[0] = {1.0f, 0.5f, 1};
            patch.rack.count = 1;
            patch.rack.modules[0] = ui::make_module(ui::ModuleType::Saturator, 7, 0);
            patch.routes.count = 2;
            // +1 semitone of offset plus 1 x 0.5 semitone from the value.
            patch.routes.items[0] = RouteData{0, ui::osc_target(0, 3), 1.0f, 0, 1.0f, 0.0f, 0};
            patch.routes.items[1] = RouteData{0, ui::module_target(7, 0), 0.2f, 0, 0.1f, 0.0f, 0};
            DirectVoice voice(patch);
            double const expected_hz = on ? 440.0 * std::exp2(1.5 / 12.0) : 440.0;
            std::string const name = std::string(macro ? "macro" : "modulator") + (on ? " on" : " off");
            EXPECT_NEAR(test::cents(voice.frequency(expected_hz), expected_hz), 0.0, 0.5) << name;
            rack::Chain::Path const& path = voice.engine->chain.paths[voice.engine->chain.active];
            ASSERT_EQ(path.count, 1);
            EXPECT_NEAR(path.slots[0].module->modulation[0], on ? 0.2f : 0.0f, 1e-6f) << name;
        }
    }
}

// A level link from a modulator held at 0.25 scales the oscillator: directly to 0.25, inverted
// (negative depth) to 0.75, bipolar to 0.75, at half depth to 0.625; a shape that is off leaves it.
// A range link maps the value into offset - 1 .. offset + depth - 1 and adds that to the factor:
// offset 0.5 and depth 0.25 give 1 - 0.5 + 0.25 x 0.25 = 0.5625.
TEST(ModulationRoute, LevelLinksScaleTheAmplitude) {
    struct Case {
        const char* name;
        float depth;
        int bipolar;
        std::uint8_t on;
        float offset;
        std::uint8_t range;
        double gain;
    };
    double const full = std::sqrt(0.5);
    for (Case c :
         {Case{"direct", 1.0f, 0, 1, 0.0f, 0, 0.25}, Case{"inverted", -1.0f, 0, 1, 0.0f, 0, 0.75},
          Case{"bipolar", 1.0f, 1, 1, 0.0f, 0, 0.75}, Case{"half depth", 0.5f, 0, 1, 0.0f, 0, 0.625},
          Case{"shape off", 1.0f, 0, 0, 0.0f, 0, 1.0}, Case{"range", 0.25f, 0, 1, 0.5f, 1, 0.5625}}) {
        ui::Patch patch = sine_patch();
        patch.envelopes[0] = flat_shape(0.25f);
        patch.envelopes[0].on = c.on;
        patch.mod_mode[0] = 1;
        patch.routes.count = 1;
        patch.routes.items[0] =
            RouteData{0, ui::osc_target(0, 0), c.depth, c.bipolar, c.offset, 0.0f, c.range};
        DirectVoice voice(patch);
        EXPECT_NEAR(voice.rms(4800, 4800) / full, c.gain, 0.005) << c.name;
    }
}

// The editor's view of the modulators: a one-shot ramp half-way through its beat, a macro set by
// hand, and a modulator that is off keeps what it showed before.
TEST(ModulatorDisplay, ControlPassPublishesValuesAndPositions) {
    ui::Patch patch = sine_patch();
    patch.envelopes[0] = ramp_shape(1.0f);
    patch.mod_mode[0] = 1;
    patch.envelopes[1] = ramp_shape(1.0f);
    patch.mod_is_macro[1] = 1;
    patch.macros[1] = {1.0f, 0.7f, 1};
    patch.envelopes[2] = ramp_shape(1.0f);
    patch.envelopes[2].on = 0;
    auto engine = make_synth(kRate);
    play_patch(*engine, patch);
    engine->live.modulator_values[2].store(0.33f);
    engine->beat_clock = 0.5;
    engine->update_oscillator_controls(patch, kRate);
    EXPECT_NEAR(engine->live.modulator_positions[0].load(), 0.5f, 1e-6f);
    EXPECT_NEAR(engine->live.modulator_values[0].load(), 0.5f, 1e-6f);
    EXPECT_NEAR(engine->live.modulator_positions[1].load(), 0.7f, 1e-6f);
    EXPECT_NEAR(engine->live.modulator_values[1].load(), 0.7f, 1e-6f);
    EXPECT_EQ(engine->live.modulator_values[2].load(), 0.33f);
}

} // namespace
} // namespace velmorant
