/*
 * Rings one resonator per chord note and octave from the input, as feedback combs or band-pass
 * filters, and returns their weighted sum. prepare() sizes the lines and comes first; set() then
 * turns settings into target frequencies, gains and Q. Every 16 samples control_update() glides
 * toward those targets and lists the sounding resonators, which refresh_voices() packs into the
 * voices that process() and process_stereo() run. Tuning and countdown are shared, while signal
 * and positions are kept per channel. rests() tells when silence can be skipped, and rest() then
 * moves the positions on.
 */
#include "dsp/chord_bank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/chord_table.h"

namespace velmorant::dsp {

namespace {

// The exponent of glide in prepare() carries the same 16, so the two have to change together.
constexpr int kControlInterval = 16;
// About -3000 dB: comb samples below it are stored as zero, so a comb ringing into silence never
// ends in denormal numbers.
constexpr double kTinyComb = 1e-150;

// The two channels of one sample. Each lane does exactly the arithmetic of a mono pass, so the
// stereo pass is bit for bit the two mono passes.
using Pair = double __attribute__((vector_size(16)));
using PairBits = std::int64_t __attribute__((vector_size(16)));

Pair load(double const* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(double* p, Pair v) {
    std::memcpy(p, &v, sizeof v);
}

// Branch-free: INT64_MAX clears each lane's sign bit, the comparison gives all ones or all zeros,
// and the mask keeps the lane or makes it +0.0. Small negative values lose their sign too, which
// the silence test on the stored bits relies on.
Pair flushed(Pair y) {
    auto const bits = reinterpret_cast<PairBits>(y);
    auto const magnitude = reinterpret_cast<Pair>(bits & PairBits{INT64_MAX, INT64_MAX});
    PairBits const keep = magnitude >= Pair{kTinyComb, kTinyComb};
    return reinterpret_cast<Pair>(bits & keep);
}

double flushed(double y) {
    return std::abs(y) < kTinyComb ? 0.0 : y;
}

// The % operator keeps the sign of its left side, hence the second step: -1 stays -1 at first and
// then becomes 11.
int wrap12(int v) {
    return ((v % 12) + 12) % 12;
}

// Tells +0.0 from -0.0, which == does not. Silence here means +0.0 exactly, the value rest()
// writes, so a skipped stretch leaves the same input line as a processed one.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool close_to(double v, double target, double tolerance) {
    return std::abs(v - target) <= tolerance * std::abs(target);
}

// Where a comb resonator reads, `delay` samples behind `write` on a line of `length` (D): how
// many samples ago the first of the two neighbouring samples was written (the second is one
// sample later), and the weight of the second.
struct CombTap {
    std::uint32_t age;
    double frac;
};

// Example: write 5, delay 10.25, length 808. p is -5.25, wrapped to 802.75, so i0 is 802, frac
// 0.75 and age 5 - 802 + 808 = 11. Weighting the samples 11 and 10 back by 0.25 and 0.75 gives
// 10.25. A delay of at least 2 keeps both older than the sample being written now.
[[gnu::always_inline]] inline CombTap comb_tap(std::int32_t write, double delay, std::int32_t length) {
    // delay lies within 2 .. length - 3, so one wrap brings the position into the line; this is
    // p - length * floor(p / length) without the division.
    double p = write - delay;
    if (p < 0.0) p += length;
    // A p just below zero can round to exactly length when wrapped; the limit then gives the last
    // position with frac 1, which picks the second sample alone.
    std::int32_t const i0 = std::min(static_cast<std::int32_t>(p), length - 1);
    std::int32_t const age = write - i0;
    return {static_cast<std::uint32_t>(age < 0 ? age + length : age), p - i0};
}

// Counts samples of silence up to `limit`; anything else starts the count again.
void quiet_step(std::int32_t& count, bool quiet, std::int32_t limit) {
    count = quiet ? std::min(count + 1, limit) : 0;
}

} // namespace

// Drops signal, tuning and settings: with configured false, the next set() takes its first-time
// path even for unchanged arguments. The lengths are settled before clear_signal(), which starts
// the quiet counts from them.
void ChordBank::prepare(double new_rate) {
    rate = std::max(new_rate, 1000.0);
    // The share of the remaining way that one control update covers, for a time constant of 3 ms:
    // at 48000 Hz 1 - exp(-16 / 144), about 0.105.
    glide = 1.0 - std::exp(-16.0 / (0.003 * std::max(rate, 8000.0)));
    comb_length = static_cast<std::int32_t>(rate / 60.0) + 8;
    // The longest lag is note 11 at 50 ms each, 0.55 s, so 0.6 s holds it. A power of two lets
    // positions wrap with a mask: at 48000 Hz the bound 28863 leads to 32768.
    std::int32_t m = 1;
    while (m <= static_cast<std::int32_t>(0.6 * rate) + 63) m *= 2;
    input_length = m;
    std::int32_t offset = 0;
    for (std::size_t j = 0; j < kResonators; ++j) {
        // Slack of a thousandth over the octave's lowest frequency, and room for the tap's two
        // samples: a read reaches at most ceil(delay) + 1 samples back.
        double const longest = rate / (20.0 * std::exp2(static_cast<double>(j % kOctaves))) * 1.001;
        auto const delay_bound =
            std::clamp(static_cast<std::int32_t>(std::ceil(longest)), 2, comb_length - 3);
        // At 48000 Hz octave 0 has a longest delay of 2402.4 samples, limited to 805 by the comb
        // line, and gets a ring of 1024. Each ring is a power of two for the mask in the voices.
        std::int32_t length = 1;
        while (length < delay_bound + 2) length *= 2;
        ring_offset[j] = offset;
        ring_length[j] = length;
        offset += 2 * length;
        longest_ring = std::max(longest_ring, length);
    }
    comb_lines.assign(static_cast<std::size_t>(offset), 0.0);
    input_lines.assign(2 * static_cast<std::size_t>(input_length), 0.0);
    clear_signal();
    target_freq.fill(0.0);
    target_gain.fill(0.0);
    treble_tilt.fill(0.0);
    resonators.fill(Resonator{});
    tuned_count = 0;
    configured = false;
    countdown = 0;
}

// The quiet counts start full because the lines hold only zeros. With the active list empty no
// voice sounds until the next control update, which then treats each sounding comb as new.
void ChordBank::clear_signal() {
    std::fill(comb_lines.begin(), comb_lines.end(), 0.0);
    std::fill(input_lines.begin(), input_lines.end(), 0.0);
    memories.fill(Memory{});
    comb_write = {0, 0};
    comb_time = {0, 0};
    input_write = {0, 0};
    input_quiet = {input_length, input_length};
    comb_quiet = {longest_ring, longest_ring};
    active.fill(0);
    active_count = 0;
    steady = false;
}

// Makes channel 1 a copy of channel 0, positions included, so that after a mono stretch
// process_stereo() finds the channels level and can run them as pairs.
void ChordBank::split() {
    for (std::size_t i = 0; i + 1 < comb_lines.size(); i += 2) comb_lines[i + 1] = comb_lines[i];
    for (std::size_t i = 0; i + 1 < input_lines.size(); i += 2) input_lines[i + 1] = input_lines[i];
    for (Memory& m : memories) {
        m.first[1] = m.first[0];
        m.second[1] = m.second[0];
    }
    comb_write[1] = comb_write[0];
    comb_time[1] = comb_time[0];
    input_write[1] = input_write[0];
    input_quiet[1] = input_quiet[0];
    comb_quiet[1] = comb_quiet[0];
    steady = false;
}

// Each note gets resonators upward from its first occurrence at or above the low limit until upper
// is passed. The rest keep frequency 0, which marks a resonator without a note.
void ChordBank::tune(double upper) {
    double const lowest = std::min(std::max(low_hz, 20.0), 0.45 * upper);
    std::array<int, 12> classes{};
    int notes = 0;
    if (chord < kCustomChord) {
        // row.count must not exceed 12, the size of classes. Intervals an octave apart fold onto
        // one class, and each still gets its own resonators.
        Chord const& row = kChords[static_cast<std::size_t>(chord)];
        for (int i = 0; i < row.count; ++i)
            classes[static_cast<std::size_t>(notes++)] =
                wrap12(root + row.intervals[static_cast<std::size_t>(i)]);
    } else {
        // The bits are pitch classes themselves, so root is not added. An empty mask gives no
        // notes and leaves tuned_count at 0.
        for (int bit = 0; bit < 12; ++bit)
            if (mask & (1 << bit)) classes[static_cast<std::size_t>(notes++)] = bit;
    }

    // The first equal-tempered note number, with 69 at 440 Hz, at or above lowest: 100 Hz gives
    // 43.35 and so 44. The 1e-9 keeps rounding from lifting a limit that lies exactly on a note to
    // the next one.
    int const w = static_cast<int>(std::ceil(12.0 * std::log2(lowest / 440.0) + 69.0 - 1e-9));
    target_freq.fill(0.0);
    tuned_count = 0;
    for (int note = 0; note < notes; ++note) {
        // The smallest number from w upward in this pitch class: with w 44 and class 0,
        // wrap12(-44) is 4 and n is 48, about 130.8 Hz.
        int const n = w + wrap12(classes[static_cast<std::size_t>(note)] - w);
        for (int octave = 0; octave < kOctaves; ++octave) {
            double const f = 440.0 * std::exp2((n + 12 * octave - 69) / 12.0);
            if (f > upper) break;
            target_freq[static_cast<std::size_t>(note * kOctaves + octave)] = f;
            ++tuned_count;
        }
    }
    // Above 2 kHz the level falls with sqrt(2000 / f); times 1 below, which leaves a level as it is.
    for (std::size_t j = 0; j < kResonators; ++j) {
        double const f = target_freq[j];
        treble_tilt[j] = f > 2000.0 ? std::sqrt(2000.0 / f) : 1.0;
    }
}

// Coefficients of a state variable filter with trapezoidal integrators, where k is the damping. It
// reads q, so q has to take its step before the resonators are designed.
void ChordBank::design(Resonator& r) const {
    // The tangent depends on the frequency alone, which stands still once a glide has ended.
    if (r.tangent_freq != r.freq) {
        r.tangent = std::tan(std::numbers::pi * std::min(r.freq, 0.49 * rate) / rate);
        r.tangent_freq = r.freq;
    }
    double const t = r.tangent;
    r.k = 1.0 / q;
    r.a1 = 1.0 / (1.0 + t * (t + r.k));
    r.a2 = t * r.a1;
    r.a3 = t * r.a2;
}

namespace {

// What set() takes, brought into range.
struct Wanted {
    int root, chord, mask, comb;
    double low_hz, resonance, gain, waterfall_ms;
};

// Brings equivalent requests to one form, so that root 14 and root 2 compare equal in holds().
// low_hz and gain pass unchanged; tune() bounds the low limit itself.
Wanted wanted(int root, int chord, int mask, double low_hz, double resonance, double gain, int comb,
              double waterfall_ms) {
    return {
        wrap12(root), std::clamp(chord, 0, kCustomChord), mask & 0xFFF, comb != 0 ? 1 : 0,
        low_hz,       std::clamp(resonance, 0.0, 1.0),    gain,         std::clamp(waterfall_ms, 0.0, 50.0)};
}

// Exact comparison works because set() stores its values in the form wanted() gives them.
bool holds(ChordBank const& bank, Wanted const& w) {
    return bank.configured && w.root == bank.root && w.chord == bank.chord && w.mask == bank.mask &&
           w.low_hz == bank.low_hz && w.resonance == bank.resonance && w.gain == bank.gain &&
           w.comb == bank.comb && w.waterfall_ms == bank.waterfall_ms;
}

} // namespace

// True when set() with these arguments would return at once and change nothing.
bool ChordBank::keeps(int new_root, int new_chord, int new_mask, double new_low_hz, double new_resonance,
                      double new_gain, int new_comb, double new_waterfall_ms) const {
    return holds(*this, wanted(new_root, new_chord, new_mask, new_low_hz, new_resonance, new_gain, new_comb,
                               new_waterfall_ms));
}

// Frequencies, gains and Q only get new targets here and move in control_update(), while comb
// feedback and note lags take effect at once.
void ChordBank::set(int new_root_in, int new_chord_in, int new_mask_in, double new_low_hz,
                    double new_resonance_in, double new_gain, int new_comb_in, double new_waterfall_ms_in) {
    Wanted const w = wanted(new_root_in, new_chord_in, new_mask_in, new_low_hz, new_resonance_in, new_gain,
                            new_comb_in, new_waterfall_ms_in);
    if (holds(*this, w)) return;
    int const new_root = w.root, new_chord = w.chord, new_mask = w.mask, new_comb = w.comb;
    double const new_resonance = w.resonance, new_waterfall_ms = w.waterfall_ms;
    bool const first = !configured;
    // Combs hold their signal in rings and filters in memories, so neither can carry on from the
    // other: a change of kind starts from silence.
    bool const restart = first || new_comb != comb;
    steady = false;
    // Modulation moves resonance and gain every control update; the tuning moves only with the
    // chord, its root or the low limit, so the frequencies are worked out only then.
    bool const retune =
        first || new_root != root || new_chord != chord || new_mask != mask || new_low_hz != low_hz;
    bool const new_q = first || new_resonance != resonance;
    configured = true;
    root = new_root;
    chord = new_chord;
    mask = new_mask;
    low_hz = new_low_hz;
    resonance = new_resonance;
    gain = new_gain;
    comb = new_comb;
    waterfall_ms = new_waterfall_ms;

    // From 0.55 to 0.99, below 1 so that a comb decays; resonance 0.5 gives 0.77.
    comb_feedback = 0.55 + 0.44 * resonance;
    waterfall_samples = waterfall_ms * rate / 1000.0;
    // Each note enters later than the one before: at 48000 Hz, 10 ms gives note 3 a lag of 1440
    // samples.
    for (int note = 0; note < 12; ++note)
        note_lag[static_cast<std::size_t>(note)] = static_cast<std::int32_t>(
            std::min<long>(std::lround(note * waterfall_samples), input_length - 1));
    if (retune) tune(std::min(0.45 * rate, 12000.0));

    // Q runs from 2 to 500 in equal ratios; resonance 0.5 gives about 31.6.
    if (new_q) q_target = 2.0 * std::pow(250.0, resonance);
    // A narrower filter with the same peak passes less of a broad input. The square root makes up
    // for it, with a factor of 1 at Q 8.
    double level = gain * std::sqrt(q_target / 8.0);
    // Sixteen tuned combs each get a quarter of the level. The test on tuned_count avoids a
    // division by zero when there are no notes.
    if (comb && tuned_count > 0) level /= std::sqrt(static_cast<double>(tuned_count));
    for (std::size_t j = 0; j < kResonators; ++j) {
        double const f = target_freq[j];
        target_gain[j] = f <= 0.0 ? 0.0 : level * treble_tilt[j];
        Resonator& r = resonators[j];
        // A resonator without a pitch starts on its note; one that has a pitch glides from it.
        // When a note goes away freq stays, so the resonator fades out where it was.
        if (f > 0.0 && (first || r.freq <= 0.0)) r.freq = f;
    }

    // Gains start at 0 and glide up, so the new sound fades in; q can jump because no signal is
    // left.
    if (restart) {
        clear_signal();
        q = q_target;
        for (Resonator& r : resonators) {
            r.gain = 0.0;
            if (r.freq > 0.0) design(r);
        }
    }
    if (first) countdown = 0;
    // Voices already sounding need their new lags now, and combs their new gain: process() reads
    // comb_feedback directly, and v.gain has to hold the matching 1 - comb_feedback.
    refresh_voices();
}

// The glides come first, as the designs need the stepped q and the active list needs the stepped
// gains. moved gathers the changes that decide steady at the end.
void ChordBank::control_update() {
    double const q_before = q;
    q += (q_target - q) * glide;
    if (close_to(q, q_target, 1e-9)) q = q_target;
    bool moved = !same_bits(q, q_before);
    for (std::size_t j = 0; j < kResonators; ++j) {
        Resonator& r = resonators[j];
        double const tf = target_freq[j];
        if (tf > 0.0 && r.freq > 0.0 && r.freq != tf) {
            // Steps by a ratio, so the glide is even in pitch: with glide 0.105, 220 Hz on its way
            // to 440 Hz goes to 220 * 2^0.105, about 236.6 Hz.
            r.freq *= std::pow(tf / r.freq, glide);
            if (close_to(r.freq, tf, 1e-9)) r.freq = tf;
            moved = true;
        }
        double const tg = target_gain[j];
        double const gain_before = r.gain;
        r.gain += (tg - r.gain) * glide;
        // A relative tolerance cannot end a fade to 0, so targets below 0.001 use an absolute one.
        // Landing exactly on 0 matters, because the tests for active resonators compare the gain
        // with 0.
        if (tg < 0.001 ? std::abs(r.gain - tg) <= 1e-12 : close_to(r.gain, tg, 1e-9)) r.gain = tg;
        moved = moved || !same_bits(r.gain, gain_before);
    }
    active_count = 0;
    for (std::size_t j = 0; j < kResonators; ++j) {
        Resonator& r = resonators[j];
        bool on = false;
        if (comb) {
            on = r.freq > 0.0 && r.gain > 0.0;
            // Keeps the delay in the range that comb_tap() needs for its single wrap.
            if (on) r.comb_delay = std::min(std::max(2.0, rate / r.freq), comb_length - 3.0);
            // An idle ring is not written, so it still holds samples of its last run, which would
            // sound again without this. The fill covers both channels.
            if (on && !active[j])
                std::fill_n(comb_lines.begin() + ring_offset[j],
                            2 * static_cast<std::ptrdiff_t>(ring_length[j]), 0.0);
        } else {
            bool sounding = false;
            Memory& m = memories[j];
            for (std::size_t c = 0; c < 2; ++c) {
                // Tested before small values are cleared, so the update that clears a memory still
                // counts as moved and steady comes with the next one at the earliest.
                moved = moved || !same_bits(m.first[c], 0.0) || !same_bits(m.second[c], 0.0);
                if (std::abs(m.first[c]) + std::abs(m.second[c]) < 1e-18) {
                    m.first[c] = 0.0;
                    m.second[c] = 0.0;
                } else {
                    sounding = true;
                }
            }
            // At gain 0 a filter goes on running while its memories hold signal, so that they can
            // ring down instead of keeping a remainder for the note's return.
            on = r.freq > 0.0 && (r.gain != 0.0 || sounding);
            if (on) design(r);
        }
        moved = moved || active[j] != (on ? 1 : 0);
        active[j] = on ? 1 : 0;
        if (on) active_list[static_cast<std::size_t>(active_count++)] = static_cast<std::int32_t>(j);
    }
    // Settled and silent, the next update does exactly this again (the designs follow from the
    // same frequencies and Q): a run at rest may skip it.
    steady = !moved;
    refresh_voices();
}

void ChordBank::refresh_voices() {
    for (std::int32_t i = 0; i < active_count; ++i) {
        std::int32_t const j = active_list[static_cast<std::size_t>(i)];
        Resonator const& r = resonators[static_cast<std::size_t>(j)];
        Voice& v = voices[static_cast<std::size_t>(i)];
        v.resonator = j;
        v.lag = note_lag[static_cast<std::size_t>(j / kOctaves)];
        v.ring_offset = ring_offset[static_cast<std::size_t>(j)];
        v.ring_mask = static_cast<std::uint32_t>(ring_length[static_cast<std::size_t>(j)] - 1);
        // Grouped as the per-sample sums multiply, left to right.
        v.gain = comb ? (1.0 - comb_feedback) * r.gain : r.gain * r.k;
        v.comb_delay = r.comb_delay;
        band_voices[static_cast<std::size_t>(i)] = {r.a1, r.a2, r.a3};
    }
}

void ChordBank::tick() {
    countdown = kControlInterval - 1;
    control_update();
}

// comb_time runs freely and wraps at 2^32, a multiple of every ring length, so ring positions stay
// continuous. comb_length need not be a power of two, so comb_write wraps by comparison.
void ChordBank::advance(int channel) {
    auto const c = static_cast<std::size_t>(channel);
    comb_write[c] = comb_write[c] + 1 == comb_length ? 0 : comb_write[c] + 1;
    ++comb_time[c];
    input_write[c] = (input_write[c] + 1) & (input_length - 1);
}

// Channel 0 goes first for each sample: it alone moves the countdown, and channel 1 then runs with
// the same voices.
double ChordBank::process(int channel, double x) {
    if (channel == 0 && --countdown < 0) tick();
    auto const c = static_cast<std::ptrdiff_t>(channel);
    double* const input = input_lines.data() + c;
    std::int32_t const in_mask = input_length - 1;
    std::int32_t const in_write = input_write[static_cast<std::size_t>(c)];
    // Written before the voices read, so that a voice with lag 0 hears this very sample.
    input[2 * in_write] = x;
    quiet_step(input_quiet[static_cast<std::size_t>(c)], same_bits(x, 0.0), input_length);
    double sum = 0.0;
    if (comb) {
        double* const lines = comb_lines.data() + c;
        std::int32_t const write = comb_write[static_cast<std::size_t>(c)];
        std::uint32_t const now = comb_time[static_cast<std::size_t>(c)];
        double const feedback = comb_feedback;
        std::uint64_t written = 0;
        for (std::int32_t i = 0; i < active_count; ++i) {
            Voice const& v = voices[static_cast<std::size_t>(i)];
            double const e = input[2 * ((in_write - v.lag) & in_mask)];
            CombTap const tap = comb_tap(write, v.comb_delay, comb_length);
            double* const ring = lines + v.ring_offset;
            // comb_tap() counts on a line of comb_length; the age carries its answer over to the
            // ring, whose positions follow comb_time.
            std::uint32_t const first = (now - tap.age) & v.ring_mask;
            double const a = ring[2 * first];
            double const y = feedback * (a + (ring[2 * ((first + 1) & v.ring_mask)] - a) * tap.frac) + e;
            double const kept = flushed(y);
            ring[2 * (now & v.ring_mask)] = kept;
            written |= std::bit_cast<std::uint64_t>(kept);
            sum += v.gain * y;
        }
        quiet_step(comb_quiet[static_cast<std::size_t>(c)], written == 0, longest_ring);
    } else {
        for (std::int32_t i = 0; i < active_count; ++i) {
            Voice const& v = voices[static_cast<std::size_t>(i)];
            BandVoice const& b = band_voices[static_cast<std::size_t>(i)];
            double const e = input[2 * ((in_write - v.lag) & in_mask)];
            Memory& m = memories[static_cast<std::size_t>(v.resonator)];
            double& s1 = m.first[static_cast<std::size_t>(c)];
            double& s2 = m.second[static_cast<std::size_t>(c)];
            double const h = e - s2;
            // band and low both come from the old memories, so both are worked out before s1 and
            // s2 are overwritten.
            double const band = b.a1 * s1 + b.a2 * h;
            double const low = s2 + b.a2 * s1 + b.a3 * h;
            s1 = 2.0 * band - s1;
            s2 = 2.0 * low - s2;
            sum += v.gain * band;
        }
    }
    advance(channel);
    return sum;
}

void ChordBank::process_stereo(double& left, double& right) {
    if (comb_write[0] != comb_write[1] || comb_time[0] != comb_time[1] || input_write[0] != input_write[1]) {
        // The channels have drifted apart (one was processed alone); run them one by one.
        left = process(0, left);
        right = process(1, right);
        return;
    }
    if (--countdown < 0) tick();
    std::int32_t const in_mask = input_length - 1;
    std::int32_t const in_write = input_write[0];
    double* const input = input_lines.data();
    store(input + 2 * in_write, Pair{left, right});
    quiet_step(input_quiet[0], same_bits(left, 0.0), input_length);
    quiet_step(input_quiet[1], same_bits(right, 0.0), input_length);
    Pair sum{0.0, 0.0};
    if (comb) {
        double* const lines = comb_lines.data();
        std::int32_t const write = comb_write[0];
        std::uint32_t const now = comb_time[0];
        Pair const feedback{comb_feedback, comb_feedback};
        // Between two samples the rest of the engine runs and pushes the bank's memory out of
        // the nearer caches: all the taps are worked out and their memory asked for first, so the
        // fetches overlap instead of stalling the sums one after another.
        std::array<CombTap, kResonators> taps;
        for (std::int32_t i = 0; i < active_count; ++i) {
            Voice const& v = voices[static_cast<std::size_t>(i)];
            CombTap tap = comb_tap(write, v.comb_delay, comb_length);
            // From here on age holds the ring index of the first sample, and the second loop reads
            // it as such.
            tap.age = (now - tap.age) & v.ring_mask;
            taps[static_cast<std::size_t>(i)] = tap;
            double const* const ring = lines + v.ring_offset;
            __builtin_prefetch(ring + 2 * tap.age);
            __builtin_prefetch(ring + 2 * ((tap.age + 1) & v.ring_mask));
            __builtin_prefetch(ring + 2 * (now & v.ring_mask), 1);
            __builtin_prefetch(input + 2 * ((in_write - v.lag) & in_mask));
        }
        PairBits written{0, 0};
        for (std::int32_t i = 0; i < active_count; ++i) {
            Voice const& v = voices[static_cast<std::size_t>(i)];
            CombTap const tap = taps[static_cast<std::size_t>(i)];
            Pair const e = load(input + 2 * ((in_write - v.lag) & in_mask));
            double* const ring = lines + v.ring_offset;
            std::uint32_t const first = tap.age;
            Pair const a = load(ring + 2 * first);
            Pair const y = feedback * (a + (load(ring + 2 * ((first + 1) & v.ring_mask)) - a) * tap.frac) + e;
            Pair const kept = flushed(y);
            store(ring + 2 * (now & v.ring_mask), kept);
            written |= reinterpret_cast<PairBits>(kept);
            sum += v.gain * y;
        }
        quiet_step(comb_quiet[0], written[0] == 0, longest_ring);
        quiet_step(comb_quiet[1], written[1] == 0, longest_ring);
    } else {
        for (std::int32_t i = 0; i < active_count; ++i) {
            Voice const& v = voices[static_cast<std::size_t>(i)];
            BandVoice const& b = band_voices[static_cast<std::size_t>(i)];
            Pair const e = load(input + 2 * ((in_write - v.lag) & in_mask));
            Memory& m = memories[static_cast<std::size_t>(v.resonator)];
            Pair const s1 = load(m.first.data());
            Pair const s2 = load(m.second.data());
            Pair const h = e - s2;
            Pair const band = b.a1 * s1 + b.a2 * h;
            Pair const low = s2 + b.a2 * s1 + b.a3 * h;
            store(m.first.data(), 2.0 * band - s1);
            store(m.second.data(), 2.0 * low - s2);
            sum += v.gain * band;
        }
    }
    advance(0);
    advance(1);
    left = sum[0];
    right = sum[1];
}

// True when zeros going in would bring nothing audible out and move only positions and counts.
// steady answers for the glides, the loop for signal still held in lines, rings and memories.
bool ChordBank::rests(bool stereo) const {
    if (!configured || !steady) return false;
    std::int32_t lag = 0;
    for (std::int32_t i = 0; i < active_count; ++i)
        lag = std::max(lag, voices[static_cast<std::size_t>(i)].lag);
    for (std::size_t c = 0; c < (stereo ? 2u : 1u); ++c) {
        // A voice reads its input lag samples late: with a lag of 1440, at least 1441 zeros must
        // have gone in.
        if (input_quiet[c] <= lag) return false;
        if (comb) {
            // After longest_ring zero writes in a row, even the longest ring holds nothing else.
            if (comb_quiet[c] < longest_ring) return false;
        } else {
            for (std::int32_t i = 0; i < active_count; ++i) {
                Memory const& m =
                    memories[static_cast<std::size_t>(voices[static_cast<std::size_t>(i)].resonator)];
                if (!same_bits(m.first[c], 0.0) || !same_bits(m.second[c], 0.0)) return false;
            }
        }
    }
    return true;
}

// Call it only once rests() has returned true for the same stereo, as nothing is checked again
// here. The countdown ends where processing would leave it: from 3, 20 samples give -17, which
// wraps to 15.
void ChordBank::rest(int samples, bool stereo) {
    if (samples <= 0) return;
    // Every control update on the way would repeat the last one: only the countdown moves.
    countdown = static_cast<std::int32_t>(
        ((countdown - static_cast<long>(samples)) % kControlInterval + kControlInterval) % kControlInterval);
    for (std::size_t c = 0; c < (stereo ? 2u : 1u); ++c) {
        // The line takes +0.0 where it still holds older samples; rings at rest hold +0.0 already.
        if (input_quiet[c] < input_length) {
            std::int32_t const in_mask = input_length - 1;
            // Beyond input_length the writes would only go round the line again.
            std::int32_t const count = std::min(samples, input_length);
            for (std::int32_t k = 0; k < count; ++k)
                input_lines[2 * static_cast<std::size_t>((input_write[c] + k) & in_mask) + c] = 0.0;
            input_quiet[c] = static_cast<std::int32_t>(
                std::min<long>(static_cast<long>(input_quiet[c]) + samples, input_length));
        }
        // The positions move as that many calls of advance() would move them, so later reads find
        // each lag and age in place.
        comb_write[c] = static_cast<std::int32_t>((comb_write[c] + static_cast<long>(samples)) % comb_length);
        comb_time[c] += static_cast<std::uint32_t>(samples);
        input_write[c] = (input_write[c] + samples) & (input_length - 1);
    }
}

} // namespace velmorant::dsp
