// The render loop's runs at rest (the rack and the master stage taking silent samples at once)
// against the same engine taking every sample one by one: notes, long silences with the master
// pitch, its algorithm and its phase lock moved during them, notes again. Bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "model/default_patch.h"
#include "model/host_parameters.h"
#include "model/make_module.h"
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

} // namespace
} // namespace velmorant
