// The resonator bank of the CHORD RESONATOR: every octave of every chord note between a low
// limit and 12 kHz (at most 12 notes x 10 octaves), each a unity-peak band-pass state-variable
// filter or a tuned comb, with an optional strum delay per note. Pitch and level changes glide at
// control rate (every 16 samples); only sounding resonators are processed.
//
// Both channels' lines and memories are stored side by side (left, right), so a stereo sample
// runs the two channels in one pass with the same arithmetic as two mono passes.
//
// prepare() sizes the lines for a rate (allocating when they must grow) and split() copies
// without allocating; set() and process() run on the audio thread and allocate, lock and call
// the system nowhere.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace velmorant::dsp {

inline constexpr int kResonators = 120;
inline constexpr int kOctaves = 10;

struct ChordBank {
    // Sizes and clears everything for `rate`; the next set() is a first one.
    void prepare(double rate);
    // Silences the signal path (memories, lines, write positions, active list); tunings, levels
    // and settings stay.
    void clear_signal();
    // Copies channel 0's memories, lines and write positions over channel 1's.
    void split();
    // New settings: root pitch class, chord row (14 = custom), pitch-class mask, lowest
    // frequency in Hz, resonance 0..1, linear gain, comb resonators, strum in ms. Returns at once
    // when nothing changed, so it may be called every sample.
    void set(int root, int chord, int mask, double low_hz, double resonance, double gain, int comb,
             double waterfall_ms);
    // Whether set() with these would return at once, changing nothing.
    bool keeps(int root, int chord, int mask, double low_hz, double resonance, double gain, int comb,
               double waterfall_ms) const;
    // One sample of channel 0 or 1; returns the resonators' sum. Channel 0 goes first in each
    // sample period: it runs the control update.
    double process(int channel, double x);
    // One sample of both channels in place, the same as process(0, left) then process(1, right).
    void process_stereo(double& left, double& right);
    // Whether +0.0 in channel 0 (and 1 with `stereo`) gives +0.0 out and moves only the write
    // positions and the control countdown: the last control update moved nothing (glides ended,
    // every memory zero, the same resonators active), the active memories are still zero, and the
    // lines the sounding resonators read hold only +0.0 as far back as they read.
    bool rests(bool stereo) const;
    // `samples` such samples at once (only after rests() held for them), exactly as process() or
    // process_stereo() would take them.
    void rest(int samples, bool stereo);

    struct Resonator {
        double freq = 0.0;
        double gain = 0.0;
        double k = 1.0; // 1 / Q
        double a1 = 0.0;
        double a2 = 0.0;
        double a3 = 0.0;
        double comb_delay = 2.0;   // samples, rate / freq within 2 .. D - 3
        double tangent_freq = 0.0; // the frequency `tangent` belongs to; 0 = none
        double tangent = 0.0;      // tan(pi f / rate) of the band-pass design
    };
    // Band-pass memories of one resonator, indexed by channel.
    struct alignas(16) Memory {
        std::array<double, 2> first{};
        std::array<double, 2> second{};
    };
    // What the per-sample loop reads of one active resonator, refreshed whenever a setting or a
    // control update changes it.
    struct Voice {
        std::int32_t resonator = 0;
        std::int32_t lag = 0; // strum in samples, at most M - 1
        std::int32_t ring_offset = 0;
        std::uint32_t ring_mask = 0;
        double gain = 0.0; // comb: (1 - feedback) x gain; band-pass: gain x k
        double comb_delay = 2.0;
    };
    // The band-pass design of the same resonator, apart so a comb voice fills half a cache line.
    struct BandVoice {
        double a1 = 0.0;
        double a2 = 0.0;
        double a3 = 0.0;
    };

    double rate = 48000.0;
    double glide = 0.0; // per control update, 3 ms time constant
    bool configured = false;
    std::int32_t root = 0;
    std::int32_t chord = 0;
    std::int32_t mask = 0;
    std::int32_t comb = 0;
    double low_hz = 0.0;
    double resonance = 0.0;
    double gain = 0.0;
    double waterfall_ms = 0.0;
    double q = 2.0;
    double q_target = 2.0;
    double comb_feedback = 0.0;
    double waterfall_samples = 0.0;
    std::int32_t tuned_count = 0;            // resonators with a target frequency
    std::array<std::int32_t, 12> note_lag{}; // samples of strum per note index, at most M - 1
    std::array<Resonator, kResonators> resonators{};
    std::array<double, kResonators> target_freq{};
    std::array<double, kResonators> target_gain{};
    std::array<double, kResonators> treble_tilt{}; // target gain per unit level, by frequency
    std::array<Memory, kResonators> memories{};
    // One ring per resonator, each frame {channel 0, channel 1}. The combs read as if every ring
    // held D samples (comb_write counts modulo D), but a resonator's ring holds only the power of
    // two its octave can delay (an octave's resonators stay at or above 20 Hz x 2^octave), so the
    // short combs of the upper octaves stay in the cache.
    std::vector<double> comb_lines;
    std::array<std::int32_t, kResonators> ring_offset{}; // doubles into comb_lines
    std::array<std::int32_t, kResonators> ring_length{}; // frames, a power of two
    // M frames {channel 0, channel 1}.
    std::vector<double> input_lines;
    std::int32_t comb_length = 8;   // D: samples per resonator
    std::int32_t input_length = 64; // M: a power of two
    std::array<std::int32_t, 2> comb_write{};
    std::array<std::uint32_t, 2> comb_time{}; // samples written; a ring writes at comb_time & (length - 1)
    std::array<std::int32_t, 2> input_write{};
    std::array<std::uint8_t, kResonators> active{};
    std::array<std::int32_t, kResonators> active_list{};
    std::int32_t active_count = 0;
    std::array<Voice, kResonators> voices{}; // the active list's resonators, in its order
    std::array<BandVoice, kResonators> band_voices{};
    std::int32_t countdown = 0; // samples of channel 0 until the next control update
    // Samples since a channel's input line last took anything but +0.0, up to M; and since its
    // rings last took anything but +0.0, up to the longest ring.
    std::array<std::int32_t, 2> input_quiet{};
    std::array<std::int32_t, 2> comb_quiet{};
    std::int32_t longest_ring = 1;
    bool steady = false; // the last control update moved nothing and found every memory zero

private:
    void tune(double upper);
    void design(Resonator& r) const;
    void control_update();
    void refresh_voices();
    void tick();
    void advance(int channel);
};

} // namespace velmorant::dsp
