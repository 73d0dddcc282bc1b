// The resonator bank of the CHORD RESONATOR: every octave of every chord note between a low
// limit and 12 kHz (at most 12 notes x 10 octaves), each a unity-peak band-pass state-variable
// filter or a tuned comb, with an optional strum delay per note. Pitch and level changes glide at
// control rate (every 16 samples); only sounding resonators are processed.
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
    // One sample of channel 0 or 1; returns the resonators' sum. Channel 0 goes first in each
    // sample period: it runs the control update.
    double process(int channel, double x);

    struct Resonator {
        double freq = 0.0;
        double gain = 0.0;
        double k = 1.0; // 1 / Q
        double a1 = 0.0;
        double a2 = 0.0;
        double a3 = 0.0;
        double comb_delay = 2.0; // samples, rate / freq within 2 .. D - 3, kept with freq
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
    std::array<std::int32_t, 12> note_lag{}; // samples of strum per note index, at most M - 1
    std::array<Resonator, kResonators> resonators{};
    std::array<double, kResonators> target_freq{};
    std::array<double, kResonators> target_gain{};
    std::array<std::array<std::array<double, 2>, kResonators>, 2> memories{};
    std::array<std::vector<double>, 2> comb_lines;  // kResonators x comb_length per channel
    std::array<std::vector<double>, 2> input_lines; // input_length per channel
    std::int32_t comb_length = 8;   // D: samples per resonator
    std::int32_t input_length = 64; // M: a power of two
    std::array<std::int32_t, 2> comb_write{};
    std::array<std::int32_t, 2> input_write{};
    std::array<std::uint8_t, kResonators> active{};
    std::array<std::int32_t, kResonators> active_list{};
    std::int32_t active_count = 0;
    std::int32_t countdown = 0; // samples of channel 0 until the next control update

private:
    void control_update();
};

} // namespace velmorant::dsp
