/*
 * Tests the parts of an audio block without the engine around them: the event list, the mapping of
 * host parameters, the glide between mapped keys, the beat clock, the preview pattern and the
 * denormal guard. The stateful parts are stepped by hand as a block would do it. For the clock
 * that means sync_block once per block with the host's position, then one step per sample or one
 * silent run for the whole block. Where a faster path must equal a simple one, both run side by
 * side and are compared at every sample or after every run, down to the bits of the doubles for
 * silent runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/beat_clock.h"
#include "engine/block_events.h"
#include "engine/denormals.h"
#include "engine/host_params.h"
#include "engine/key_glide.h"
#include "engine/sound_preview.h"

namespace velmorant {
namespace {

// The sort tests pass the insertion number as the key, so events sharing an offset reveal whether
// their order was kept.
BlockEvent note(int offset, int key, bool on = true) {
    BlockEvent event;
    event.offset = offset;
    event.key = key;
    event.on = on ? 1 : 0;
    return event;
}

TEST(BlockEvents, SortKeepsTheSourceOrderAtOneOffset) {
    struct Case {
        std::vector<int> offsets;
    };
    // Worked through, the first case gives keys 1, 3 (offset 0), 4 (offset 3), then 0, 2, 5
    // (offset 5). The empty list must sort without harm, and the loop below then has nothing to
    // compare.
    for (Case const& c :
         {Case{{5, 0, 5, 0, 3, 5}}, Case{{0, 0, 0}}, Case{{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}}, Case{{}}}) {
        BlockEvents events;
        for (int i = 0; i < static_cast<int>(c.offsets.size()); ++i) events.add(note(c.offsets[i], i));
        events.sort_by_offset();
        for (int i = 1; i < events.size(); ++i) {
            ASSERT_LE(events[i - 1].offset, events[i].offset);
            if (events[i - 1].offset == events[i].offset) {
                EXPECT_LT(events[i - 1].key, events[i].key);
            }
        }
    }
}

TEST(BlockEvents, HoldsAtMost256AndSortsAFullListStably) {
    BlockEvents events;
    // 37 and 50 share no factor, so every offset from 0 to 49 turns up, at least five times among
    // the 256 events held. The last 44 of the 300 adds find the list full.
    for (int i = 0; i < 300; ++i) events.add(note((i * 37) % 50, i));
    ASSERT_EQ(events.size(), kMaxBlockEvents);
    events.sort_by_offset();
    for (int i = 1; i < events.size(); ++i) {
        ASSERT_LE(events[i - 1].offset, events[i].offset);
        if (events[i - 1].offset == events[i].offset) {
            ASSERT_LT(events[i - 1].key, events[i].key);
        }
    }
}

TEST(HostValues, ParameterMap) {
    auto const live = std::make_unique<ui::LiveState>();
    struct FloatCase {
        std::uint32_t id;
        double v;
        // A pointer to the member lets one loop check values that live in different fields.
        std::atomic<float> HostValues::*member;
        float expected;
    };
    // The ends fix the straight lines: master is -24 + 30v dB, master pitch -24 + 48v semitones,
    // glide 1000v ms. The value is limited before it is mapped, so 1e300 gives exactly the top of
    // the range.
    for (FloatCase c : {
             FloatCase{kParamMaster, 0.0, &HostValues::master_gain_db, -24.0f},
             FloatCase{kParamMaster, 0.8, &HostValues::master_gain_db, 0.0f},
             FloatCase{kParamMaster, 1.0, &HostValues::master_gain_db, 6.0f},
             FloatCase{kParamMasterPitch, 0.0, &HostValues::master_pitch_semitones, -24.0f},
             FloatCase{kParamMasterPitch, 0.75, &HostValues::master_pitch_semitones, 12.0f},
             FloatCase{kParamKeyTrackingGlide, 0.1, &HostValues::key_glide_ms, 100.0f},
             FloatCase{kParamKeyTrackingGlide, -1.0, &HostValues::key_glide_ms, 0.0f},
             // A host may send anything: values outside 0..1 count as the nearest end.
             FloatCase{kParamMaster, 1e6, &HostValues::master_gain_db, 6.0f},
             FloatCase{kParamMaster, -3.0, &HostValues::master_gain_db, -24.0f},
             FloatCase{kParamMasterPitch, 1e300, &HostValues::master_pitch_semitones, 24.0f},
             FloatCase{kParamMasterPitch, -1e300, &HostValues::master_pitch_semitones, -24.0f},
         }) {
        // Fresh for each case, so a call that stored nothing cannot pass on the value of the case
        // before.
        HostValues values;
        EXPECT_TRUE(set_host_value(values, *live, c.id, c.v));
        EXPECT_NEAR((values.*c.member).load(), c.expected, 1e-4) << "id " << c.id << " at " << c.v;
    }

    struct SettingCase {
        std::uint32_t id;
        double v;
        MasterPitchSetting setting;
        float expected;
    };
    // Each setting has its own scale: 0..1 becomes 10 to 40 ms for the grain and -12 to +12
    // semitones for the formants, while the phase lock passes unchanged.
    for (SettingCase c : {SettingCase{kParamMasterPitchGrain, 0.0, kGrainMs, 10.0f},
                          SettingCase{kParamMasterPitchGrain, 1.0, kGrainMs, 40.0f},
                          SettingCase{kParamMasterPitchGrain, 1.5, kGrainMs, 40.0f},
                          SettingCase{kParamMasterPitchPhaseLock, 0.3, kPhaseLock, 0.3f},
                          SettingCase{kParamMasterPitchTonality, 0.5, kTonalityHz, 10000.0f},
                          SettingCase{kParamMasterPitchFormants, 0.0, kFormantSemitones, -12.0f},
                          SettingCase{kParamMasterPitchFormants, 1.0, kFormantSemitones, 12.0f}}) {
        HostValues values;
        set_host_value(values, *live, c.id, c.v);
        EXPECT_NEAR(values.master_pitch_settings[c.setting].load(), c.expected, 1e-4)
            << "id " << c.id << " at " << c.v;
        // The setting is kept twice, once for the engine and once in the live state; one call has
        // to write the same mapped value to both.
        EXPECT_NEAR(live->pitch_settings[c.setting].load(), c.expected, 1e-4);
    }

    struct TempoCase {
        double v;
        double bpm;
    };
    // For 0.3076923 the map gives 40 + 260 * 0.3076923, which is 120 BPM within the tolerance.
    for (TempoCase c : {TempoCase{0.0, 40.0}, TempoCase{1.0, 300.0}, TempoCase{0.3076923, 120.0},
                        TempoCase{-1e9, 40.0}, TempoCase{7.0, 300.0}}) {
        HostValues values;
        set_host_value(values, *live, kParamTempo, c.v);
        EXPECT_NEAR(values.tempo_param_bpm.load(), c.bpm, 1e-4);
    }

    struct AlgorithmCase {
        std::uint32_t id;
        double v;
        int algorithm;
    };
    // Three choices on one parameter come from rounding 2v: 0.24 gives 0.48 and so 0, 0.25 gives
    // 0.5 and so 1, 0.76 gives 1.52 and so 2. The legacy parameter has two choices and changes
    // over at 0.5.
    for (AlgorithmCase c :
         {AlgorithmCase{kParamPitchAlgorithm, 0.0, 0}, AlgorithmCase{kParamPitchAlgorithm, 0.24, 0},
          AlgorithmCase{kParamPitchAlgorithm, 0.25, 1}, AlgorithmCase{kParamPitchAlgorithm, 0.74, 1},
          AlgorithmCase{kParamPitchAlgorithm, 0.76, 2}, AlgorithmCase{kParamPitchAlgorithm, 1.0, 2},
          AlgorithmCase{kParamPitchAlgorithm, 3.0, 2}, AlgorithmCase{kParamPitchAlgorithmLegacy, 0.49, 0},
          AlgorithmCase{kParamPitchAlgorithmLegacy, 0.5, 1}}) {
        HostValues values;
        set_host_value(values, *live, c.id, c.v);
        EXPECT_EQ(values.pitch_algorithm, c.algorithm) << "id " << c.id << " at " << c.v;
    }

    struct SwitchCase {
        std::uint32_t id;
        std::atomic<std::uint8_t> HostValues::*member;
    };
    for (SwitchCase c : {SwitchCase{kParamKeyMappedPitch, &HostValues::key_mapped_pitch},
                         SwitchCase{kParamKeyTrackingLegato, &HostValues::key_legato}}) {
        HostValues values;
        set_host_value(values, *live, c.id, 0.49);
        EXPECT_EQ((values.*c.member).load(), 0);
        // Set on the same object after 0.49, so the switch is seen going from off to on at exactly
        // 0.5.
        set_host_value(values, *live, c.id, 0.5);
        EXPECT_EQ((values.*c.member).load(), 1);
    }
}

TEST(HostValues, EditorFacingValuesReachTheLiveState) {
    auto const live = std::make_unique<ui::LiveState>();
    HostValues values;
    set_host_value(values, *live, kParamMaster, 2.5);
    // The live state keeps the master on the host's 0..1 scale, already limited, not in decibels.
    EXPECT_FLOAT_EQ(live->master_value.load(), 1.0f);
    set_host_value(values, *live, kParamMaster, 0.5);
    set_host_value(values, *live, kParamEnvelopeOverride, 0.625);
    set_host_value(values, *live, kParamEnvelopeOverrideOn, 1.0);
    set_host_value(values, *live, kParamEnvelopeOverrideRestart, 0.7);
    set_host_value(values, *live, kParamKeyTrackingLegato, 1.0);
    set_host_value(values, *live, kParamMasterPitchTonality, 0.25);
    EXPECT_FLOAT_EQ(live->master_value.load(), 0.5f);
    // The override spans four beats: 0.625 * 4 = 2.5.
    EXPECT_FLOAT_EQ(live->envelope_override_beats.load(), 2.5f);
    EXPECT_EQ(live->envelope_override_on.load(), 1);
    EXPECT_EQ(live->envelope_override_restart.load(), 1);
    EXPECT_EQ(live->key_legato.load(), 1);
    EXPECT_FLOAT_EQ(live->pitch_settings[2].load(), 5000.0f);
    // False tells the caller that the id was not handled here. That holds for a named parameter as
    // well as for a number such as 99.
    EXPECT_FALSE(set_host_value(values, *live, kParamClipColour, 1.0));
    EXPECT_FALSE(set_host_value(values, *live, 99, 1.0));
}

// The shift one mapped key at a time gives, sample by sample.
struct GlideRun {
    // Kept between calls of run, so a test can press or release keys in the middle of a glide.
    KeyMappedPitch state;
    std::vector<double> shifts;
    std::vector<bool> snaps;
    void run(int samples, double master, double glide_ms, bool legato) {
        for (int i = 0; i < samples; ++i) {
            // The rate is fixed at 48000 Hz, so a glide of 100 ms takes 4800 steps.
            GlideStep const step = step_key_glide(state, master, glide_ms, legato, 48000.0);
            shifts.push_back(step.shift_semitones);
            snaps.push_back(step.snap);
        }
    }
};

TEST(KeyGlide, SlidesBetweenMappedKeysOverTheGlideTime) {
    // Key 96 stands for no shift, and each key above or below it for one semitone, so 100 asks for
    // +4.
    GlideRun run;
    press_mapped_key(run.state, 96);
    run.run(10, 0.0, 100.0, false);
    press_mapped_key(run.state, 100);
    // Emptied so that index 0 is the first sample after the new key. The line climbs 4 / 4800 per
    // sample: index 2399 is step 2400, half way at +2.
    run.shifts.clear();
    run.run(4800, 0.0, 100.0, false);
    EXPECT_NEAR(run.shifts[2399], 2.0, 1e-3); // a straight line from 0 to +4
    EXPECT_NEAR(run.shifts[4799], 4.0, 1e-9);
    EXPECT_LT(run.shifts[4790], 4.0);
    run.run(10, 0.0, 100.0, false);
    EXPECT_DOUBLE_EQ(run.shifts.back(), 4.0);
}

TEST(KeyGlide, LegatoJumpsFromAndToNoMappedKey) {
    GlideRun run;
    run.run(5, 3.0, 100.0, true);
    // With no mapped key held the shift is the master pitch, here 3. A mapped key replaces it
    // instead of adding to it, which is why key 96 gives 0 and not 3.
    EXPECT_DOUBLE_EQ(run.shifts.back(), 3.0);
    press_mapped_key(run.state, 96);
    run.run(1, 3.0, 100.0, true);
    EXPECT_DOUBLE_EQ(run.shifts.back(), 0.0);
    // Releasing a key means clearing its entry; the array starts at the lowest mapped key, hence
    // the subtraction.
    run.state.held[96 - kMappedKeyLow] = 0;
    run.run(1, 3.0, 100.0, true);
    EXPECT_DOUBLE_EQ(run.shifts.back(), 3.0);
    EXPECT_FALSE(run.snaps.back()); // a glide time is set: the stage glides itself
}

TEST(KeyGlide, WithoutGlideTheStageSnapsOnEveryKeyChange) {
    GlideRun run;
    run.run(3, 0.0, 0.0, false);
    press_mapped_key(run.state, 90);
    press_mapped_key(run.state, 100);
    run.run(2, 0.0, 0.0, false);
    EXPECT_DOUBLE_EQ(run.shifts[3], 4.0); // the latest press wins
    // The snap lasts one sample. Both presses fall between two steps and make a single snap, at
    // index 3, and the next sample is back to false.
    EXPECT_EQ(run.snaps, (std::vector<bool>{false, false, false, true, false}));
    run.state.held[100 - kMappedKeyLow] = 0;
    run.run(1, 0.0, 0.0, false);
    // Key 90 is still held, so the pitch falls back to it, 90 - 96 = -6, and not to the master
    // pitch.
    EXPECT_DOUBLE_EQ(run.shifts.back(), -6.0);
    EXPECT_TRUE(run.snaps.back());
}

TEST(BeatClock, FreeRunningBeatsEveryUnit) {
    BeatClock clock;
    sync_block(clock, false, 0.0, 0.0, 1.0, 0.0);
    clock.free_beats = 0.0;
    // Beats per sample: 120 BPM at 48000 Hz is one beat every 24000 samples.
    double const b = 120.0 / (60.0 * 48000.0);
    std::vector<int> beat_samples;
    for (int s = 0; s < 48000 * 2; ++s)
        if (step_beat_clock(clock, false, true, b)) beat_samples.push_back(s);
    // The start itself gives no beat, and the fourth would fall on sample 96000, just after the
    // loop ends.
    ASSERT_EQ(beat_samples.size(), 3u); // 0.5, 1.0 and 1.5 s into two seconds at 120 BPM
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(beat_samples[i], 24000 * (i + 1), 1);
    EXPECT_LT(clock.samples_since_beat, 24001);
}

TEST(BeatClock, IdleClockForgetsTheLastBeat) {
    BeatClock clock;
    clock.samples_since_beat = 5.0;
    EXPECT_FALSE(step_beat_clock(clock, false, false, 0.001));
    // 1e18 stands for no beat yet: a count so large that nothing takes it for a recent one.
    EXPECT_EQ(clock.samples_since_beat, 1e18);
}

TEST(BeatClock, HostGridBeatsOnItsBoundariesAndJumpsRelock) {
    BeatClock clock;
    double const b = 0.001;
    std::vector<double> beat_positions;
    double position = 0.9505; // start between beats
    for (int block = 0; block < 40; ++block) {
        // The host's position is given again at each block, as in real playback. While it only
        // continues the last block the clock must stay locked, or a boundary could beat twice or
        // not at all.
        sync_block(clock, true, position, b, 1.0, 0.0);
        for (int s = 0; s < 64; ++s) {
            if (step_beat_clock(clock, true, false, b)) beat_positions.push_back(position + s * b);
        }
        position += 64 * b;
    }
    // 40 blocks of 64 samples move the position by 2.56, from 0.9505 to 3.5105.
    ASSERT_EQ(beat_positions.size(), 3u); // boundaries 1, 2 and 3 within 0.95..3.51
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(beat_positions[i], i + 1.0, b);

    // A jump back on the host's timeline (a loop) unlocks and beats again at the next boundary.
    sync_block(clock, true, 0.9995, b, 1.0, 0.0);
    EXPECT_EQ(clock.sync.locked, 0);
    int beats = 0;
    // The first sample at 0.9995 is not yet on the boundary; the second, at 1.0005, has just
    // passed it and beats. The other eight must not beat again for the same boundary.
    for (int s = 0; s < 10; ++s) beats += step_beat_clock(clock, true, false, b) ? 1 : 0;
    EXPECT_EQ(beats, 1);
}

// The grid step kept between samples gives every beat on the sample the plain division and floor
// give it: positions landing just before, on and just after boundaries, odd units and bars, large
// and negative positions, host jumps and a change of metre.
TEST(BeatClock, KeptGridStepBeatsOnTheSamplesThePlainGridGives) {
    // The plain stepping, kept here as the reference.
    struct Plain {
        // The huge negative boundary means none has beaten yet, so the first one met always counts
        // as far enough away.
        double position = 0.0, last_seen = 0.0, last_boundary = -1e300;
        bool locked = false;
        bool step(double b, double unit, double bar) {
            double const p = position;
            position = p + b;
            // The grid line at or below the position, counted from the start of the bar. The small
            // margin puts a position that rounding left just short of a line onto it: 0.99999995
            // counts as 1.
            double const x = std::floor((p - bar + 1e-7) / unit) * unit + bar;
            bool beat = false;
            if (locked) {
                // The line must lie beyond the last position seen, and at least half a unit past
                // the last one that beat, so rounding around a line cannot make it beat twice.
                beat = x > last_seen + 1e-7 && x > last_boundary + unit / 2.0;
            } else {
                // Just after a start or a jump there is no trustworthy last position, so the line
                // beats only if it was passed within this one step.
                beat = p - x <= b;
                if (!beat) last_boundary = -1e300;
            }
            if (beat) last_boundary = x;
            locked = true;
            last_seen = p;
            return beat;
        }
    };
    struct Case {
        double start, b, unit, bar;
    };
    Case const cases[] = {
        {0.0, 120.0 / 60.0 / 48000.0, 1.0, 0.0},
        {0.9999999, 1e-8, 1.0, 0.0},
        {2.9999995, 1e-7, 0.5, 2.0},
        {-3.2, 97.0 / 60.0 / 44100.0, 0.25, -4.0},
        {99998.7, 140.0 / 60.0 / 48000.0, 1.0, 99996.0},
        {250000.5, 0.001, 1.0, 249996.0},
        {7.123456789, 1.0 / 3.0 / 256.0, 0.375, 6.0},
        {0.0, 0.25, 0.0625, 0.0},
    };
    // In the last case a step of 0.25 passes four units of 0.0625 at once, and still each sample
    // gives one beat at most.
    for (Case const& c : cases) {
        BeatClock clock;
        Plain plain;
        double position = c.start;
        double unit = c.unit;
        int beats = 0;
        for (int block = 0; block < 300; ++block) {
            // A jump back every hundred blocks and a new metre at block 200.
            if (block % 100 == 99) position -= 1.5 * unit;
            if (block == 200) unit *= 2.0;
            sync_block(clock, true, position, c.b, unit, c.bar);
            // The reference does not detect jumps itself; it takes over the clock's decision. This
            // test therefore compares the beats, not the moment of unlocking.
            if (!clock.sync.locked) plain.locked = false;
            plain.position = position;
            for (int s = 0; s < 173; ++s) {
                bool const want = plain.step(c.b, unit, c.bar);
                ASSERT_EQ(step_beat_clock(clock, true, false, c.b), want)
                    << "start " << c.start << ", unit " << unit << ", block " << block << ", sample " << s;
                beats += want ? 1 : 0;
            }
            // Goes on from the position summed sample by sample, with the same rounding the
            // clock's own sum has.
            position = plain.position;
        }
        // Guards against a case that agrees only because neither side ever beat.
        EXPECT_GT(beats, 0) << "start " << c.start;
    }
}

// A run of silent steps gives the same doubles as the steps one by one, for every run length, with
// the transport rolling (beats on grid boundaries inside the runs) and stopped.
TEST(BeatClock, SilentRunsMatchTheStepsOneByOne) {
    // Compared as bits because equality of doubles is too weak here: it takes 0.0 and -0.0 for the
    // same.
    auto const bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    struct Case {
        bool host;
        double start, b, unit, bar;
    };
    Case const cases[] = {
        {true, 0.99, 120.0 / 60.0 / 48000.0, 1.0, 0.0},
        {true, 2.9999995, 1e-4, 0.5, 2.0},
        {true, -3.2, 0.001, 0.25, -4.0},
        {true, 7.123456789, 1.0 / 3.0 / 256.0, 0.375, 6.0},
        {false, 0.0, 120.0 / 60.0 / 48000.0, 1.0, 0.0},
    };
    for (Case const& c : cases) {
        for (int length = 1; length <= 40; ++length) {
            BeatClock one, run;
            // One third has no exact binary form, so every addition rounds. Adding length * b in
            // one go would soon differ in the last bits from adding b length times.
            double one_beats = 1.0 / 3.0, run_beats = 1.0 / 3.0;
            double one_start = 0.0, run_start = 0.0;
            double one_also = -2.5, run_also = -2.5;
            double position = c.start;
            int beats = 0;
            for (int block = 0; block < 60; ++block) {
                sync_block(one, c.host, position, c.b, c.unit, c.bar);
                sync_block(run, c.host, position, c.b, c.unit, c.bar);
                for (int s = 0; s < length; ++s) {
                    if (step_beat_clock(one, c.host, false, c.b)) {
                        // Order matters: the start takes the beat count before this sample's b is
                        // added, and the silent run has to store the same value.
                        one_start = one_beats;
                        ++beats;
                    }
                    one_beats += c.b;
                    one_also += c.b;
                }
                run_silent_beat_clock(run, c.host, c.b, length, run_beats, run_start, run_also);
                // A product, not a sum, so the position handed over can differ by rounding from
                // where the clocks got to; sync_block must treat it as a continuation.
                position += length * c.b;
                std::string const where = "start " + std::to_string(c.start) + ", run " +
                                          std::to_string(length) + ", block " + std::to_string(block);
                ASSERT_EQ(bits(one_beats), bits(run_beats)) << where;
                ASSERT_EQ(bits(one_start), bits(run_start)) << where;
                ASSERT_EQ(bits(one_also), bits(run_also)) << where;
                ASSERT_EQ(bits(one.samples_since_beat), bits(run.samples_since_beat)) << where;
                ASSERT_EQ(bits(one.sync.position), bits(run.sync.position)) << where;
                ASSERT_EQ(bits(one.sync.last_seen), bits(run.sync.last_seen)) << where;
                ASSERT_EQ(bits(one.sync.last_boundary), bits(run.sync.last_boundary)) << where;
                ASSERT_EQ(one.sync.locked, run.sync.locked) << where;
            }
            // Only the longest run is sure to meet a boundary: from 0.99, 2400 samples cover 0.1
            // beat and pass 1, while 60 samples cover only 0.0025.
            if (c.host && length == 40) {
                EXPECT_GT(beats, 0) << "start " << c.start;
            }
        }
    }
}

// Wherever the glide says it rests, a step changes nothing and gives the shift without a snap;
// wherever it does not, a step moves something.
TEST(KeyGlide, RestsExactlyWhenAStepChangesNothing) {
    auto const bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    struct Case {
        char const* name;
        double master;
        std::vector<int> presses; // mapped keys pressed, the last one released again when negative
        int steps_before;         // steps taken before the check
        bool rests;
    };
    std::vector<Case> const cases = {
        {"nothing held, at the master pitch", 3.0, {}, 2, true},
        {"master pitch moved", 5.0, {}, -1, false},
        {"key held, glide done", 0.0, {100}, 4800, true},
        {"key held, mid-glide", 0.0, {100}, 100, false},
        {"key just pressed", 0.0, {100}, 0, false},
        {"key released, gliding back", 0.0, {100, -100}, 50, false},
        {"key released, back at the master pitch", 0.0, {100, -100}, 4800, true},
    };
    for (Case const& c : cases) {
        KeyMappedPitch state;
        double const glide_ms = 50.0;
        // Brings every case to the same start, resting at master pitch 3 with no key held. A case
        // with another master pitch begins to move from there.
        for (int i = 0; i < 3; ++i) step_key_glide(state, 3.0, glide_ms, false, 48000.0);
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            int const key = c.presses[i];
            if (key > 0)
                press_mapped_key(state, key);
            else
                state.held[static_cast<std::size_t>(-key - kMappedKeyLow)] = 0;
            // 4800 steps are twice the 2400 of a 50 ms glide, so each press but the last has fully
            // arrived before the next entry, such as a release, takes effect.
            if (i + 1 < c.presses.size())
                for (int s = 0; s < 4800; ++s) step_key_glide(state, c.master, glide_ms, false, 48000.0);
        }
        // Runs no steps for 0 or for -1, so those cases are judged right after the change.
        for (int s = 0; s < c.steps_before; ++s) step_key_glide(state, c.master, glide_ms, false, 48000.0);
        ASSERT_EQ(key_glide_rests(state, c.master), c.rests) << c.name;
        KeyMappedPitch const before = state;
        GlideStep const step = step_key_glide(state, c.master, glide_ms, false, 48000.0);
        bool const unchanged = bits(state.shift_semitones) == bits(before.shift_semitones) &&
                               bits(state.glide_left) == bits(before.glide_left) && state.key == before.key &&
                               !step.snap && bits(step.shift_semitones) == bits(before.shift_semitones);
        // Checks both directions. Claiming rest too early would freeze a glide short of its end;
        // claiming it too late would fail where a step no longer moves anything.
        EXPECT_EQ(unchanged, c.rests) << c.name;
    }
}

// Runs a preview request through blocks of `frames` and returns the absolute sample of every event.
std::vector<std::pair<long, bool>> preview_timeline(int frames, int tempo, double rate, long total) {
    SoundPreview preview;
    // A new preview has serial 0, so the request needs another number to be taken as new.
    take_preview_request(preview, 1, 60, tempo);
    std::vector<std::pair<long, bool>> heard;
    // The total bounds the loop, so a preview that never ends gives a wrong timeline and not a
    // hang.
    for (long start = 0; start < total && preview.running(); start += frames) {
        BlockEvents events;
        add_preview_pattern(preview, rate, frames, events);
        for (int i = 0; i < events.size(); ++i)
            heard.push_back({start + events[i].offset, events[i].on != 0});
    }
    return heard;
}

TEST(SoundPreview, PatternTimingAcrossBlockBoundaries) {
    // A beat is 24000 samples here, so the notes start at beats 0, 3, 3.5 and 4 and the last ends
    // at beat 8. Where one ends and the next begins on the same sample, the release comes first,
    // or it would cut off the new note.
    std::vector<std::pair<long, bool>> const expected = {{0, true},      {72000, false}, {72000, true},
                                                         {84000, false}, {84000, true},  {96000, false},
                                                         {96000, true},  {192000, false}};
    // 64, 512 and 1000 divide 192,000 evenly, so the last release opens a block; with 333 and 4096
    // it falls inside one.
    for (int frames : {64, 333, 512, 1000, 4096}) {
        EXPECT_EQ(preview_timeline(frames, 120, 48000.0, 400000), expected) << frames << " frames";
    }
}

TEST(SoundPreview, EveryEventOnceWhenBeatsFallBetweenSamples) {
    for (int frames : {64, 100, 511}) {
        auto const heard = preview_timeline(frames, 97, 44100.0, 2000000);
        ASSERT_EQ(heard.size(), 8u) << frames;
        // A beat is about 27278.35 samples. Event times are cut down to whole samples: beat 3 at
        // 81835.05 becomes 81835, beat 8 at 218226.80 becomes 218226.
        double const beat = 60.0 * 44100.0 / 97.0;
        EXPECT_EQ(heard[1].first, static_cast<long>(3 * beat));
        EXPECT_EQ(heard[7].first, static_cast<long>(8 * beat));
    }
}

TEST(SoundPreview, EndsInTheBlockHoldingBeatEight) {
    SoundPreview preview;
    take_preview_request(preview, 1, 60, 120);
    int blocks = 0;
    // The block that holds the last release still has to be run, so the preview may not stop after
    // 192 blocks, although those already cover all samples before it.
    while (preview.running()) {
        BlockEvents events;
        add_preview_pattern(preview, 48000.0, 1000, events);
        ++blocks;
    }
    EXPECT_EQ(blocks, 193); // sample 192,000 lies in block 193 of 1000 frames
}

TEST(SoundPreview, Requests) {
    SoundPreview preview;
    take_preview_request(preview, 0, 60, 120); // the serial seen at start: nothing new
    EXPECT_FALSE(preview.running());
    take_preview_request(preview, 1, 62, 5);
    EXPECT_TRUE(preview.running());
    // A tempo of 5 is raised to the lowest one allowed, 20 BPM.
    EXPECT_EQ(preview.tempo_bpm, 20.0);
    // Set by hand to mark a preview under way; a restart would put it back to the beginning.
    preview.position = 1000.0;
    take_preview_request(preview, 1, 64, 120); // same serial: same preview
    EXPECT_EQ(preview.position, 1000.0);
    take_preview_request(preview, 2, 200, 120); // key above 127 stops it, releasing the old key
    EXPECT_FALSE(preview.running());
    // The key of the preview that was playing, not the 64 of the request that was ignored. It is
    // kept so that the sounding note can still be released.
    EXPECT_EQ(preview.release_key, 62);
}

TEST(FlushDenormals, FlushesInsideAndRestoresAfter) {
    // Volatile makes the multiplication happen at run time, under the processor mode in force;
    // worked out in advance, it would not show the guard at all.
    volatile float tiny = 1e-39f; // a denormal
    volatile float half = 0.5f;
    {
        // Works through its lifetime: the mode ends with this block's closing brace, and the same
        // product outside must again be above zero.
        FlushDenormals guard;
        float const product = tiny * half;
        EXPECT_EQ(product, 0.0f);
    }
    float const product = tiny * half;
    EXPECT_GT(product, 0.0f);
}

} // namespace
} // namespace velmorant
