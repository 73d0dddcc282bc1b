// The chord resonator's bank against a plain rendering of the same algorithm: one channel at a
// time, every per-sample value worked out where it is used, the frequencies recomputed on every
// change of settings. The bank's stereo pass, its voice list and its cached tunings must sound the
// same through glides, chord and shape changes, strums, modulated levels and mono stretches.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/chord_bank.h"
#include "dsp/chord_table.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::dsp {
namespace {

// The bank as its algorithm reads, with per-channel buffers and no caches.
class PlainBank {
public:
    // Sizes the buffers for the rate and forgets all settings, so it has to come before set and
    // process.
    void prepare(double new_rate) {
        rate_ = std::max(new_rate, 1000.0);
        // Share of the remaining distance covered by one control update of 16 samples, for a time
        // constant of 3 ms. At 48 kHz that is 1 - exp(-16/144), about 0.105. The rate counts as at
        // least 8000 here, so the 6000 Hz scene glides with the 8000 Hz share.
        glide_ = 1.0 - std::exp(-16.0 / (0.003 * std::max(rate_, 8000.0)));
        d_ = static_cast<int>(rate_ / 60.0) + 8;
        // The length must be a power of two because positions are wrapped with & (m_ - 1). At 48
        // kHz it has to exceed 28863 and becomes 32768.
        m_ = 1;
        while (m_ <= static_cast<int>(0.6 * rate_) + 63) m_ *= 2;
        for (int c = 0; c < 2; ++c) {
            // One flat buffer per channel holds the lines of all resonators; line j starts at j *
            // d_.
            comb_[c].assign(static_cast<std::size_t>(kResonators * d_), 0.0);
            input_[c].assign(static_cast<std::size_t>(m_), 0.0);
        }
        clear();
        for (int j = 0; j < kResonators; ++j) res_[j] = {};
        target_freq_.fill(0.0);
        target_gain_.fill(0.0);
        // Makes the next set take its first-call path, whatever the settings are.
        configured_ = false;
        countdown_ = 0;
    }

    // Silences the bank but keeps frequencies, gains and targets, so it can start again on the
    // same chord.
    void clear() {
        for (int c = 0; c < 2; ++c) {
            std::fill(comb_[c].begin(), comb_[c].end(), 0.0);
            std::fill(input_[c].begin(), input_[c].end(), 0.0);
            for (auto& s : mem_[c]) s = {0.0, 0.0};
            comb_write_[c] = 0;
            input_write_[c] = 0;
        }
        active_.fill(false);
        active_count_ = 0;
    }

    // In a mono stretch only channel 0 is processed. Copying its lines, input, memories and write
    // positions lets channel 1 carry on with the same tail instead of an outdated one.
    void split() {
        comb_[1] = comb_[0];
        input_[1] = input_[0];
        mem_[1] = mem_[0];
        comb_write_[1] = comb_write_[0];
        input_write_[1] = input_write_[0];
    }

    void set(int root, int chord, int mask, double low, double resonance, double gain, int comb,
             double waterfall) {
        // Limits are applied before the comparison below, so two values that end up the same do
        // not count as a change. The root wraps, so -1 becomes 11.
        resonance = std::clamp(resonance, 0.0, 1.0);
        waterfall = std::clamp(waterfall, 0.0, 50.0);
        root = ((root % 12) + 12) % 12;
        chord = std::clamp(chord, 0, kCustomChord);
        mask &= 0xFFF;
        comb = comb != 0 ? 1 : 0;
        std::array<double, 8> const now = {double(root), double(chord), double(mask), low,
                                           resonance,    gain,          double(comb), waterfall};
        // The tests call set for every sample, so unchanged settings must leave the glides and
        // targets alone.
        if (configured_ && now == last_) return;
        bool const first = !configured_;
        // Combs keep their state in delay lines and band-passes in two memories each, so neither
        // can continue from the other and a change of shape starts from silence.
        bool const restart = first || comb != comb_mode_;
        configured_ = true;
        last_ = now;
        comb_mode_ = comb;
        double const upper = std::min(0.45 * rate_, 12000.0);
        // Holding the low cut at or below 0.45 of the upper limit leaves more than an octave
        // between them, so each pitch class finds at least one note.
        double const lowest = std::min(std::max(low, 20.0), 0.45 * upper);
        feedback_ = 0.55 + 0.44 * resonance;
        waterfall_samples_ = waterfall * rate_ / 1000.0;
        std::vector<int> classes;
        // Chords from the table are moved by the root; the custom mask names pitch classes
        // directly and ignores it.
        if (chord < kCustomChord)
            for (int i = 0; i < kChords[static_cast<std::size_t>(chord)].count; ++i)
                classes.push_back(
                    (root + kChords[static_cast<std::size_t>(chord)].intervals[static_cast<std::size_t>(i)]) %
                    12);
        else
            for (int bit = 0; bit < 12; ++bit)
                if (mask & (1 << bit)) classes.push_back(bit);
        // Number of the lowest semitone at or above the low cut, with 69 for 440 Hz: 20 Hz gives
        // 15.49 and so 16. The 1e-9 stops rounding from lifting a cut that lies exactly on a note
        // to the next one.
        int const w = static_cast<int>(std::ceil(12.0 * std::log2(lowest / 440.0) + 69.0 - 1e-9));
        target_freq_.fill(0.0);
        int used = 0;
        for (std::size_t q = 0; q < classes.size(); ++q) {
            // First note from w upwards in this pitch class. The remainder is taken twice because
            // % can be negative: class 0 with w = 16 gives -4, then 8, so n is 24.
            int const n = w + (((classes[q] - w) % 12) + 12) % 12;
            for (int i = 0; i < kOctaves; ++i) {
                double const f = 440.0 * std::exp2((n + 12 * i - 69) / 12.0);
                if (f > upper) break;
                // Each class owns kOctaves slots in a row, used or not. A new chord therefore
                // glides the resonator already in the slot, and process can tell the class from j
                // / kOctaves.
                target_freq_[q * kOctaves + static_cast<std::size_t>(i)] = f;
                ++used;
            }
        }
        q_target_ = 2.0 * std::pow(250.0, resonance);
        // Level rises with the root of the Q target, which runs from 2 to 500: Q 2 gives half the
        // gain, Q 8 the gain itself.
        double level = gain * std::sqrt(q_target_ / 8.0);
        // An empty custom mask leaves no notes, and the test on used keeps that from dividing by
        // zero.
        if (comb && used > 0) level /= std::sqrt(static_cast<double>(used));
        for (int j = 0; j < kResonators; ++j) {
            double const f = target_freq_[j];
            // A slot without a note fades to zero. Above 2000 Hz the level falls with the root of
            // the frequency, so 8000 Hz gets half.
            target_gain_[j] = f <= 0.0 ? 0.0 : f > 2000.0 ? level * std::sqrt(2000.0 / f) : level;
            // A slot that has never had a pitch starts right on its note. One that merely faded
            // out keeps its old frequency and glides from there.
            if (f > 0.0 && (first || res_[j].freq <= 0.0)) res_[j].freq = f;
        }
        // After clearing, the gains start from zero and fade in, while Q takes its target at once
        // since nothing is ringing.
        if (restart) {
            clear();
            q_ = q_target_;
            for (Res& r : res_) {
                r.gain = 0.0;
                if (r.freq > 0.0) coefficients(r);
            }
        }
        // Samples processed before the first set may have moved the countdown; zero makes the next
        // sample of channel 0 run the update.
        if (first) countdown_ = 0;
    }

    double process(int c, double x) {
        // Channel 0 drives the control updates for both, every 16 of its samples. In a stereo
        // frame it must therefore come first, so that channel 1 uses the same gains and
        // coefficients.
        if (c == 0 && --countdown_ < 0) {
            countdown_ = 15;
            update();
        }
        auto& input = input_[c];
        input[static_cast<std::size_t>(input_write_[c])] = x;
        double sum = 0.0;
        for (int i = 0; i < active_count_; ++i) {
            int const j = list_[i];
            Res const& r = res_[j];
            // The integer division gives the class, so all octaves of a class enter together and
            // each class later than the one before. With 50 ms at 48 kHz the third class lags 4800
            // samples.
            long const lag = std::min<long>(std::lround((j / kOctaves) * waterfall_samples_), m_ - 1);
            // The mask also wraps negative positions: with a length of 64, -5 becomes 59.
            double const e = input[static_cast<std::size_t>((input_write_[c] - lag) & (m_ - 1))];
            if (comb_mode_) {
                // One period in samples, held within what the line can give. At 48 kHz the line
                // has 808 samples, so a 32.7 Hz note, whose period is about 1468, is read at 805.
                double const m = std::min(std::max(2.0, rate_ / r.freq), d_ - 3.0);
                double p = comb_write_[c] - m;
                p -= d_ * std::floor(p / d_);
                // Rounding in the wrap above can leave p equal to d_, one past the end, so the
                // index is capped.
                int const i0 = std::min(static_cast<int>(p), d_ - 1);
                int const i1 = (i0 + 1) % d_;
                double* line = comb_[c].data() + j * d_;
                double const v = line[i0] + (line[i1] - line[i0]) * (p - i0);
                double const y = feedback_ * v + e;
                // Flushes a dying tail to zero before it gets into the denormal range, where
                // arithmetic can be very slow.
                line[comb_write_[c]] = std::abs(y) < 1e-150 ? 0.0 : y;
                // A comb with this feedback peaks at 1 / (1 - feedback_), so the factor brings its
                // peaks back to the resonator's gain.
                sum += (1.0 - feedback_) * r.gain * y;
            } else {
                auto& s = mem_[c][j];
                // One step of a state-variable filter with trapezoidal integrators; s holds their
                // two states. The band output peaks at 1 / k, so multiplying by k below keeps the
                // peak at the gain for any Q.
                double const h = e - s[1];
                double const band = r.a1 * s[0] + r.a2 * h;
                double const low = s[1] + r.a2 * s[0] + r.a3 * h;
                s[0] = 2.0 * band - s[0];
                s[1] = 2.0 * low - s[1];
                sum += r.gain * r.k * band;
            }
        }
        // Moved on after the loop, because a lag of zero must read the sample stored in this very
        // call.
        input_write_[c] = (input_write_[c] + 1) & (m_ - 1);
        comb_write_[c] = (comb_write_[c] + 1) % d_;
        return sum;
    }

private:
    struct Res {
        double freq = 0.0, gain = 0.0, k = 1.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    };

    // Depends on q_ as well as on the frequency, so it has to run again while either glides. The
    // cap at 0.49 of the rate keeps tan away from its pole at half the rate.
    void coefficients(Res& r) const {
        double const t = std::tan(std::numbers::pi * std::min(r.freq, 0.49 * rate_) / rate_);
        r.k = 1.0 / q_;
        r.a1 = 1.0 / (1.0 + t * (t + r.k));
        r.a2 = t * r.a1;
        r.a3 = t * r.a2;
    }

    // Relative tolerance, so for a target of zero only an exact zero passes; the gain glide below
    // therefore tests small targets differently.
    static bool near(double v, double t, double tol) { return std::abs(v - t) <= tol * std::abs(t); }

    // Q moves first because the coefficients worked out further down read it. The active list
    // comes last, from the new gains.
    void update() {
        q_ += (q_target_ - q_) * glide_;
        if (near(q_, q_target_, 1e-9)) q_ = q_target_;
        for (int j = 0; j < kResonators; ++j) {
            Res& r = res_[j];
            double const tf = target_freq_[j];
            if (tf > 0.0 && r.freq > 0.0 && r.freq != tf) {
                // Multiplies by a power of the remaining ratio, so the glide is even in pitch: at
                // 48 kHz each update covers about a tenth of the semitones left.
                r.freq *= std::pow(tf / r.freq, glide_);
                if (near(r.freq, tf, 1e-9)) r.freq = tf;
            }
            double const tg = target_gain_[j];
            r.gain += (tg - r.gain) * glide_;
            // A gain approaching zero would never get there by shares alone. Landing exactly
            // matters, since a comb leaves the active list only at zero gain.
            if (tg < 0.001 ? std::abs(r.gain - tg) <= 1e-12 : near(r.gain, tg, 1e-9)) r.gain = tg;
        }
        active_count_ = 0;
        for (int j = 0; j < kResonators; ++j) {
            Res& r = res_[j];
            bool on = false;
            if (comb_mode_) {
                on = r.freq > 0.0 && r.gain > 0.0;
                // The line was not written while the comb was inactive and still holds its old
                // tail, which would sound again without this.
                if (on && !active_[j])
                    for (auto& line : comb_) std::fill_n(line.begin() + j * d_, d_, 0.0);
            } else {
                // A band-pass with zero gain stays listed until its memories have died down in
                // both channels. Memories below 1e-18 are set to exact zero.
                bool sounding = false;
                for (auto& channel : mem_) {
                    if (std::abs(channel[j][0]) + std::abs(channel[j][1]) < 1e-18)
                        channel[j] = {0.0, 0.0};
                    else
                        sounding = true;
                }
                on = r.freq > 0.0 && (r.gain != 0.0 || sounding);
                if (on) coefficients(r);
            }
            active_[j] = on;
            if (on) list_[active_count_++] = j;
        }
    }

    double rate_ = 48000.0, glide_ = 0.0;
    int d_ = 8, m_ = 64;
    bool configured_ = false;
    std::array<double, 8> last_{};
    int comb_mode_ = 0;
    double feedback_ = 0.0, waterfall_samples_ = 0.0, q_ = 2.0, q_target_ = 2.0;
    std::array<Res, kResonators> res_{};
    std::array<double, kResonators> target_freq_{}, target_gain_{};
    // Indexed by channel, resonator and then one of the two filter states.
    std::array<std::array<std::array<double, 2>, kResonators>, 2> mem_{};
    std::array<std::vector<double>, 2> comb_, input_;
    std::array<int, 2> comb_write_{}, input_write_{};
    std::array<bool, kResonators> active_{};
    std::array<int, kResonators> list_{};
    int active_count_ = 0;
    int countdown_ = 0;
};

struct Settings {
    int root = 0;
    int chord = 14;
    int mask = 0xFFF;
    double low_hz = 20.0;
    double resonance = 1.0;
    double gain = 1.0;
    int comb = 1;
    double waterfall_ms = 50.0;
};

// One scene: settings per sample (a function of the sample index) and whether the frame is mono.
struct Scene {
    char const* name;
    double rate;
    Settings (*at)(int n, Settings s);
    bool (*mono)(int n);
};

bool never_mono(int) {
    return false;
}

// Modulation as the engine applies it: new resonance and gain every 16 samples, out of step with
// the bank's own control updates.
Settings modulated(int n, Settings s) {
    // The integer division holds each value for 16 samples and changes it at samples 11, 27 and so
    // on, between the bank's updates at 0, 16 and 32.
    double const phase = ((n + 5) / 16) * 0.003;
    s.resonance = 0.6 + 0.4 * std::sin(phase);
    // Swings by 6 dB either way, so from about half to twice the level.
    s.gain = std::pow(10.0, 6.0 * std::sin(1.7 * phase) / 20.0);
    return s;
}

Settings modulated_band_pass(int n, Settings s) {
    s.comb = 0;
    return modulated(n, s);
}

// Chords and roots change while the bank rings: resonators glide, fade out and in.
Settings changing_chords(int n, Settings s) {
    // A scene of 24000 samples goes through steps 0 to 7, and the shape flips at every second one.
    int const step = n / 3000;
    s.chord = step % 15;
    s.root = (step * 5) % 12;
    s.mask = 0x891 << (step % 3);
    s.low_hz = 40.0 + 30.0 * (step % 4);
    s.comb = (n / 6000) % 2 == 0 ? 0 : 1; // and SHAPE flips, which restarts the bank
    s.waterfall_ms = 10.0 * (step % 6);
    s.resonance = 0.2 * (step % 5);
    return s;
}

// Combs throughout while the chord comes and goes: resonators fall silent, drop out of the
// active list and come back to cleared lines.
Settings combs_coming_and_going(int n, Settings s) {
    int const step = n / 5000; // a fading resonator takes about 3500 samples to drop out
    s.chord = step % 2 == 0 ? 0 : 13;
    s.root = step % 3 == 0 ? 0 : 7;
    s.waterfall_ms = 5.0;
    s.resonance = 0.7;
    return s;
}

bool stretches_of_mono(int n) {
    // Mono from sample 2500 to 4999, again from 10000 and from 17500, so a scene goes in and out
    // of mono several times.
    return (n / 2500) % 3 == 1;
}

Settings band_pass(int, Settings s) {
    s.comb = 0;
    s.resonance = 0.9;
    return s;
}

std::string describe(int channel, int n) {
    return "channel " + std::to_string(channel) + ", sample " + std::to_string(n);
}

TEST(ChordBank, SoundsAsThePlainAlgorithm) {
    Scene const scenes[] = {
        {"modulated combs, every pitch class from 20 Hz, full strum", 48000.0, modulated, never_mono},
        {"modulated band-pass", 48000.0, modulated_band_pass, never_mono},
        {"chord, root, low cut, shape and strum changes", 48000.0, changing_chords, never_mono},
        {"chord changes across mono stretches", 44100.0, changing_chords, stretches_of_mono},
        {"combs coming and going", 48000.0, combs_coming_and_going, never_mono},
        {"combs coming and going across mono stretches", 48000.0, combs_coming_and_going, stretches_of_mono},
        {"band-pass at a low rate", 6000.0, band_pass, stretches_of_mono},
        {"combs at a high rate", 192000.0, modulated, never_mono},
    };
    for (Scene const& scene : scenes) {
        PlainBank plain;
        auto fast = std::make_unique<ChordBank>();
        plain.prepare(scene.rate);
        fast->prepare(scene.rate);
        // Seeded afresh for each scene, so runs repeat exactly and a reported sample can be
        // reproduced.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> noise(-0.3, 0.3);
        bool was_mono = false;
        double worst = 0.0;
        int worst_at = -1;
        int worst_channel = 0;
        double loudest = 0.0;
        int const length = 24000;
        for (int n = 0; n < length; ++n) {
            Settings const s = scene.at(n, Settings{});
            plain.set(s.root, s.chord, s.mask, s.low_hz, s.resonance, s.gain, s.comb, s.waterfall_ms);
            fast->set(s.root, s.chord, s.mask, s.low_hz, s.resonance, s.gain, s.comb, s.waterfall_ms);
            // Bursts of noise and clicks with silences between, so tails ring out and flush.
            bool const sounding = (n / 4000) % 2 == 0;
            // Sound for 4000 samples, then silence for 4000, with a click on the left alone every
            // 997th sample.
            double const l = sounding ? noise(random) + (n % 997 == 0 ? 1.0 : 0.0) : 0.0;
            double const r = sounding ? noise(random) : 0.0;
            bool const mono = scene.mono(n);
            // Both banks must be split before the first stereo frame is processed, or channel 1
            // would start from its state before the mono stretch.
            if (!mono && was_mono) {
                plain.split();
                fast->split();
            }
            was_mono = mono;
            // Channel 0 of the plain bank runs first in either branch, as its call carries the
            // control update.
            std::array<double, 2> want{plain.process(0, l), 0.0};
            std::array<double, 2> got{l, r};
            if (mono) {
                got[0] = fast->process(0, l);
            } else {
                want[1] = plain.process(1, r);
                fast->process_stereo(got[0], got[1]);
            }
            // In a mono frame the second entry of got is still the raw input, so only channel 0 is
            // compared.
            for (int c = 0; c < (mono ? 1 : 2); ++c) {
                loudest = std::max(loudest, std::abs(want[static_cast<std::size_t>(c)]));
                double const diff =
                    std::abs(got[static_cast<std::size_t>(c)] - want[static_cast<std::size_t>(c)]);
                if (diff > worst) {
                    worst = diff;
                    worst_at = n;
                    worst_channel = c;
                }
            }
        }
        // Same operations in the same order: only a compiler fusing multiply-adds differently in
        // the two codes could move the last bits, far below 1e-12 of the level.
        EXPECT_LE(worst, 1e-12 * loudest) << scene.name << ": worst at " << describe(worst_channel, worst_at);
        // The limit above scales with the loudest sample, so a silent scene would compare zero
        // with zero and pass.
        EXPECT_GT(loudest, 1e-3) << scene.name << ": the scene must ring to prove anything";
    }
}

// A channel processed on its own (as the mono path does) falls out of step with the other; the
// stereo pass must notice and still sound as two separate passes.
TEST(ChordBank, StereoPassAfterTheChannelsDriftedApart) {
    PlainBank plain;
    auto fast = std::make_unique<ChordBank>();
    plain.prepare(48000.0);
    fast->prepare(48000.0);
    Settings const s;
    plain.set(s.root, s.chord, s.mask, s.low_hz, s.resonance, s.gain, s.comb, s.waterfall_ms);
    fast->set(s.root, s.chord, s.mask, s.low_hz, s.resonance, s.gain, s.comb, s.waterfall_ms);
    // Only channel 0 is run, which puts its write positions 100 samples ahead of channel 1's.
    for (int n = 0; n < 100; ++n) ASSERT_NEAR(fast->process(0, 0.5), plain.process(0, 0.5), 1e-12) << n;
    for (int n = 0; n < 2000; ++n) {
        double const x = n % 50 == 0 ? 1.0 : 0.0;
        // Opposite signs make it show if the pass mixes the channels up or reads one at the
        // other's position.
        double l = x, r = -x;
        fast->process_stereo(l, r);
        double const want_l = plain.process(0, x);
        double const want_r = plain.process(1, -x);
        ASSERT_NEAR(l, want_l, 1e-12) << n;
        ASSERT_NEAR(r, want_r, 1e-12) << n;
    }
}

TEST(ChordBank, StereoPassAllocatesNothing) {
    auto bank = std::make_unique<ChordBank>();
    bank->prepare(48000.0);
    // Created after prepare, so the buffers set up there are not counted. The loop includes set
    // and, at sample 2400, a change of shape, which must not allocate either.
    test::AllocGuard guard;
    for (int n = 0; n < 4800; ++n) {
        Settings const s = modulated(n, Settings{});
        bank->set(s.root, s.chord, s.mask, s.low_hz, s.resonance, s.gain, n < 2400 ? 1 : 0, s.waterfall_ms);
        double l = n % 100 == 0 ? 1.0 : 0.0, r = l;
        bank->process_stereo(l, r);
    }
    EXPECT_EQ(guard.count(), 0);
}

} // namespace
} // namespace velmorant::dsp
