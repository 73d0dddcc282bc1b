// The rack's runs at rest (Chain::rest_output and Chain::rest) against the same rack taking every
// sample through process_stereo: tone, silence, the engine's silent reset, modulation and an edit
// during the silence, tone again. Output, gate displays and scope taps must match bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/denormals.h"
#include "model/default_patch.h"
#include "model/make_module.h"
#include "rack/chain.h"
#include "rack/gate_display.h"
#include "rack/scope_tap.h"

namespace velmorant::rack {
namespace {

using ui::ModuleType;

constexpr double kRate = 48000.0;
constexpr int kControlInterval = 16; // the engine's control pass

// One chain with displays and taps of its own, so two rigs can play the same script and be
// compared afterwards. The chain gets raw pointers into the two vectors, which therefore must not
// be resized while it runs.
struct Rig {
    std::unique_ptr<Chain> chain = std::make_unique<Chain>();
    std::vector<GateDisplay> displays = std::vector<GateDisplay>(kGateDisplayCount);
    std::vector<ScopeTap> taps = std::vector<ScopeTap>(kScopeTapCount);
    std::vector<double> left, right;
    long rested = 0;

    // The rate is set before the commit because set_rate does not prepare instances that are
    // already in use again.
    explicit Rig(ui::Patch const& patch) {
        chain->set_rate(kRate);
        chain->gate_displays = displays.data();
        chain->scope_taps = taps.data();
        chain->commit(patch);
    }
    // Looked up at each use instead of being kept: a reset or an edit may change which of the two
    // paths is active.
    Chain::Path& live() { return chain->paths[static_cast<std::size_t>(chain->active)]; }
};

// Sets the leading parameters and leaves the rest at make_module's values: {60, 3, 0.6} fills
// params[0] to params[2]. The list must not be longer than the params array.
ui::ModuleData with(ModuleType type, int id, std::initializer_list<float> params) {
    ui::ModuleData m = ui::make_module(type, id, 0);
    int i = 0;
    for (float p : params) m.params[static_cast<std::size_t>(i++)] = p;
    return m;
}

struct RackCase {
    char const* name;
    std::vector<ui::ModuleData> modules; // empty: the default rack
    bool rests = true;                   // whether runs at rest are expected at all
};

std::vector<RackCase> racks() {
    ui::ModuleData gate = with(ModuleType::TailGate, 7, {-30.0f, 1.0f, 20.0f, 40.0f});
    gate.enabled = 1;
    return {
        {"default rack", {}},
        {"flanger", {with(ModuleType::Flanger, 1, {60.0f, 3.0f, 0.6f})}},
        {"delay", {with(ModuleType::Delay, 1, {40.0f, 6.0f, -0.7f})}},
        {"space", {with(ModuleType::Space, 1, {50.0f, 1.5f, 60.0f, 30.0f, 20.0f, 150.0f})}},
        {"saturators and clipper",
         {with(ModuleType::Saturator, 1, {40.0f}), with(ModuleType::TubeSaturator, 2, {60.0f}),
          with(ModuleType::Clipper, 3, {0.5f, 0.3f, 0.2f})}},
        {"gate, shaper and eq",
         {gate, with(ModuleType::Waveshaper, 2, {0.7f}), ui::make_module(ModuleType::Eq, 3, 0)}},
        {"phaser among others",
         {with(ModuleType::Saturator, 1, {30.0f}), ui::make_module(ModuleType::Phaser, 2, 0),
          with(ModuleType::Flanger, 3, {50.0f, 2.0f, 0.3f})}},
        {"hard clip, distortion and pitch shift",
         {with(ModuleType::HardClip, 1, {70.0f}), with(ModuleType::Distortion, 2, {50.0f, 1.0f}),
          with(ModuleType::PitchShift, 3, {-5.0f, 40.0f, 80.0f, 1.0f})}},
        // Rings short enough to flush to zero within the script.
        {"chord resonator following the key",
         {with(ModuleType::ChordResonator, 1, {3.0f, 1.0f, 0.0f, 10.0f, 0.0f, 70.0f, 300.0f, 0.0f, 5.0f})}},
    };
}

// What both rigs play: `sound` says whether sample i sounds; the other events come at fixed samples.
struct Script {
    // One entry per sample, so its size is also the length of the performance; the event lists
    // below hold indices into it.
    std::vector<bool> sound;
    std::vector<long> resets, modulations, edits;
};

// Builds 482500 samples, about ten seconds at 48 kHz. The long silence of 420000 samples (8.75 s)
// outlasts the slowest settling named below; the second one lasts about a second.
Script script() {
    Script s;
    auto add = [&](long count, bool on) {
        s.sound.insert(s.sound.end(), static_cast<std::size_t>(count), on);
    };
    add(3000, true);
    // Read before the silence is appended, so the size is the index of its first silent sample:
    // 3000 here, 426000 for the second.
    long const first_silence = static_cast<long>(s.sound.size());
    add(420000, false);
    add(3000, true);
    long const second_silence = static_cast<long>(s.sound.size());
    add(50000, false);
    add(500, true);
    add(6000, false);
    // The smoothed settings a reset sets back glide for about half a second before they rest, and a
    // saturator's memories settle on its bias for about six.
    s.resets = {first_silence + 2000, second_silence + 2000};
    // Both come long after a reset, at samples 383001 and 471000, when the rack has had time to
    // come to rest, so they have to wake it. Neither is a multiple of 16, so they also fall
    // between two control passes.
    s.modulations = {first_silence + 380001, second_silence + 45000};
    s.edits = {first_silence + 400003};
    return s;
}

bool at(std::vector<long> const& when, long i) {
    for (long w : when)
        if (w == i) return true;
    return false;
}

// Plays the script; `runs` takes samples at rest as the engine does.
void play(Rig& rig, Script const& s, bool runs) {
    Chain& chain = *rig.chain;
    // Samples answered from the stored output that the chain has not been told about yet.
    int run = 0;
    // The input for which the chain gave its answer; the run lasts as long as the input keeps
    // exactly these bits.
    double run_in[2] = {0.0, 0.0};
    double run_out[2] = {0.0, 0.0};
    // Whether the chain may be asked if it rests. A refusal clears it until the next end_run, so a
    // busy rack is not asked again at each sample. With `runs` false it stays false and each
    // sample is processed.
    bool try_rest = runs;
    // Tells the chain in one call about the samples it was spared, so that displays and taps catch
    // up, then allows a new question. With no run open it does just the latter.
    auto end_run = [&] {
        if (run > 0) chain.rest(run_in[0], run_in[1], run);
        rig.rested += run;
        run = 0;
        try_rest = runs;
    };
    for (long i = 0; i < static_cast<long>(s.sound.size()); ++i) {
        bool const reset = at(s.resets, i), modulate = at(s.modulations, i), edit = at(s.edits, i);
        // The run must be closed before anything changes the chain, or the spared samples would be
        // accounted for in the new state. A run thus spans at most 16 samples; the reset at 5000
        // cuts one begun at 4992 after 8.
        if (reset || modulate || edit || i % kControlInterval == 0) end_run();
        if (reset) chain.silent_reset();
        if (modulate)
            for (int k = 0; k < rig.live().count; ++k)
                rig.live().slots[static_cast<std::size_t>(k)].module->modulation[0] += 7.0f;
        if (edit) {
            // A copy, so the slot keeps its old record until edit_module replaces it.
            ui::ModuleData now = rig.live().slots[0].data;
            now.params[0] += 5.0f;
            chain.edit_module(now);
        }
        // Comes after the events, so a reset, modulation or edit on the same sample is already in
        // place. The reset at 428000 is such a case, being a multiple of 16.
        if (i % kControlInterval == 0)
            for (int k = 0; k < rig.live().count; ++k) {
                Chain::Slot& slot = rig.live().slots[static_cast<std::size_t>(k)];
                slot.module->control(slot.data, kRate);
            }
        // Time follows the sample index and not the start of a tone, so both rigs compute
        // identical input and a tone returns in mid-phase after a silence.
        double const t = static_cast<double>(i) / kRate;
        double const in_left =
            s.sound[static_cast<std::size_t>(i)] ? 0.4 * std::sin(2.0 * M_PI * 220.0 * t) : 0.0;
        double const in_right =
            s.sound[static_cast<std::size_t>(i)] ? 0.3 * std::sin(2.0 * M_PI * 331.0 * t) : 0.0;
        // Compared as bits because == takes -0.0 and 0.0 for equal, while the test demands
        // identical bits in the output.
        if (run > 0 && (std::bit_cast<std::uint64_t>(in_left) != std::bit_cast<std::uint64_t>(run_in[0]) ||
                        std::bit_cast<std::uint64_t>(in_right) != std::bit_cast<std::uint64_t>(run_in[1])))
            end_run();
        if (run == 0 && try_rest) {
            // On a yes, run_out holds the output to repeat for as long as the run lasts. On a no,
            // run stays 0 and the stored input is not looked at.
            try_rest = chain.rest_output(in_left, in_right, run_out[0], run_out[1]);
            run_in[0] = in_left;
            run_in[1] = in_right;
        }
        double out_left = 0.0, out_right = 0.0;
        if (run > 0 || try_rest) {
            ++run;
            out_left = run_out[0];
            out_right = run_out[1];
        } else {
            chain.process_stereo(in_left, in_right, out_left, out_right);
        }
        rig.left.push_back(out_left);
        rig.right.push_back(out_right);
    }
    // The script ends 4 samples after its last control pass, so a run may still be open; without
    // this call the displays, taps and rested count would miss it.
    end_run();
}

// Compares bytes: unlike ==, this tells -0.0 from 0.0 and accepts a NaN that has the same bits on
// both sides.
bool same_doubles(std::vector<double> const& a, std::vector<double> const& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(ChainRest, RunsAtRestChangeNoBitOfOutputDisplaysOrTaps) {
    FlushDenormals flush; // as the engine runs the rack: decays end at +0.0
    Script const s = script();
    for (RackCase const& rack : racks()) {
        auto patch = std::make_unique<ui::Patch>();
        if (rack.modules.empty()) {
            patch->rack = ui::init_rack();
        } else {
            for (ui::ModuleData const& m : rack.modules)
                patch->rack.modules[static_cast<std::size_t>(patch->rack.count++)] = m;
        }
        Rig plain(*patch), fast(*patch);
        play(plain, s, false);
        play(fast, s, true);
        EXPECT_TRUE(same_doubles(plain.left, fast.left) && same_doubles(plain.right, fast.right))
            << rack.name;
        for (int g = 0; g < kGateDisplayCount; ++g) {
            GateDisplay const& a = plain.displays[static_cast<std::size_t>(g)];
            GateDisplay const& b = fast.displays[static_cast<std::size_t>(g)];
            // The counts are compared first and end the test if they differ, since entries of two
            // rings at different positions would not correspond.
            ASSERT_EQ(a.written.load(), b.written.load()) << rack.name << ", gate " << g;
            for (int e = 0; e < kGateDisplayEntries; ++e) {
                GateDisplayEntry const& x = a.entries[e];
                GateDisplayEntry const& y = b.entries[e];
                EXPECT_TRUE(
                    x.id.load() == y.id.load() && x.key_min.load() == y.key_min.load() &&
                    x.key_max.load() == y.key_max.load() && x.input_peak.load() == y.input_peak.load() &&
                    x.output_peak.load() == y.output_peak.load() && x.mean_gain.load() == y.mean_gain.load())
                    << rack.name << ", gate " << g << ", entry " << e;
            }
        }
        for (int t = 0; t < kScopeTapCount; ++t) {
            ScopeTap const& a = plain.taps[static_cast<std::size_t>(t)];
            ScopeTap const& b = fast.taps[static_cast<std::size_t>(t)];
            ASSERT_EQ(a.id.load(), b.id.load()) << rack.name << ", tap " << t;
            ASSERT_EQ(a.left_written.load(), b.left_written.load()) << rack.name << ", tap " << t;
            ASSERT_EQ(a.right_written.load(), b.right_written.load()) << rack.name << ", tap " << t;
            // Counted, so a tap that went wrong gives one message instead of one per sample.
            int differing = 0;
            for (int k = 0; k < kScopeTapLength; ++k)
                differing += a.left[k].load() != b.left[k].load() || a.right[k].load() != b.right[k].load();
            EXPECT_EQ(differing, 0) << rack.name << ", tap " << t;
        }
        // Without this check a chain that refused each time would pass, as both rigs would then
        // process each sample.
        if (rack.rests) {
            EXPECT_GT(fast.rested, 10000) << rack.name << ": the runs were taken";
        }
    }
}

TEST(ChainRest, AKeyTheModulesHaveNotSeenYetIsAskedWith) {
    // A chord resonator that follows the key rests on silence; a new key retunes it, so the rack
    // must not answer for the key its modules last processed.
    FlushDenormals flush;
    auto patch = std::make_unique<ui::Patch>();
    patch->rack.modules[0] =
        with(ModuleType::ChordResonator, 1, {3.0f, 1.0f, 0.0f, 10.0f, 0.0f, 70.0f, 300.0f, 0.0f, 5.0f});
    patch->rack.count = 1;
    Rig rig(*patch);
    Chain& chain = *rig.chain;
    double l = 0.0, r = 0.0;
    // The chain is asked before each sample, for at most 96000 samples, until the ring has died
    // away. The loop also ends at the limit, hence the assertion after it.
    for (int i = 0; i < 96000 && !chain.rest_output(0.0, 0.0, l, r); ++i)
        chain.process_stereo(0.0, 0.0, l, r);
    ASSERT_TRUE(chain.rest_output(0.0, 0.0, l, r));
    // Setting the key processes nothing, so the modules still hold the tuning of the old one when
    // the chain is asked next.
    chain.note = 67;
    EXPECT_FALSE(chain.rest_output(0.0, 0.0, l, r));
    // One processed sample hands the new key to the module; the loop then waits for the retuned
    // bank to settle.
    chain.process_stereo(0.0, 0.0, l, r);
    for (int i = 0; i < 96000 && !chain.rest_output(0.0, 0.0, l, r); ++i)
        chain.process_stereo(0.0, 0.0, l, r);
    EXPECT_TRUE(chain.rest_output(0.0, 0.0, l, r)) << "the retuned bank rests again";
}

} // namespace
} // namespace velmorant::rack
