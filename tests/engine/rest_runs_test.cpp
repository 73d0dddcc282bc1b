// The render loop's runs at rest (the rack and the master stage taking silent samples at once)
// against the same engine taking every sample one by one: notes, long silences with the master
// pitch, its algorithm and its phase lock moved during them, notes again. Bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/route_rules.h"
#include "engine_fixture.h"
#include "model/default_patch.h"
#include "model/host_parameters.h"
#include "model/make_module.h"
#include "model/targets.h"
#include "tests/host/process_block.h"

namespace velmorant {
namespace {

constexpr double kRate = 48000.0;

// One SUB oscillator with an envelope through the rack given.
ui::Patch sub_through(ui::Rack const& rack) {
    ui::Patch patch = legacy::effects_init_patch();
    patch.rack = rack;
    ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = ui::OscKind::Sub;
    osc.on = 1;
    osc.level = 0.5f;
    osc.high_cut = 20000.0f;
    osc.attack = 10.0f;
    osc.decay = 350.0f;
    osc.sustain = 0.7f;
    osc.release = 150.0f;
    patch.osc_order.count = 1;
    return patch;
}

// The default rack with its flanger, reverb and gate working.
ui::Rack busy_default_rack() {
    ui::Rack rack = ui::init_rack();
    for (int i = 0; i < rack.count; ++i) {
        ui::ModuleData& m = rack.modules[static_cast<std::size_t>(i)];
        if (m.type == ui::ModuleType::Flanger) m.params[0] = 45.0f;
        if (m.type == ui::ModuleType::Space) m.params[0] = 40.0f;
        if (m.type == ui::ModuleType::TailGate) m.enabled = 1;
    }
    return rack;
}

ui::Rack with_phaser() {
    ui::Rack rack = ui::init_rack();
    rack.modules[static_cast<std::size_t>(rack.count++)] = ui::make_module(ui::ModuleType::Phaser, 40, 0);
    return rack;
}

// The default rack and a saturator whose drive routes modulate: from a macro set by hand (the same
// modulation at every control pass, so the rack's runs go on through them) and from a looping ramp
// (another modulation at every pass).
ui::Patch sub_with_modulated_saturator(bool moving) {
    ui::Patch patch = sub_through(ui::init_rack());
    constexpr std::int32_t kSaturatorId = 900;
    patch.rack.modules[static_cast<std::size_t>(patch.rack.count++)] =
        ui::make_module(ui::ModuleType::Saturator, kSaturatorId, 0);
    EnvData& shape = patch.envelopes[0];
    shape.on = 1;
    shape.length = 0.75f;
    shape.count = 2;
    shape.points[0] = {0.0f, 0.0f, 0.0f, 1};
    shape.points[1] = {1.0f, 1.0f, 0.0f, 1};
    patch.mod_is_macro[0] = moving ? 0 : 1;
    patch.macros[0] = {1.0f, 0.6f, 1};
    patch.mod_mode[0] = kModeLoop;
    patch.routes.count = 1;
    patch.routes.items[0] = RouteData{0, ui::module_target(kSaturatorId, 0), 0.3f, 0, 0.1f, 0.0f, 0};
    return patch;
}

struct Step {
    double seconds;
    int key_on = -1;
    int key_off = -1;
    std::vector<std::pair<std::uint32_t, double>> changes;
};

struct Played {
    std::vector<float> out;
    bool rested_before_second_note = false;
};

Played play(ui::Patch const& patch, int frames, bool rest_runs) {
    using namespace ui;
    auto synth = test::make_synth(kRate);
    synth->rest_runs = rest_runs;
    test::play_patch(*synth, patch);
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(frames, kRate));
    auto const pitch = [](double semitones) { return (semitones + 24.0) / 48.0; };
    std::vector<Step> const steps = {
        {0.5, 57, -1, {}},
        {4.0, -1, 57, {}},
        // The shift moves during the silence; the stage rests again before the next note.
        {5.0, -1, -1, {{kParamMasterPitch, pitch(5.0)}}},
        {0.5, 60, -1, {}},
        {1.0, -1, 60, {}},
        {1.5,
         -1,
         -1,
         {{kParamPitchAlgorithm, 0.5}, {kParamMasterPitchPhaseLock, 0.0}, {kParamMasterPitch, pitch(-7.0)}}},
        {0.5, 64, -1, {}},
        {1.0, -1, 64, {{kParamPitchAlgorithm, 1.0}}},
        {0.3, 62, -1, {}},
        {0.5, -1, 62, {}},
    };
    Played played;
    for (std::size_t n = 0; n < steps.size(); ++n) {
        Step const& step = steps[n];
        if (n == 3) {
            double left = 0.0, right = 0.0;
            played.rested_before_second_note =
                synth->chain.rest_output(0.0, 0.0, left, right) && synth->chain.master.rests();
        }
        int const blocks = static_cast<int>(step.seconds * kRate / frames);
        for (int b = 0; b < blocks; ++b) {
            block->clear_inputs();
            if (b == 0) {
                if (step.key_off >= 0) block->note_off(frames / 3, step.key_off);
                if (step.key_on >= 0) block->note_on(frames / 2, step.key_on, 0.9f);
                for (auto const& [id, value] : step.changes) block->parameter(id, 0, value);
            }
            synth->process_block(block->data());
            played.out.insert(played.out.end(), block->left().begin(), block->left().begin() + frames);
            played.out.insert(played.out.end(), block->right().begin(), block->right().begin() + frames);
        }
    }
    return played;
}

TEST(RestRuns, ChangeNoBitOfTheOutput) {
    struct Case {
        char const* name;
        ui::Patch patch;
        bool rests; // whether its rack and master stage come to rest in the long silence
    };
    std::vector<Case> const cases = {
        {"default rack", sub_through(ui::init_rack()), true},
        {"default rack, busy", sub_through(busy_default_rack()), true},
        // A phaser has no rest: the rack takes every sample, the master stage still rests.
        {"default rack and a phaser", sub_through(with_phaser()), false},
        {"a saturator modulated by a macro", sub_with_modulated_saturator(false), true},
        {"a saturator modulated by a looping ramp", sub_with_modulated_saturator(true), false},
    };
    for (Case const& c : cases)
        for (int frames : {256, 97}) {
            Played const plain = play(c.patch, frames, false);
            Played const fast = play(c.patch, frames, true);
            std::string const name = std::string(c.name) + ", blocks of " + std::to_string(frames);
            ASSERT_EQ(plain.out.size(), fast.out.size());
            EXPECT_EQ(std::memcmp(plain.out.data(), fast.out.data(), plain.out.size() * sizeof(float)), 0)
                << name;
            if (c.rests) {
                EXPECT_TRUE(fast.rested_before_second_note) << name;
            }
        }
}

// Everything the idle stretches move instead of the per-sample loop: clocks, the beat clock, the
// smoothed bend and level, the glide, the control count, the latency lines' write position and
// the scope, bit for bit.
struct Bookkeeping {
    std::vector<double> values;
    std::vector<std::uint64_t> counts;
    std::vector<float> scope;

    explicit Bookkeeping(Engine const& e) {
        BeatClock const& c = e.beats;
        values = {e.beat_clock,
                  e.beat_start,
                  e.preview_clock,
                  e.mod_clock,
                  e.bend,
                  e.output.level_gain,
                  e.mapped.shift_semitones,
                  e.mapped.glide_left,
                  e.chain.master.semitones,
                  c.free_beats,
                  c.samples_since_beat,
                  c.sync.position,
                  c.sync.last_seen,
                  c.sync.last_boundary,
                  double{e.live.effective_pitch_value.load()}};
        counts = {static_cast<std::uint64_t>(e.control_counter),
                  e.latency_write,
                  c.sync.locked,
                  static_cast<std::uint64_t>(e.chain.note),
                  static_cast<std::uint64_t>(e.output.published_key),
                  e.live.scope_written.load()};
        for (auto const& sample : e.live.scope) scope.push_back(sample.load());
    }
    bool operator==(Bookkeeping const& other) const {
        return values.size() == other.values.size() &&
               std::memcmp(values.data(), other.values.data(), values.size() * sizeof(double)) == 0 &&
               counts == other.counts &&
               std::memcmp(scope.data(), other.scope.data(), scope.size() * sizeof(float)) == 0;
    }
};

TEST(RestRuns, IdleStretchesMoveEveryCounterAsTheLoopDoes) {
    using namespace ui;
    ui::Patch const quiet = sub_through(ui::init_rack());
    ui::Patch louder = quiet;
    louder.level = quiet.level + 6.0f;
    auto const normalised = [](std::uint32_t id, double value) {
        return ui::to_normalised(ui::host_parameter(id), value);
    };
    struct IdleStep {
        double seconds;
        bool playing;
        int key_on = -1;
        int key_off = -1;
        std::vector<std::pair<std::uint32_t, double>> changes = {};
        bool louder = false;
        bool idles = false; // the step ends in stretches taken at once
    };
    // Each step's events fall in its first block.
    std::vector<IdleStep> const steps = {
        {0.2, false, 57},
        // The release rings out below the tail floor before the rack's reset lets it rest.
        {1.0, false, -1, 57, {}, false, true},
        // The transport rolls; a bend glides while nothing sounds.
        {0.6, true, -1, -1, {{kParamPitchBend, normalised(kParamPitchBend, 1.5)}}, false, true},
        // A mapped key glides the shift there and back.
        {0.3, true, 101, -1, {{kParamKeyTrackingGlide, normalised(kParamKeyTrackingGlide, 40.0)}}},
        {0.3, false, -1, 101},
        // A louder patch: the level glides to its new target over a few milliseconds.
        {0.3, false, -1, -1, {}, true},
        {0.2, true, 60},
        {0.5, true, -1, 60},
    };
    for (int frames : {1, 7, 16, 17, 97, 256}) {
        std::string const name = "blocks of " + std::to_string(frames);
        std::unique_ptr<Engine> synths[2] = {test::make_synth(kRate), test::make_synth(kRate)};
        synths[0]->rest_runs = false;
        for (auto& synth : synths) test::play_patch(*synth, quiet);
        auto block = std::make_unique<test::ProcessBlock>(test::BlockSetup{frames, 2, kRate, true, false});
        double beats = 0.25;
        bool same = true;
        for (IdleStep const& step : steps) {
            std::uint64_t const idle_before = synths[1]->idle_samples;
            if (step.louder)
                for (auto& synth : synths) test::play_patch(*synth, louder);
            int const blocks = static_cast<int>(step.seconds * kRate / frames);
            for (int b = 0; b < blocks && same; ++b) {
                std::vector<float> out[2];
                for (int n = 0; n < 2; ++n) {
                    block->clear_inputs();
                    block->transport(step.playing, 120.0, beats);
                    if (b == 0) {
                        if (step.key_off >= 0) block->note_off(frames / 3, step.key_off);
                        if (step.key_on >= 0) block->note_on(frames / 2, step.key_on, 0.9f);
                        for (auto const& [id, value] : step.changes) block->parameter(id, 0, value);
                    }
                    synths[n]->process_block(block->data());
                    out[n].assign(block->left().begin(), block->left().begin() + frames);
                    out[n].insert(out[n].end(), block->right().begin(), block->right().begin() + frames);
                }
                beats += frames / kRate * 2.0;
                same = std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)) == 0 &&
                       Bookkeeping(*synths[0]) == Bookkeeping(*synths[1]);
            }
            if (step.idles) {
                EXPECT_GT(synths[1]->idle_samples, idle_before)
                    << name << ", a step " << step.seconds << " s long";
            }
        }
        EXPECT_TRUE(same) << name;
        EXPECT_EQ(synths[0]->idle_samples, 0u) << name;
    }
}

} // namespace
} // namespace velmorant
