// Releases as a host hears them: a rack's tail rings out after note-off and decays as its modules
// make it, the rack's silent reset waits until that tail is gone, a rack re-planned during a tail
// fades over, and with the reported latency taken off (as a host compensates it) nothing of a note
// ends before its note-off or starts before its note-on. A failing case writes what it heard to
// test-output/release-tail/ under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "model/default_patch.h"
#include "model/host_parameters.h"
#include "model/make_module.h"
#include "model/targets.h"
#include "tests/host/process_block.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/test_output.h"

namespace velmorant {
namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 32;     // short blocks, so the reset is seen to within a block
constexpr int kKey = 57;        // 220 Hz
constexpr double kFloor = 1e-6; // -120 dBFS

// One SUB sine held at a steady level through `rack`.
ui::Patch sine_through(std::vector<ui::ModuleData> const& modules) {
    ui::Patch patch = legacy::effects_init_patch();
    ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = ui::OscKind::Sub;
    osc.on = 1;
    osc.level = 0.5f;
    osc.high_cut = 20000.0f;
    osc.sustain = 1.0f;
    patch.osc_order.count = 1;
    for (ui::ModuleData const& m : modules)
        patch.rack.modules[static_cast<std::size_t>(patch.rack.count++)] = m;
    return patch;
}

ui::ModuleData module(ui::ModuleType type, int id, std::vector<float> const& params) {
    ui::ModuleData m = ui::make_module(type, id, 0);
    for (std::size_t i = 0; i < params.size(); ++i) m.params[i] = params[i];
    return m;
}

// A big room, as the sustained factory pads have.
ui::ModuleData big_room(int id = 2) {
    return module(ui::ModuleType::Space, id, {85.0f, 2.0f, 85.0f, 30.0f, 8.0f, 200.0f});
}

// An octave-up shimmer with a long grain.
ui::ModuleData shimmer(int id, float grain_ms = 60.0f, float semitones = 12.0f) {
    return module(ui::ModuleType::PitchShift, id, {semitones, grain_ms, 30.0f, 0.0f, 1.0f});
}

struct Heard {
    std::vector<double> left, right;
    std::vector<std::uint8_t> cleared; // the rack-cleared flag after each block
    long latency = 0;                  // the reported latency
    std::uint64_t tail_window = 0;     // samples the reset waits for a quiet tail
};

struct Score {
    long on = 0;
    long off = -1; // -1: the note is never released
    long length = 0;
    // Called before each block with its first sample; may queue edits or parameter changes.
    std::function<void(Engine&, test::ProcessBlock&, long)> before = nullptr;
};

Heard play(ui::Patch const& patch, Score const& score) {
    auto synth = test::make_synth(kRate);
    test::play_patch(*synth, patch);
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(kFrames, kRate));
    Heard heard;
    heard.latency = static_cast<long>(synth->latency_samples());
    heard.tail_window = static_cast<std::uint64_t>(std::ceil(0.1 * kRate)) +
                        std::uint64_t{synth->latency_block.load()} * synth->latency_mode.load();
    for (long pos = 0; pos < score.length; pos += kFrames) {
        block->clear_inputs();
        if (score.on >= pos && score.on < pos + kFrames) block->note_on(int(score.on - pos), kKey, 0.9f);
        if (score.off >= pos && score.off < pos + kFrames) block->note_off(int(score.off - pos), kKey);
        if (score.before) score.before(*synth, *block, pos);
        synth->process_block(block->data());
        for (int s = 0; s < kFrames; ++s) {
            heard.left.push_back(double{block->left()[s]});
            heard.right.push_back(double{block->right()[s]});
        }
        heard.cleared.push_back(synth->output.rack_cleared);
    }
    return heard;
}

double loudest(Heard const& heard, long i) {
    return std::max(std::fabs(heard.left[static_cast<std::size_t>(i)]),
                    std::fabs(heard.right[static_cast<std::size_t>(i)]));
}

// The largest step from one sample to the next over [from, to).
double largest_step(Heard const& heard, long from, long to) {
    double step = 0.0;
    for (long i = std::max(from, 1L); i < to; ++i) {
        auto const n = static_cast<std::size_t>(i);
        step = std::max({step, std::fabs(heard.left[n] - heard.left[n - 1]),
                         std::fabs(heard.right[n] - heard.right[n - 1])});
    }
    return step;
}

double rms(Heard const& heard, long from, long to) {
    double sum = 0.0;
    for (long i = from; i < to; ++i) {
        auto const n = static_cast<std::size_t>(i);
        sum += heard.left[n] * heard.left[n] + heard.right[n] * heard.right[n];
    }
    return std::sqrt(sum / (2.0 * double(std::max(to - from, 1L))));
}

std::string keep(Heard const& heard, std::string const& name) {
    return test::write_test_csv("release-tail/" + name, {heard.left, heard.right});
}

struct TailCase {
    char const* name;
    std::vector<ui::ModuleData> rack;
    int swept_module = 0; // a looping ramp sweeps parameter 0 of the module with this id; 0 none
};

// A room, a ringing delay, a shimmer in a room and a rack whose modulated drive never lets it
// rest: released mid-note, each tail falls from the held sound as its modules make it, with no
// step larger than the held sound's own and no cut to +0.0 while it is above -120 dBFS. Then
// the rack's reset follows 100 ms (and the rack's own latency) after the tail fell below that,
// and not before.
TEST(ReleaseTail, RingsOutAndTheResetWaitsUntilItIsGone) {
    TailCase const cases[] = {
        {"room", {big_room()}},
        {"ringing_delay", {module(ui::ModuleType::Delay, 3, {60.0f, 7.5f, 0.95f})}},
        {"shimmer_in_a_room", {shimmer(4), big_room()}},
        {"swept_drive",
         {module(ui::ModuleType::Distortion, 6, {40.0f, 1.0f}),
          module(ui::ModuleType::Clipper, 7, {1.0f, -1.0f, -6.0f})},
         6},
    };
    for (TailCase const& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Patch patch = sine_through(c.rack);
        if (c.swept_module != 0) {
            // For as long as the engine runs.
            EnvData& shape = patch.envelopes[0];
            shape.on = 1;
            shape.loop = 1;
            shape.length = 1.0f;
            shape.count = 2;
            shape.points = default_env_points();
            patch.mod_mode[0] = 3;
            patch.routes.count = 1;
            patch.routes.items[0] =
                RouteData{0, ui::module_target(c.swept_module, 0), 0.3f, 0, 0.0f, 0.0f, 0};
        }
        Score const score{0, static_cast<long>(1.5 * kRate), static_cast<long>(9.0 * kRate)};
        Heard const heard = play(patch, score);
        long const off = score.off + heard.latency; // the note-off as the output has it
        long const end = static_cast<long>(heard.left.size());

        double const held_step = largest_step(heard, off - static_cast<long>(0.5 * kRate), off);
        double const release_step = largest_step(heard, off, end);
        EXPECT_LE(release_step, 1.25 * held_step) << "a step in the release; " << keep(heard, c.name);
        // A cut: +0.0 right after a sample at or above the floor.
        for (long i = off; i < end; ++i)
            if (heard.left[std::size_t(i)] == 0.0 && heard.right[std::size_t(i)] == 0.0 &&
                loudest(heard, i - 1) >= kFloor) {
                ADD_FAILURE() << "cut to +0.0 from " << loudest(heard, i - 1) << " at " << (i - off)
                              << " samples after note-off; " << keep(heard, c.name);
                break;
            }
        long last_heard = off;
        for (long i = off; i < end; ++i)
            if (loudest(heard, i) >= kFloor) last_heard = i;
        EXPECT_GT(last_heard - off, static_cast<long>(0.02 * kRate)) << "no tail; " << keep(heard, c.name);

        // The reset: the first block after the note-off that ends with the rack cleared.
        long reset = -1;
        for (std::size_t b = 0; b < heard.cleared.size(); ++b) {
            long const block_end = long(b + 1) * kFrames;
            if (block_end > score.off && heard.cleared[b]) {
                reset = block_end;
                break;
            }
        }
        ASSERT_GE(reset, 0) << "the rack was never reset; " << keep(heard, c.name);
        // The output is the master stage's, which runs in the same sample as the reset's test.
        long const quiet_for = reset - last_heard;
        EXPECT_GE(quiet_for, long(heard.tail_window)) << "reset while the tail still rang";
        EXPECT_LE(quiet_for, long(heard.tail_window) + kFrames + 1) << "reset long after the tail was gone";
        for (std::size_t b = static_cast<std::size_t>(reset / kFrames); b < heard.cleared.size(); ++b)
            EXPECT_EQ(heard.cleared[b], 1) << "block " << b;
    }
}

// An edit that re-plans the rack 150 ms into a room's tail goes through the chain's fade: the
// room keeps its tail (its record did not change), and the switch steps no more than the held
// sound does.
TEST(ReleaseTail, ARackReplannedDuringATailFadesOver) {
    long const off = static_cast<long>(1.0 * kRate);
    long const edit_at = off + static_cast<long>(0.15 * kRate) / kFrames * kFrames;
    bool faded = false;
    Score score{0, off, static_cast<long>(2.5 * kRate)};
    score.before = [&](Engine& synth, test::ProcessBlock&, long pos) {
        if (pos == edit_at) {
            ui::Edit insert;
            insert.kind = ui::kind_of(ui::EditKind::InsertModule);
            insert.module = ui::make_module(ui::ModuleType::Saturator, 9, 0);
            insert.sub = 0;
            ASSERT_TRUE(synth.edits.push(insert));
        }
        if (pos == edit_at + kFrames) faded = synth.chain.switching || synth.chain.fade < 1.0;
    };
    Heard const heard = play(sine_through({big_room()}), score);
    EXPECT_TRUE(faded) << "the re-planned rack switched in without the chain's fade";

    long const out_edit = edit_at + heard.latency;
    double const held_step =
        largest_step(heard, off + heard.latency - static_cast<long>(0.5 * kRate), off + heard.latency);
    double const switch_step = largest_step(heard, out_edit - 64, out_edit + 1024);
    EXPECT_LE(switch_step, held_step) << keep(heard, "replanned_in_tail");
    double const before = rms(heard, out_edit - 960, out_edit - 480);
    double const after = rms(heard, out_edit + 960, out_edit + 1440);
    EXPECT_GT(before, 1e-4) << "no tail to switch in; " << keep(heard, "replanned_in_tail");
    EXPECT_GT(after, 0.25 * before) << "the room lost its tail; " << keep(heard, "replanned_in_tail");
}

struct LatencyCase {
    char const* name;
    std::vector<ui::ModuleData> rack;
    double master_semitones = 0.0;
};

// What the host hears once it compensates the reported latency: the output moved that many
// samples earlier. A rack with PITCH SHIFT modules holds a note that long after its note-off; a
// reset as soon as the voice had gone used to cut the last of the note (77 ms with one module).
TEST(ReleaseTail, WithTheLatencyRemovedNoNoteEndsBeforeItsNoteOff) {
    LatencyCase const cases[] = {
        {"shimmer", {shimmer(4)}},
        {"two_shimmers", {shimmer(4), shimmer(5, 20.0f, -12.0f)}},
        {"shimmer_in_a_room", {shimmer(4), big_room()}},
    };
    for (LatencyCase const& c : cases) {
        SCOPED_TRACE(c.name);
        Score const score{0, static_cast<long>(1.0 * kRate), static_cast<long>(2.5 * kRate)};
        Heard const heard = play(sine_through(c.rack), score);
        long const off = score.off + heard.latency;
        double const held =
            rms(heard, off - static_cast<long>(0.25 * kRate), off - static_cast<long>(0.15 * kRate));
        ASSERT_GT(held, 0.01) << keep(heard, c.name);
        // Every 10 ms of the last 150 ms before the note-off sounds as the note did.
        for (long t = 15; t >= 1; --t) {
            long const from = off - t * 480;
            EXPECT_GT(rms(heard, from, from + 480), 0.5 * held)
                << "silent " << t * 10 << " ms before the note-off; " << keep(heard, c.name);
        }
    }
}

// With the latency removed, nothing of a note comes out before the note itself: every path of the
// PITCH SHIFT modules and of the master stage is delayed by at least what is reported.
TEST(ReleaseTail, WithTheLatencyRemovedNothingPrecedesANote) {
    LatencyCase const cases[] = {
        {"shimmer", {shimmer(4)}},
        {"short_grain_fifth", {shimmer(4, 10.0f, 7.0f)}},
        {"long_grain_octave_down", {shimmer(4, 100.0f, -12.0f)}},
        {"two_octaves_up", {shimmer(4, 40.0f, 24.0f)}},
        {"two_shimmers_in_a_room", {shimmer(4), shimmer(5, 20.0f, -12.0f), big_room()}},
        {"master_pitch_up", {}, 7.0},
        {"master_pitch_down_after_a_shimmer", {shimmer(4)}, -5.0},
    };
    for (LatencyCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The note starts well after the stages have taken their settings.
        long const on = static_cast<long>(0.5 * kRate) + 7;
        Score score{on, on + static_cast<long>(0.5 * kRate), static_cast<long>(1.5 * kRate)};
        score.before = [&](Engine&, test::ProcessBlock& block, long pos) {
            if (pos == 0 && c.master_semitones != 0.0)
                block.parameter(kParamMasterPitch, 0, (c.master_semitones + 24.0) / 48.0);
        };
        Heard const heard = play(sine_through(c.rack), score);
        long const onset = on + heard.latency;
        long first = -1;
        for (long i = 0; i < static_cast<long>(heard.left.size()) && first < 0; ++i)
            if (loudest(heard, i) != 0.0) first = i;
        ASSERT_GE(first, 0) << "silent; " << keep(heard, c.name);
        EXPECT_GE(first, onset) << "sound " << (onset - first) << " samples before the note; "
                                << keep(heard, c.name);
        EXPECT_GT(rms(heard, onset, onset + static_cast<long>(0.2 * kRate)), 0.01) << keep(heard, c.name);
    }
}

// The tail, the wait and the reset on the audio thread ask for no memory.
TEST(ReleaseTail, ATailAndTheResetAllocateNothing) {
    auto synth = test::make_synth(kRate);
    test::play_patch(*synth, sine_through({shimmer(4), big_room()}));
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(256, kRate));
    block->note_on(0, kKey, 0.9f);
    for (int b = 0; b < 100; ++b) {
        synth->process_block(block->data());
        block->clear_inputs();
    }
    block->note_off(10, kKey);
    test::AllocGuard guard;
    bool reset = false;
    for (int b = 0; b < 1500 && !reset; ++b) {
        synth->process_block(block->data());
        block->clear_inputs();
        reset = synth->output.rack_cleared != 0;
    }
    EXPECT_EQ(guard.count(), 0);
    EXPECT_TRUE(reset);
}

} // namespace
} // namespace velmorant
