/*
 * Checks the oscillators' pitch, phase, level, high cut, band limit and allocation behaviour
 * against numbers worked out independently. Two paths feed the checks. One runs the whole engine
 * in 512-sample blocks with a note from the host; the other steps a single voice sample by sample,
 * so that timing and exact sample values can be tested. On the second path the order matters:
 * build the voice from a patch, apply any tempo or patch override, start the note, then pull
 * samples. Several tests write the audio out when a measurement misses its tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/wavetable_wave.h"
#include "engine_fixture.h"
#include "tests/dsp/pitch_measure.h"
#include "tests/dsp/wave_spectrum.h"
#include "tests/host/process_block.h"
#include "tests/support/alloc_guard.h"
#include "user/wavetable_pack.h"

namespace velmorant {
namespace {

using test::make_synth;
using test::play_patch;
using test::ProcessBlock;
using test::SynthBlocks;

constexpr double kRate = 48000.0;
// Kept as an int so that it can sit in the kinds table of the allocation test, which casts its
// entries back to the enum.
constexpr int kSub = static_cast<int>(ui::OscKind::Sub);

// The neutral starting patch: only slot 0 is in the order list, at full level, with the cut at 20
// kHz, where an unmodulated filter is bypassed. Tests then change just the fields they are about.
ui::Patch one_oscillator(ui::OscKind kind, int wave) {
    ui::Patch patch;
    ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = kind;
    osc.wave = wave;
    osc.on = 1;
    osc.level = 1.0f;
    osc.high_cut = 20000.0f;
    osc.wt_position = 0.5f;
    patch.osc_order.count = 1;
    patch.osc_order.items[0] = 0;
    return patch;
}

// The whole engine, block by block, with a note from the host at sample 0.
std::vector<double> play(SynthBlocks& synth, int key, float tuning_cents, double seconds) {
    auto block = std::make_unique<ProcessBlock>(test::bare_block(512, kRate));
    std::vector<double> heard;
    // Whole blocks only, so the result is rounded up: 1.5 s is 72,000 samples, which takes 141
    // blocks and returns 72,192. No note-off is sent, so the key stays held to the end.
    for (long start = 0; start < static_cast<long>(seconds * kRate); start += 512) {
        block->clear_inputs();
        if (start == 0) block->note_on(0, key, 1.0f, 0, -1, tuning_cents);
        synth.process_block(block->data());
        heard.insert(heard.end(), block->left().begin(), block->left().end());
    }
    return heard;
}

// The voice alone, sample by sample, after one silent block has set up the block-level state
// (smoothing, tempo, level links) for the patch.
class DirectVoice {
public:
    // The silent block must run before any note. It is rendered outside next(), so count_ is still
    // 0 and the first sample taken refreshes the controls.
    explicit DirectVoice(ui::Patch const& patch) : synth(make_synth(kRate)) {
        play_patch(*synth, patch);
        auto block = std::make_unique<ProcessBlock>(test::bare_block(16, kRate));
        synth->process_block(block->data());
    }
    void note_on(int key, double tuning_cents = 0.0) { synth->note_on(key, 0, 1.0f, tuning_cents); }
    // Stands in for the block loop: controls are refreshed on every 16th call, starting with the
    // first, and both clocks move on before the sample is rendered. At 120 bpm a sample adds 120 /
    // (60 x 48000) = 1/24000 beat. Once the voice is inactive the result is 0.0, but the count and
    // clocks keep running.
    double next() {
        Engine& engine = *synth;
        if (count_++ % 16 == 0) engine.update_oscillator_controls(patch(), kRate);
        engine.mod_clock += 1.0;
        engine.beat_clock += engine.effective_tempo / (60.0 * kRate);
        return engine.voices[0].active ? engine.render_oscillator(engine.voices[0], patch(), kRate) : 0.0;
    }
    std::vector<double> take(long n) {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (double& v : x) v = next();
        return x;
    }
    // A reference to the patch that next() renders from, so a test can edit it in the middle of a
    // note and hear the change in the samples that follow.
    ui::Patch& patch() { return *synth->live_patch; }

    std::unique_ptr<SynthBlocks> synth;

private:
    long count_ = 0;
};

// Skips the first third so that the attack and smoothing do not disturb the measurement: 24,000
// samples are measured from 8,000 on.
double frequency_of(std::vector<double> const& x, double guess_hz) {
    std::size_t const from = x.size() / 3;
    return test::measure_frequency(x, from, x.size(), kRate, guess_hz, 0.08);
}

// Key 69 with no offsets is 440 Hz, for every rendered kind, heard at the module's output.
TEST(OscillatorPitch, Key69SoundsAt440HzThroughTheEngine) {
    struct Case {
        const char* name;
        ui::OscKind kind;
        int wave;
    };
    for (Case c :
         {Case{"sub_sine", ui::OscKind::Sub, 0}, Case{"sub_saw", ui::OscKind::Sub, 2},
          Case{"blend_saw_square", ui::OscKind::Blend, 5}, Case{"wavetable", ui::OscKind::Wavetable, 6}}) {
        auto synth = make_synth(kRate);
        play_patch(*synth, one_oscillator(c.kind, c.wave));
        std::vector<double> const heard = play(*synth, 69, 0.0f, 1.5);
        double const hz = frequency_of(heard, 440.0);
        // Uses the same 0.05 Hz limit as the check below; keep the two equal, or a failure may
        // leave no audio to listen to.
        if (std::fabs(hz - 440.0) > 0.05) test::write_heard(heard, std::string("osc_440_") + c.name);
        EXPECT_NEAR(hz, 440.0, 0.05) << c.name;
    }
}

// Host tuning in cents, keys and the oscillator's own octave, semitone and fine offsets.
TEST(OscillatorPitch, KeysTuningAndOffsetsMoveThePitch) {
    struct Case {
        int key;
        float tuning_cents;
        float octave, semitone, fine;
        double hz;
    };
    // Expected values are 440 x 2^(semitones / 12). The last two rows make offsets cancel: -25
    // cents of host tuning against +25 fine, and one octave up against -12 semitones, which leaves
    // key 57 at its own 220 Hz.
    Case const cases[] = {
        {69, 50.0f, 0, 0, 0, 452.8929841231365},
        {69, -100.0f, 0, 0, 0, 415.3046975799451},
        {60, 0.0f, 0, 0, 0, 261.6255653005986},
        {81, 0.0f, 0, 0, 0, 880.0},
        {69, 0.0f, -1, 0, 0, 220.0},
        {69, 0.0f, 0, 7, 0, 659.2551138257398},
        {69, -25.0f, 0, 0, 25, 440.0},
        {57, 0.0f, 1, -12, 0, 220.0},
    };
    for (Case const& c : cases) {
        auto synth = make_synth(kRate);
        ui::Patch patch = one_oscillator(ui::OscKind::Sub, 0);
        patch.oscillators[0].octave = c.octave;
        patch.oscillators[0].semitone = c.semitone;
        patch.oscillators[0].fine = c.fine;
        play_patch(*synth, patch);
        std::vector<double> const heard = play(*synth, c.key, c.tuning_cents, 1.5);
        double const hz = frequency_of(heard, c.hz);
        // Compared in cents rather than Hz, so the tolerance is equally strict at 220 Hz and at
        // 880 Hz.
        double const off_cents = test::cents(hz, c.hz);
        if (std::fabs(off_cents) > 0.2) test::write_heard(heard, "osc_tuning_" + std::to_string(c.key));
        EXPECT_NEAR(off_cents, 0.0, 0.2)
            << "key " << c.key << " tuning " << c.tuning_cents << ": heard " << hz;
    }
}

// The pitch block moves the oscillators that follow it: a drawn shape held at its top is a full
// `amount` up; the envelope at its sustain is sustain x amount.
TEST(OscillatorPitch, PitchBlockMovesFollowingOscillators) {
    struct Case {
        const char* name;
        std::uint8_t envelope;
        std::uint8_t follow;
        double hz;
    };
    // With an amount of 12 semitones, the shape at 1.0 gives an octave, 880 Hz; the envelope at
    // sustain 0.5 gives 6 semitones, 440 x 2^0.5 = 622.25 Hz.
    for (Case c : {Case{"shape", 0, 1, 880.0}, Case{"shape, not following", 0, 0, 440.0},
                   Case{"envelope at sustain", 1, 1, 622.2539674441618}}) {
        ui::Patch patch = one_oscillator(ui::OscKind::Sub, 0);
        patch.oscillators[0].pitch_follow = c.follow;
        patch.pitch.on = 1;
        patch.pitch.envelope = c.envelope;
        patch.pitch.amount = 12.0f;
        patch.pitch.length = 1.0f;
        patch.pitch.count = 1;
        patch.pitch.points[0] = {0.0f, 1.0f, 0.0f, 1};
        // Zero attack and decay bring the envelope to its sustain well before the measurement
        // starts at sample 8,000.
        patch.pitch.attack = 0.0f;
        patch.pitch.decay = 0.0f;
        patch.pitch.sustain = 0.5f;
        DirectVoice voice(patch);
        voice.note_on(69);
        std::vector<double> const x = voice.take(24000);
        EXPECT_NEAR(test::cents(frequency_of(x, c.hz), c.hz), 0.0, 0.2) << c.name;
    }
}

// At 120 bpm a beat is 24,000 samples and 441 Hz runs 220.5 cycles in it: a phase locked to the
// beat grid starts every beat alike, a free-running one comes back inverted. A looping modulator
// of half a beat linked to the level restarts a synced phase every 12,000 samples, where a free
// phase would be a quarter cycle on.
TEST(OscillatorPhase, BeatLockAndLoopLinkRestartThePhase) {
    struct Case {
        const char* name;
        int retrigger;
        std::uint8_t sync;
        bool loop_link;
        long period;
        double sign; // x[period + m] = sign x[m]
    };
    // The loop row uses 11,999 because next() advances the clock before rendering: counted from a
    // clock of 0 at the note, index 11,999 is the first sample rendered at 12,000, where the
    // half-beat loop wraps.
    Case const cases[] = {
        {"beat locked", 2, 1, false, 24000, 1.0},
        {"free running", 0, 1, false, 24000, -1.0},
        {"restarted by the loop", 0, 1, true, 11999, 1.0},
    };
    for (Case const& c : cases) {
        ui::Patch patch = one_oscillator(ui::OscKind::Sub, 0);
        ui::Oscillator& osc = patch.oscillators[0];
        // Fine is in cents; 441 Hz is about 3.93 cents above key 69.
        osc.fine = static_cast<float>(1200.0 * std::log2(441.0 / 440.0));
        osc.retrigger = c.retrigger;
        osc.phase_sync = c.sync;
        osc.phase = 90.0f;
        if (c.loop_link) {
            // The shape is flat at 1 and the route has depth 1, so apart from the fade at each
            // restart the link leaves the level alone and only the phase restart is left to see.
            patch.envelopes[0].on = 1;
            patch.envelopes[0].loop = 1;
            patch.envelopes[0].length = 0.5f;
            patch.envelopes[0].count = 1;
            patch.envelopes[0].points[0] = {0.0f, 1.0f, 0.0f, 1};
            patch.mod_mode[0] = 3;
            patch.routes.count = 1;
            patch.routes.items[0] = RouteData{0, ui::osc_target(0, 0), 1.0f, 0, 0.0f, 0.0f, 0};
        }
        DirectVoice voice(patch);
        // Set after construction, because the silent block sets the tempo as part of its
        // block-level state and would overwrite an earlier value.
        voice.synth->effective_tempo = 120.0;
        voice.note_on(69);
        std::vector<double> const x = voice.take(c.period + 3000);
        double worst = 0.0;
        // Starting at 300 clears the voice's 144-sample gain ramp and the equally long fade at a
        // loop restart; inside either, the two stretches would differ in level even with matching
        // phase.
        for (long m = 300; m < 2000; ++m)
            worst = std::max(worst, std::fabs(x[static_cast<std::size_t>(c.period + m)] -
                                              c.sign * x[static_cast<std::size_t>(m)]));
        if (worst > 1e-6)
            test::write_heard(x, std::string("osc_phase_") + std::to_string(c.retrigger) +
                                     (c.loop_link ? "_loop" : ""));
        EXPECT_LT(worst, 1e-6) << c.name;
    }
}

// A low square sits at +1 for its first half period, so the output is the voice's gain ramp.
TEST(OscillatorVoice, RampsUpIn3MsAndStops8MsAfterRelease) {
    // Key 21 is 27.5 Hz, and three octaves down it is about 3.44 Hz. Half a period is then some
    // 6,980 samples, far longer than the rise and release measured here, so the square never
    // flips.
    ui::Patch patch = one_oscillator(ui::OscKind::Sub, 3);
    patch.oscillators[0].octave = -3.0f;
    DirectVoice voice(patch);
    voice.note_on(21);
    std::vector<double> const rise = voice.take(600);
    long full = -1;
    for (long i = 0; i < static_cast<long>(rise.size()); ++i)
        if (rise[static_cast<std::size_t>(i)] >= 1.0 - 1e-9) {
            // A count of samples, not an index, to compare with 0.003 x 48000 = 144. It stays at
            // -1, and the check fails, if full gain is never reached.
            full = i + 1;
            break;
        }
    EXPECT_NEAR(full, 0.003 * kRate, 1.0) << "samples to full gain";
    EXPECT_NEAR(rise[71], 0.5, 0.01);

    voice.synth->note_off(21);
    long stopped = -1;
    double half = 0.0;
    for (long i = 1; i <= 1000; ++i) {
        double const v = voice.next();
        // Sample 192 is the middle of the 384-sample release.
        if (i == 192) half = v;
        if (!voice.synth->voices[0].active) {
            stopped = i;
            break;
        }
    }
    EXPECT_NEAR(stopped, 0.008 * kRate, 1.0) << "samples to silence after release";
    EXPECT_NEAR(half, 0.5, 0.01);
}

// Block-level state holds the level link of an oscillator that uses its own envelope.
TEST(OscillatorVoice, OwnEnvelopeShapesTheLevel) {
    ui::Patch patch = one_oscillator(ui::OscKind::Sub, 3);
    ui::Oscillator& osc = patch.oscillators[0];
    osc.octave = -3.0f;
    osc.adsr_mode = 1;
    osc.adsr_on = 1;
    osc.attack = 20.0f;
    osc.hold = 10.0f;
    osc.decay = 20.0f;
    osc.sustain = 0.5f;
    DirectVoice voice(patch);
    voice.note_on(21);
    std::vector<double> const x = voice.take(4000);
    struct Point {
        double ms;
        double level;
    };
    // Attack ends at 20 ms, hold at 30 and decay at 50. At 40 ms the decay is half-way from 1 to
    // 0.5, hence 0.75. At 48 samples per ms the last point reads index 3,840, inside the 4,000
    // taken.
    for (Point p : {Point{10.0, 0.5}, Point{20.0, 1.0}, Point{29.0, 1.0}, Point{40.0, 0.75}, Point{60.0, 0.5},
                    Point{80.0, 0.5}})
        EXPECT_NEAR(x[static_cast<std::size_t>(p.ms * 48.0)], p.level, 0.01) << p.ms << " ms";
}

// At key 111 (about 4978 Hz) the sine's samples are checked one by one against an independent
// phase count.
TEST(OscillatorHighCut, UnmodulatedTopIsAnExactBypassAndLowerCutsFilter) {
    double const hz = 440.0 * std::exp2(42.0 / 12.0);
    struct Case {
        float cut_hz;
        bool exact;
        double level; // RMS relative to the dry sine, 0: not checked
    };
    // Gain of the one-pole low-pass at the note's frequency: a is its coefficient for a 1 kHz cut
    // and w the note in radians per sample. The result is about 0.20.
    double const a = 1.0 - std::exp(-2.0 * std::numbers::pi * 1000.0 / kRate);
    double const w = 2.0 * std::numbers::pi * hz / kRate;
    double const one_pole_1k = a / std::sqrt(1.0 - 2.0 * (1.0 - a) * std::cos(w) + (1.0 - a) * (1.0 - a));
    for (Case c : {Case{20000.0f, true, 0.0}, Case{19000.0f, true, 0.0}, Case{18000.0f, false, 0.0},
                   Case{1000.0f, false, one_pole_1k}}) {
        ui::Patch patch = one_oscillator(ui::OscKind::Sub, 0);
        patch.oscillators[0].high_cut = c.cut_hz;
        DirectVoice voice(patch);
        voice.note_on(111);
        std::vector<double> const x = voice.take(9600);
        double phase = 0.0;
        bool exact = true;
        double wet = 0.0, dry = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            // Advance first, then wrap, then take the sine: the comparison is for equal doubles,
            // so even a rearrangement that is mathematically the same could break it through
            // rounding.
            phase += hz / kRate;
            phase -= std::floor(phase);
            double const clean = std::sin(2.0 * std::numbers::pi * phase);
            // The gain ramp lasts 144 samples, and until it ends no sample can equal the
            // full-level sine.
            if (n >= 200) {
                exact = exact && x[n] == clean;
                wet += x[n] * x[n];
                dry += clean * clean;
            }
        }
        EXPECT_EQ(exact, c.exact) << "cut " << c.cut_hz;
        if (c.level > 0.0) {
            EXPECT_NEAR(std::sqrt(wet / dry), c.level, 0.01 * c.level) << "cut " << c.cut_hz;
        }
    }
}

// A macro route into HIGH CUT: pushed above 20 kHz the output stays dry; pulled to 19.5 kHz the
// filter is half faded in.
TEST(OscillatorHighCut, ModulatedCutFadesInOverTheTopKilohertz) {
    double const hz = 440.0 * std::exp2(51.0 / 12.0); // key 120, about 8372 Hz
    auto run = [&](float cut_hz, double octaves) {
        ui::Patch patch = one_oscillator(ui::OscKind::Sub, 0);
        patch.oscillators[0].high_cut = cut_hz;
        patch.mod_is_macro[0] = 1;
        patch.macros[0] = {1.0f, 1.0f, 1};
        // The shape has to be on even though the source is a macro, since a source whose shape is
        // off contributes nothing.
        patch.envelopes[0].on = 1;
        patch.envelopes[0].count = 1;
        patch.envelopes[0].points[0] = {0.0f, 1.0f, 0.0f, 1};
        patch.routes.count = 1;
        // Full depth on this target spans five octaves, hence the division by 5. For 0.5 octave
        // the depth is 0.1, which takes 15,000 Hz to about 21,213 Hz.
        patch.routes.items[0] =
            RouteData{0, ui::osc_target(0, 5), static_cast<float>(octaves / 5.0), 0, 0.0f, 0.0f, 0};
        DirectVoice voice(patch);
        voice.note_on(120);
        return voice.take(30000);
    };
    std::vector<double> const above = run(15000.0f, 0.5);
    double phase = 0.0;
    bool exact = true;
    for (std::size_t n = 0; n < above.size(); ++n) {
        phase += hz / kRate;
        phase -= std::floor(phase);
        // The phase is counted from the first sample, but comparison waits until 20,000, when the
        // smoothed cut has settled.
        if (n >= 20000) exact = exact && above[n] == std::sin(2.0 * std::numbers::pi * phase);
    }
    EXPECT_TRUE(exact) << "a cut modulated above 20 kHz leaves the output dry";

    double const octaves = std::log2(19500.0 / 20000.0);
    std::vector<double> const half = run(20000.0f, octaves);
    double const a = 1.0 - std::exp(-2.0 * std::numbers::pi * 19500.0 / kRate);
    double const w = 2.0 * std::numbers::pi * hz / kRate;
    // 0.5 + 0.5 H(w) for the one-pole H = a / (1 - (1 - a) e^-jw).
    double const den_re = 1.0 - (1.0 - a) * std::cos(w), den_im = (1.0 - a) * std::sin(w);
    double const den = den_re * den_re + den_im * den_im;
    double const h_re = a * den_re / den, h_im = -a * den_im / den;
    // Dry and filtered halves are added as complex numbers because the filter also shifts the
    // phase. The magnitude comes to about 0.976.
    double const expected = std::hypot(0.5 + 0.5 * h_re, 0.5 * h_im);
    double wet = 0.0;
    for (std::size_t n = 20000; n < half.size(); ++n) wet += half[n] * half[n];
    // Twice the mean square, under the root, is the amplitude of a sine, so 1.0 would mean an
    // unfiltered output.
    double const level = std::sqrt(wet / static_cast<double>(half.size() - 20000) * 2.0);
    EXPECT_NEAR(level, expected, 2e-3);
    EXPECT_LT(level, 0.999);
}

// An oscillator switched off fades with the 5 ms smoothing and stops costing anything once its
// level is below 1e-7.
TEST(OscillatorVoice, SwitchedOffOscillatorFadesThenFallsSilent) {
    DirectVoice voice(one_oscillator(ui::OscKind::Sub, 3));
    voice.patch().oscillators[0].octave = -3.0f;
    voice.note_on(21);
    voice.take(480);
    voice.patch().oscillators[0].on = 0;
    // The level shrinks by a factor 1 - k per sample, with a time constant of 240 samples.
    // Reaching 1e-7 takes 240 x ln(1e7), rounded up to 3,869 samples, still within the square's
    // first half period.
    double const k = 1.0 - std::exp(-1.0 / (0.005 * kRate));
    double const expected = std::ceil(std::log(1e-7) / std::log(1.0 - k));
    long silent = -1;
    double after_5ms = 0.0;
    for (long i = 1; i <= 10000; ++i) {
        double const v = voice.next();
        if (i == 240) after_5ms = v;
        // Exactly zero, not merely small: a level that is only decaying would still give a nonzero
        // sample.
        if (v == 0.0) {
            silent = i;
            break;
        }
    }
    EXPECT_NEAR(after_5ms, std::exp(-1.0), 0.01);
    EXPECT_NEAR(static_cast<double>(silent), expected, 2.0);
    double const phase = voice.synth->voices[0].phase[0];
    voice.take(100);
    EXPECT_EQ(voice.synth->voices[0].phase[0], phase) << "a silent slot keeps its phase";
}

// The bank the module installs, every table at several positions and pitches: only harmonics
// below 0.48 of the rate, nothing folded back.
TEST(OscillatorWavetable, InstalledBankStaysBelowTheBandLimit) {
    DirectVoice voice(one_oscillator(ui::OscKind::Wavetable, 6));
    voice.note_on(69);
    // Rendering must come before the bank is loaded below, because playing a wavetable oscillator
    // is what installs it.
    EXPECT_NE(voice.take(256).back(), 0.0);
    float const* const bank = detail::wavetable_bank.load();
    ASSERT_NE(bank, nullptr) << "the oscillator installs a missing bank";
    constexpr int kBlock = 4096;
    for (int table = 0; table < kWavetables; ++table)
        for (double position : {0.0, 0.37, 1.0})
            for (int bin : {5, 61, 333, 1001, 1901}) {
                // Each bin number is a whole count of cycles in 4,096 samples, so harmonics land
                // exactly on bins. The limit is near bin 1,966: bin 333 leaves room for five
                // harmonics, bin 1001 for the fundamental alone.
                std::vector<double> x(kBlock);
                for (int i = 0; i < kBlock; ++i)
                    x[static_cast<std::size_t>(i)] =
                        dsp::wavetable_wave(bank, table, position,
                                            static_cast<double>(static_cast<long>(i) * bin % kBlock) / kBlock,
                                            static_cast<double>(bin) / kBlock);
                test::BandReport const report = test::check_band_limit(x, bin);
                if (!report.clean)
                    test::write_heard(x, "wavetable_" + std::to_string(table) + "_" + std::to_string(bin));
                EXPECT_TRUE(report.clean)
                    << "table " << table << " at " << position << ", bin " << bin << ": component at bin "
                    << report.worst_bin << ", level " << report.worst_level;
            }
}

TEST(OscillatorVoice, RenderingEveryKindAllocatesNothing) {
    ui::Patch patch;
    int const kinds[] = {kSub, kSub, static_cast<int>(ui::OscKind::Blend),
                         static_cast<int>(ui::OscKind::Wavetable)};
    for (int n = 0; n < 4; ++n) {
        // Builds a one-oscillator patch and copies its slot 0 into slot n, giving waves 2 to 5
        // across the four slots.
        patch.oscillators[n] = one_oscillator(static_cast<ui::OscKind>(kinds[n]), n + 2).oscillators[0];
        patch.osc_order.items[n] = n;
    }
    patch.osc_order.count = 4;
    DirectVoice voice(patch);
    voice.note_on(60);
    voice.take(64); // the first wavetable sample may install the bank
    double sum = 0.0;
    // Created after the warm-up, so that installing the bank is not counted. The 4,800 samples
    // that follow include 300 control refreshes, which must not allocate either.
    test::AllocGuard guard;
    for (int i = 0; i < 4800; ++i) sum += std::fabs(voice.next());
    EXPECT_EQ(guard.count(), 0);
    // Guards against an empty pass: a voice that rendered nothing would also allocate nothing.
    EXPECT_GT(sum, 0.0);
}

} // namespace
} // namespace velmorant
