// One EQ band as it sounds: the band designer's cascade of up to nine sections (transposed
// direct form II), or a feedback comb, with a linear coefficient ramp between two designs of the
// same size. Everything here runs on the audio thread and allocates, locks and calls the system
// nowhere; the comb line is held inline.
#pragma once

#include <array>
#include <cmath>

#include "dsp/eq_design.h"
#include "model/records.h"

namespace velmorant::dsp {

inline constexpr int kCombLine = 8192;

// About -3000 dB: far below anything audible and far above the denormal range. Filter memories
// below it are set to zero; between two flushes a decaying state cannot cross the gap.
inline constexpr double kTinyState = 1e-150;

// The design a band gets at `rate`: count 0 for a band that is off, a comb or an unknown type.
void design_for(BandData const& band, double rate, BandDesign& out);

struct BandFilter {
    // Realises a band, designing it here.
    void configure(BandData const& band, double rate, bool reset);
    // Realises a band from `design`, which design_for made for this band and rate (one design can
    // serve both channels' filters).
    void configure(BandData const& band, double rate, BandDesign const& design, bool reset);
    // Glides to `design` (made by design_for for `band`) over `samples` samples when both designs
    // are cascades of the same size; otherwise changes at once, keeping the signal state.
    void retarget(BandData const& band, double rate, BandDesign const& design, int samples);
    // Becomes a copy of `other` (design, memories, ramp and comb). The comb line, 64 KiB, is
    // copied only when `other` is a comb: any other filter becomes a comb only through a reset,
    // which clears its line, so skipping it keeps a split of a whole EQ from stalling a block.
    void copy_from(BandFilter const& other);
    // Clears the memories and the comb line; designs and ramps stay.
    void clear();
    // Sets section memories that have decayed below kTinyState to exact zero, so a long silence
    // never runs on denormal numbers. Called every few dozen samples.
    void flush_tiny();

    double process(double x) {
        if (!on) return x;
        if (ramp_left > 0) step_ramp();
        for (int k = 0; k < count; ++k) {
            Section const& s = sections[static_cast<std::size_t>(k)];
            auto const i = static_cast<std::size_t>(k);
            double const y = s.b0 * x + s1[i];
            s1[i] = s.b1 * x - s.a1 * y + s2[i];
            s2[i] = s.b2 * x - s.a2 * y;
            x = y;
        }
        if (comb) {
            double const v = x + comb_feedback * comb_line[static_cast<std::size_t>((comb_write - comb_delay + kCombLine) % kCombLine)];
            // Stored flushed: a comb left ringing into silence would otherwise fill its line with
            // denormal numbers.
            comb_line[static_cast<std::size_t>(comb_write)] = std::abs(v) < kTinyState ? 0.0 : v;
            comb_write = (comb_write + 1) % kCombLine;
            return (1.0 - comb_mix) * x + comb_mix * (1.0 - comb_feedback) * v;
        }
        return x;
    }

    bool on = false;
    int type = 2;
    int count = 0; // sections in use, 0..9
    std::array<Section, kMaxSections> sections{};
    std::array<double, kMaxSections> s1{};
    std::array<double, kMaxSections> s2{};
    bool comb = false;
    double comb_feedback = 0.0; // 0..0.95
    double comb_mix = 0.0;      // 0..1
    int comb_delay = 1;         // samples, 1..8191
    int comb_write = 0;
    std::array<double, kCombLine> comb_line{};
    std::array<Section, kMaxSections> ramp_target{};
    std::array<Section, kMaxSections> ramp_step{};
    int ramp_left = 0; // samples of ramp remaining

private:
    void step_ramp();
};

} // namespace velmorant::dsp
