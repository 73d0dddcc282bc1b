/*
 * Checks what a key press or release does to the engine: which note the voice plays, which key
 * freezes the beat, which baked slot sounds and when a sample restarts. The tests skip the host
 * and audio blocks; they call dispatch_note_on, dispatch_note_off and step_tool_mode directly and
 * then read the engine's own state. Several plant envelope, phase or head values by hand first, so
 * that a restart would show. Values stored in live for the freezer dialog need one step_tool_mode
 * call before the next key sees them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/sample_wav.h"
#include "engine_fixture.h"

namespace velmorant {
namespace {

using test::make_synth;
using test::play_patch;
using test::SynthBlocks;

constexpr int kC4 = 60;
constexpr int kE4 = 64;
constexpr int kG4 = 67;

// GoogleTest builds a new fixture for each test, so every test starts with an untouched engine on
// the default patch.
class KeyTracking : public ::testing::Test {
protected:
    std::unique_ptr<SynthBlocks> synth = make_synth();
    // The same object as synth, under a second name; synth has to stay declared above it, because
    // members are initialised in declaration order.
    Engine& engine = *synth;
    Voice& voice() { return engine.voices[0]; }
};

// Presses (+key) and releases (-key), then checks which key the voice plays and whether it is held.
struct PrioritySequence {
    const char* name;
    std::vector<int> steps;
    // Checked for released sequences too: the voice keeps the number of the key it last played.
    int voice_key;
    bool gate;
};

TEST_F(KeyTracking, LastNotePriority) {
    std::vector<PrioritySequence> const cases = {
        {"press C E, release E: back to C", {kC4, kE4, -kE4}, kC4, true},
        {"press C E G, release E: G stays", {kC4, kE4, kG4, -kE4}, kG4, true},
        {"press C E G, release E then G: C", {kC4, kE4, kG4, -kE4, -kG4}, kC4, true},
        {"press C, release C: released", {kC4, -kC4}, kC4, false},
        {"press C E, release C: E plays on", {kC4, kE4, -kC4}, kE4, true},
        {"press C E, release both: released on E", {kC4, kE4, -kC4, -kE4}, kE4, false},
    };
    for (auto const& c : cases) {
        // A new engine per row, so keys held and press order from the row before cannot leak in.
        auto fresh = make_synth();
        for (int step : c.steps) {
            // Velocity and tuning are derived from the key, so the checks below can tell whose
            // values the voice took: 60 sends 0.56 and 30, 64 sends 0.564 and 32.
            if (step > 0)
                fresh->dispatch_note_on(step, 0, 0.5f + step / 1000.0f, step * 0.5f);
            else
                fresh->dispatch_note_off(-step);
        }
        Voice const& v = fresh->voices[0];
        EXPECT_EQ(v.key, c.voice_key) << c.name;
        EXPECT_EQ(v.gate != 0, c.gate) << c.name;
        // No audio is processed here, so even a released voice has not ramped down yet and must
        // still be active.
        EXPECT_TRUE(v.active) << c.name;
        if (c.gate) {
            // The sum is made in float and then widened, as the dispatched value was; a sum in
            // double would differ in the last digits.
            EXPECT_DOUBLE_EQ(v.velocity, double{0.5f + c.voice_key / 1000.0f}) << c.name;
            // The voice holds a hundredth of the dispatched tuning: 30 for key 60 becomes 0.3.
            EXPECT_DOUBLE_EQ(v.tuning, c.voice_key * 0.5 / 100.0) << c.name;
        }
    }
}

TEST_F(KeyTracking, ReturningToAHeldKeyRestartsNothing) {
    engine.dispatch_note_on(kC4, 0, 0.7f, 0.0f);
    engine.dispatch_note_on(kE4, 0, 0.9f, 0.0f);
    // Values that no fresh start would produce; if going back to C restarted anything, they would
    // be overwritten.
    voice().phase[2] = 0.37;
    voice().osc_env[1] = {3, 0.6, 0.0, 500.0};
    voice().age = 1234.0;
    engine.dispatch_note_off(kE4);
    EXPECT_EQ(voice().key, kC4);
    // The velocity of C's own press comes back, not the 0.9 of the key just released.
    EXPECT_DOUBLE_EQ(voice().velocity, double{0.7f});
    EXPECT_DOUBLE_EQ(voice().phase[2], 0.37);
    EXPECT_EQ(voice().osc_env[1].stage, 3);
    EXPECT_DOUBLE_EQ(voice().age, 1234.0);
}

TEST_F(KeyTracking, LastReleaseSendsRunningStagesIntoQuickRelease) {
    engine.dispatch_note_on(kC4, 0, 1.0f, 0.0f);
    // Stages 4 and 2 are both running and 0 is idle, so the release is shown to cut in from
    // different points of an envelope.
    voice().osc_env[0] = {4, 0.6, 0.0, 10.0};
    voice().osc_env[1] = {0, 0.0, 0.0, 0.0};
    voice().pitch_env = {2, 1.0, 0.0, 7.0};
    engine.dispatch_note_off(kC4);
    EXPECT_EQ(voice().gate, 0);
    EXPECT_EQ(voice().osc_env[0].stage, 5);
    EXPECT_DOUBLE_EQ(voice().osc_env[0].release_step, 0.6 / 480.0); // 10 ms at 48 kHz
    EXPECT_DOUBLE_EQ(voice().osc_env[0].time, 0.0);
    EXPECT_EQ(voice().osc_env[1].stage, 0); // idle stages stay idle
    EXPECT_EQ(voice().pitch_env.stage, 5);
    // The step scales with the level at release: 0.6 gives 0.00125 and 1.0 about 0.00208, so both
    // envelopes need the same 480 samples to reach zero.
    EXPECT_DOUBLE_EQ(voice().pitch_env.release_step, 1.0 / 480.0);
}

TEST_F(KeyTracking, VelocityIsClampedForTheVoiceOnly) {
    struct Case {
        float velocity;
        double voice;
    };
    // The same key is pressed again without a release between cases, so each press must replace
    // the stored velocity.
    for (Case c : {Case{1.5f, 1.0}, Case{-0.2f, 0.0}, Case{0.25f, 0.25}}) {
        engine.dispatch_note_on(kC4, 0, c.velocity, 0.0f);
        EXPECT_DOUBLE_EQ(voice().velocity, c.voice);
        // The key table keeps the raw value, 1.5 or -0.2, while the voice gets it limited to 0 to
        // 1.
        EXPECT_FLOAT_EQ(engine.keys.velocity[kC4], c.velocity);
    }
}

TEST_F(KeyTracking, LegatoKeepsFreePhasesAndRestartsSyncedOnes) {
    ui::Patch patch = *synth->live_patch;
    // The patch gives phases in degrees and the voice holds them in turns: 90 becomes 0.25 and 180
    // becomes 0.5.
    patch.oscillators[0].phase = 90.0f;
    patch.oscillators[0].phase_sync = 0;
    patch.oscillators[1].phase = 180.0f;
    patch.oscillators[1].phase_sync = 1;
    play_patch(*synth, patch);

    engine.dispatch_note_on(kC4, 0, 1.0f, 0.0f);
    EXPECT_DOUBLE_EQ(voice().phase[0], 0.25);
    EXPECT_DOUBLE_EQ(voice().phase[1], 0.5);
    // Moved away from both start phases, so that a restart and a kept phase give different
    // numbers.
    voice().phase[0] = 0.8;
    voice().phase[1] = 0.9;
    engine.dispatch_note_on(kE4, 0, 1.0f, 0.0f);
    EXPECT_DOUBLE_EQ(voice().phase[0], 0.8);
    EXPECT_DOUBLE_EQ(voice().phase[1], 0.5);

    voice().active = 0; // released and ramped down: the next note starts every phase fresh
    // C and E are still held, so it is the active flag and not the held keys that decides between
    // legato and a fresh start. Even the unsynced oscillator goes back to 0.25.
    engine.dispatch_note_on(kG4, 0, 1.0f, 0.0f);
    EXPECT_DOUBLE_EQ(voice().phase[0], 0.25);
}

TEST_F(KeyTracking, KeysOutsideTheTableIndexNothing) {
    // 128 is the first key past the table, and 32767 the largest pitch a 16-bit event field can
    // carry.
    for (int key : {-1, -300, 128, 32767}) {
        engine.dispatch_note_on(key, 0, 1.0f, 0.0f);
        engine.dispatch_note_off(key);
        // Called below the dispatch level as well, so the range check cannot sit in dispatch
        // alone.
        engine.note_on(key, 0, 1.0f, 0.0);
        engine.note_off(key);
    }
    EXPECT_EQ(voice().active, 0);
}

// Five freeze keys, of which 70 and 72 can really freeze; the other three collide with another use
// of the key, and the tests expect that use to win.
class FreezeKeys : public KeyTracking {
protected:
    void SetUp() override {
        ui::Patch patch = *synth->live_patch;
        patch.freeze_keys[0] = {70, 1.5f};
        patch.freeze_keys[1] = {72, 2.0f};
        patch.freeze_keys[2] = {61, 3.0f}; // the ideal note
        patch.freeze_keys[3] = {50, 0.5f}; // inside the bake block
        patch.freeze_keys[4] = {96, 1.0f}; // a key-mapped pitch key
        patch.ideal_note = 61;
        // Root key, keys below it and keys above it: this block runs from 46 to 50, so key 50 is
        // its upper edge.
        patch.bake = {48, 2, 2};
        play_patch(*synth, patch);
    }
};

TEST_F(FreezeKeys, StackByPressOrder) {
    engine.dispatch_note_on(70, 0, 1.0f, 0.0f);
    EXPECT_EQ(engine.freeze_key, 70);
    EXPECT_FLOAT_EQ(engine.freeze_beat, 1.5f);
    engine.dispatch_note_on(72, 0, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(engine.freeze_beat, 2.0f);
    // Releasing the newest key hands the freeze back to 70, which is still held, together with its
    // own beat.
    engine.dispatch_note_off(72);
    EXPECT_EQ(engine.freeze_key, 70);
    EXPECT_FLOAT_EQ(engine.freeze_beat, 1.5f);
    engine.dispatch_note_off(70);
    EXPECT_EQ(engine.freeze_key, -1);
    EXPECT_EQ(voice().active, 0); // freeze keys play no note
    EXPECT_EQ(synth->live.keys_down[70].load(), 0);
}

TEST_F(FreezeKeys, KeysThatCannotFreezeActAsOrdinaryKeys) {
    struct Case {
        int key;
        const char* acts_as;
    };
    for (Case c : {Case{61, "note"}, Case{50, "note"}, Case{96, "mapped"}}) {
        auto fresh = make_synth();
        *fresh->live_patch = *synth->live_patch;
        // Switched on by hand, since the row for key 96 expects its press to arrive in
        // mapped.held.
        fresh->mapped.active = 1;
        fresh->dispatch_note_on(c.key, 0, 1.0f, 0.0f);
        EXPECT_EQ(fresh->freeze_key, -1) << c.key;
        if (std::string(c.acts_as) == "note") {
            EXPECT_EQ(fresh->voices[0].key, c.key);
        } else {
            // held starts at kMappedKeyLow, so the key number has to be shifted before indexing.
            EXPECT_EQ(fresh->mapped.held[c.key - kMappedKeyLow], 1) << c.key;
        }
        EXPECT_EQ(fresh->live.keys_down[c.key].load(), 1) << c.key;
    }
}

TEST_F(FreezeKeys, AKeyThePatchDropsStopsFreezingInTheNextSample) {
    engine.dispatch_note_on(70, 0, 1.0f, 0.0f);
    engine.dispatch_note_on(72, 0, 1.0f, 0.0f);
    // Edited in place without apply_patch: the step itself has to notice that 72, though still
    // held, is no longer a freeze key, and fall back to 70.
    synth->live_patch->freeze_keys[1].key = -1;
    engine.step_tool_mode(0);
    EXPECT_EQ(engine.freeze_key, 70);
    EXPECT_FLOAT_EQ(engine.freeze_beat, 1.5f);
}

TEST_F(FreezeKeys, FreezerDialogChoosesAFreezeKeyOrRejectsIt) {
    synth->live.tool_mode.store(2);
    synth->live.freezer_pattern.store(2); // hold and freeze, no audition note re-strikes
    synth->live.freezer_beat.store(2.25f);
    // Lets the engine take up the stored mode and pattern before a key arrives.
    engine.step_tool_mode(0);
    // Read after the step, because pattern 2 strikes its audition note once, and that strike must
    // not be counted against the keys.
    std::uint64_t const notes_before = engine.keys.stamp_counter;

    engine.dispatch_note_on(75, 0, 1.0f, 0.0f);
    EXPECT_EQ(engine.freeze_key, 75);
    EXPECT_FLOAT_EQ(engine.freeze_beat, 2.25f);
    EXPECT_EQ(synth->live.freezer_key_set.load(), 1);
    // Key and beat are unpacked from one atomic word, so a reader gets a matching pair. The key is
    // stored plus one: 75 reads as 76.
    EXPECT_EQ(ui::freezer_choice_key_plus_one(synth->live.freezer_choice.load()), 76);
    EXPECT_FLOAT_EQ(ui::freezer_choice_beat(synth->live.freezer_choice.load()), 2.25f);
    EXPECT_EQ(engine.keys.stamp_counter, notes_before); // the dialog's keys play nothing
    engine.dispatch_note_off(75);
    EXPECT_EQ(engine.freeze_key, -1);
    EXPECT_EQ(synth->live.freezer_key_set.load(), 0);

    for (int key : {61, 50, 96}) { // ideal note, bake block, key-mapped range
        engine.dispatch_note_on(key, 0, 1.0f, 0.0f);
        EXPECT_EQ(synth->live.freezer_rejected_key.load(), key);
        EXPECT_EQ(engine.freeze_key, -1);
    }
    synth->live.freezer_pattern.store(3); // the silent pattern accepts no key at all
    // The pattern change needs a step of its own; key 75, accepted under pattern 2, is then
    // refused.
    engine.step_tool_mode(0);
    engine.dispatch_note_on(75, 0, 1.0f, 0.0f);
    EXPECT_EQ(synth->live.freezer_rejected_key.load(), 75);
    EXPECT_EQ(engine.freeze_key, -1);
}

TEST_F(KeyTracking, FreezerRejectsANewKeyWhenAllEightSlotsAreUsed) {
    ui::Patch patch = *synth->live_patch;
    // Keys 30 to 37 take all eight slots, so 45 would need a ninth.
    for (int i = 0; i < 8; ++i) patch.freeze_keys[i] = {30 + i, 1.0f};
    play_patch(*synth, patch);
    synth->live.tool_mode.store(2);
    synth->live.freezer_pattern.store(0);
    engine.step_tool_mode(0);

    engine.dispatch_note_on(45, 0, 1.0f, 0.0f);
    EXPECT_EQ(synth->live.freezer_rejected_key.load(), 45);
    EXPECT_EQ(engine.freeze_key, -1);
    // 33 already sits in slot 3 and needs no new one. Accepting it also sets the rejected key back
    // to -1.
    engine.dispatch_note_on(33, 0, 1.0f, 0.0f); // one of the eight may be chosen again
    EXPECT_EQ(engine.freeze_key, 33);
    EXPECT_EQ(synth->live.freezer_rejected_key.load(), -1);
    std::uint64_t const choice = synth->live.freezer_choice.load();
    EXPECT_EQ(ui::freezer_choice_key_plus_one(choice), 34);
}

TEST_F(KeyTracking, FreezerAuditionPatterns) {
    ui::Patch patch = *synth->live_patch;
    patch.ideal_note = 57;
    play_patch(*synth, patch);
    // At 120 beats per minute a beat lasts 0.5 s, which is 24000 samples at 48 kHz.
    engine.effective_tempo = 120.0;
    synth->live.tool_mode.store(2);

    struct Case {
        int pattern;
        int strikes_in_two_seconds;
    }; // just under two seconds: 0, 0.5, 1 and 1.5 s
    for (Case c : {Case{0, 1}, Case{1, 4}, Case{2, 1}, Case{3, 0}}) {
        synth->live.freezer_pattern.store(c.pattern);
        // One engine runs through all four patterns and its counter keeps growing, so strikes are
        // taken as a difference.
        std::uint64_t const before = engine.keys.stamp_counter;
        // 95000 samples are about 1.98 s: pattern 1 strikes at 0, 24000, 48000 and 72000, and the
        // loop ends before the fifth strike at 96000. The argument wraps like a sample offset in
        // blocks of 512.
        for (int s = 0; s < 95000; ++s) engine.step_tool_mode(s % 512);
        int const strikes = static_cast<int>(engine.keys.stamp_counter - before);
        EXPECT_EQ(strikes, c.strikes_in_two_seconds) << "pattern " << c.pattern;
        EXPECT_EQ(engine.freeze_preview, c.pattern == 2 ? 1 : 0);
        if (c.pattern < 3) {
            EXPECT_EQ(voice().key, 57);
        }
    }
    synth->live.tool_mode.store(0);
    engine.step_tool_mode(0);
    EXPECT_EQ(voice().gate, 0); // leaving the dialog ends the audition
}

TEST_F(KeyTracking, BakedKeysPlayTheirSlotAndFadeOut) {
    // Root 60 with two keys below and three above covers 58 to 63. The root plays slot 12 and the
    // others count from it, so 58 is 12 - 2 = 10 and 63 is 12 + 3 = 15.
    engine.bake_block = {60, 2, 3};
    struct Case {
        int key;
        int slot;
    };
    for (Case c : {Case{58, 10}, Case{60, 12}, Case{61, 13}, Case{63, 15}}) {
        engine.dispatch_note_on(c.key, 0, 1.0f, 0.0f);
        EXPECT_EQ(engine.bake_head.slot, c.slot) << c.key;
        EXPECT_EQ(engine.baked_key, c.key);
        engine.dispatch_note_off(c.key);
        // A release moves the slot from the head to the fade, which leaves the head free for the
        // next baked key.
        EXPECT_EQ(engine.bake_head.slot, -1);
        EXPECT_EQ(engine.bake_fade.slot, c.slot);
    }
    // The first keys past either edge of the block play as ordinary notes.
    for (int key : {57, 64}) {
        engine.dispatch_note_on(key, 0, 1.0f, 0.0f);
        EXPECT_EQ(engine.bake_head.slot, -1) << key;
        EXPECT_EQ(voice().key, key);
    }
}

TEST_F(KeyTracking, ABakedKeyReleasesTheVoice) {
    engine.bake_block = {60, 2, 3};
    engine.dispatch_note_on(40, 0, 1.0f, 0.0f);
    voice().osc_env[0] = {4, 0.5, 0.0, 1.0};
    engine.dispatch_note_on(61, 0, 1.0f, 0.0f);
    EXPECT_EQ(voice().gate, 0);
    EXPECT_EQ(voice().osc_env[0].stage, 5);
    // Key 40 is dropped from the table though no note-off came for it; left in, it would still
    // count as a held key the voice could return to.
    EXPECT_EQ(engine.keys.held[40], 0);
    EXPECT_EQ(synth->live.keys_down[40].load(), 0);
    EXPECT_EQ(synth->live.keys_down[61].load(), 1);
    engine.dispatch_note_on(40, 0, 1.0f, 0.0f); // a note fades the baked key
    EXPECT_EQ(engine.bake_head.slot, -1);
    // Slot of key 61: 12 + 1 = 13.
    EXPECT_EQ(engine.bake_fade.slot, 13);
}

// Sampler heads: when a note or a beat restarts the sample.
class SamplerStarts : public KeyTracking {
protected:
    void SetUp() override {
        wav.sample_rate = 48000;
        wav.channels = 1;
        // One second of a constant mono signal at the engine's own rate.
        wav.samples.assign(48000, 0.5f);
        ui::Patch patch = *synth->live_patch;
        patch.oscillators[0].kind = ui::OscKind::Sampler;
        patch.oscillators[0].on = 1;
        play_patch(*synth, patch);
        // The slot is pointed straight at the fixture's sample, so no file has to be loaded.
        engine.samplers[0].resolved = &wav;
    }
    // Written into the live patch without apply_patch; the tests count on the next note or beat
    // reading it there.
    void set_trigger(int trigger) { synth->live_patch->oscillators[0].sample_trigger = trigger; }
    SamplerSlot& slot() { return engine.samplers[0]; }
    dsp::SampleWav wav;
};

TEST_F(SamplerStarts, BeatTriggerWindow) {
    set_trigger(2);
    struct Case {
        double ms_after_beat;
        bool starts;
    };
    for (Case c : {Case{0.0, true}, Case{1.0, true}, Case{2.0, true}, Case{2.1, false}, Case{10.0, false}}) {
        // Without clearing, the head started by an earlier case would pass for a new start.
        slot().head.clear();
        // An inactive voice makes each press a fresh note instead of a legato one.
        engine.voices[0].active = 0;
        engine.transport.host_playing = 1; // a playing host keeps the beat count of the grid
        // 48 samples make a millisecond. The window includes its end: 2.0 ms is 96 samples and
        // starts, 2.1 ms is 100.8 and does not.
        engine.beats.samples_since_beat = c.ms_after_beat * 48.0;
        engine.dispatch_note_on(kC4, 0, 0.8f, 0.0f);
        EXPECT_EQ(slot().head.sample != nullptr, c.starts) << c.ms_after_beat << " ms";
    }
}

TEST_F(SamplerStarts, NoteAndBeatRestartsByTrigger) {
    struct Case {
        int trigger;
        bool on_note;
        bool on_beat;
    };
    // Trigger 0 restarts on notes alone and 1 on notes and beats; 2 follows the beat, and a note
    // starts it here because it counts as on one.
    for (Case c : {Case{0, true, false}, Case{1, true, true}, Case{2, true, true}}) {
        set_trigger(c.trigger);
        slot().head.clear();
        engine.dispatch_note_on(kC4, 0, 0.8f, 0.0f); // host stopped: a note counts as right on a beat
        EXPECT_EQ(slot().head.sample != nullptr, c.on_note) << c.trigger;
        // Emptied again, so that the second check sees the beat's restart and not the note's.
        slot().head.clear();
        engine.retrigger_samples(*synth->live_patch, 0.6, 48000.0);
        EXPECT_EQ(slot().head.sample != nullptr, c.on_beat) << c.trigger;
    }
}

TEST_F(SamplerStarts, TwoStartsWithinTwoMillisecondsAreOne) {
    engine.dispatch_note_on(kC4, 0, 0.8f, 0.0f);
    slot().head.age = 50.0; // about 1 ms
    slot().head.position = 50.0;
    engine.dispatch_note_on(kE4, 0, 0.3f, 0.0f);
    // The running head plays on from where it was and takes over just the newer note's velocity as
    // its gain.
    EXPECT_DOUBLE_EQ(slot().head.position, 50.0);
    EXPECT_DOUBLE_EQ(slot().head.gain, double{0.3f});
    EXPECT_EQ(slot().fade.sample, nullptr);

    // 200 samples are about 4.2 ms. Only the age is changed and position is still 50, so it is the
    // age that decides.
    slot().head.age = 200.0; // past 2 ms: the old head fades and a new one starts
    engine.dispatch_note_on(kG4, 0, 0.9f, 0.0f);
    EXPECT_DOUBLE_EQ(slot().head.position, 0.0);
    EXPECT_EQ(slot().fade.sample, &wav);
    EXPECT_DOUBLE_EQ(slot().fade.release, 1.0);
}

TEST_F(SamplerStarts, AnEmptySampleNeverStarts) {
    // The slot still points at the sample, so the start must be refused for its length and not for
    // a null pointer.
    wav.samples.clear();
    engine.dispatch_note_on(kC4, 0, 0.8f, 0.0f);
    EXPECT_EQ(slot().head.sample, nullptr);
}

} // namespace
} // namespace velmorant

namespace velmorant {
namespace {

TEST(EngineActivation, ResetToSilenceKeepsOnlyTheHeldKeys) {
    auto synth = test::make_synth();
    Engine& engine = *synth;
    ui::Patch patch = *synth->live_patch;
    patch.freeze_keys[0] = {70, 1.5f};
    test::play_patch(*synth, patch);
    engine.bake_block = {40, 1, 1};
    // The order builds up the state to be reset: 70 freezes, 41 is baked and releases 60, and 62
    // then fades 41 and is left as the sounding note.
    engine.dispatch_note_on(60, 0, 1.0f, 0.0f);
    engine.dispatch_note_on(70, 0, 1.0f, 0.0f);
    engine.dispatch_note_on(41, 0, 1.0f, 0.0f);
    engine.dispatch_note_on(62, 0, 1.0f, 0.0f);
    engine.mapped.held[3] = 1;
    // Planted by hand, as is the mapped key above; the reset must turn this position into -1.
    synth->live.sample_positions[2].store(0.5f);

    engine.reset_to_silence();
    EXPECT_FALSE(engine.voices[0].active);
    EXPECT_EQ(engine.freeze_key, -1);
    EXPECT_EQ(engine.bake_head.slot, -1);
    EXPECT_EQ(engine.baked_key, -1);
    EXPECT_EQ(engine.mapped.held[3], 0);
    EXPECT_EQ(engine.bake_dirty, 1);
    EXPECT_FLOAT_EQ(synth->live.sample_positions[2].load(), -1.0f);
    // The key is physically still down and its note-off is yet to come, so the table must remember
    // it although the voice is silent.
    EXPECT_EQ(engine.keys.held[62], 1);
    engine.dispatch_note_off(62); // a key held across the reset releases quietly
    EXPECT_EQ(engine.keys.held[62], 0);
}

} // namespace
} // namespace velmorant
