// One EQ band as it sounds: the band designer's cascade of up to nine sections (transposed
// direct form II), or a feedback comb, with a linear coefficient ramp between two designs of the
// same size. Everything here runs on the audio thread and allocates, locks and calls the system
// nowhere. The comb line is mapped once, when the filter is made, and held apart from the
// filter, so that the fields every sample reads stay within about a KiB and the bands of an EQ
// lie side by side instead of 64 KiB apart. It comes from the system's zero pages: a band that
// is never a comb never makes its line resident, and its owner prefaults the line (prefault_comb)
// off the audio thread before a comb can run on it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <type_traits>

#include <emmintrin.h>

#include "dsp/eq_design.h"
#include "dsp/zero_pages.h"
#include "model/records.h"

namespace velmorant::dsp {

inline constexpr int kCombLine = 8192;

namespace detail {

// A cascade's coefficients as one run of doubles, b0 b1 b2 a1 a2 of each section in turn, so
// that a glide steps them two at a time: Section is five doubles without padding and std::array
// keeps its sections contiguous. The address is taken through the bytes of the array; the SSE2
// loads and stores that use it read and write through types that may alias anything.
using Cascade = std::array<Section, kMaxSections>;
static_assert(sizeof(Section) == 5 * sizeof(double) && std::is_standard_layout_v<Section>);
static_assert(sizeof(Cascade) == kMaxSections * sizeof(Section));
inline double* coefficient(Cascade& c, std::size_t i) {
    return reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(c.data()) + i * sizeof(double));
}
inline double const* coefficient(Cascade const& c, std::size_t i) {
    return reinterpret_cast<double const*>(reinterpret_cast<unsigned char const*>(c.data()) +
                                           i * sizeof(double));
}

} // namespace detail

// -600 dB: far below anything audible or any output sample can carry (the plug-in's float output
// resolves 6e-8 near full scale), and far above the denormal range. Filter memories below it are
// set to zero; between two flushes a decaying state cannot cross the gap. Lower, a low band's tail
// would keep an EQ and everything after it working on inaudible numbers for seconds after a note.
inline constexpr double kTinyState = 1e-30;

// The design a band gets at `rate`: count 0 for a band that is off, a comb or an unknown type.
void design_for(BandData const& band, double rate, BandDesign& out);
// The same for a band re-designed over and over, with its last MULTI PEAK gains (design_band).
void design_for(BandData const& band, double rate, BandDesign& out, PeakGains* peak_gains);

struct BandFilter {
    // Off, with a comb line of zero pages (the filter's one allocation), not yet resident.
    BandFilter();
    // A filter owns its line; copy_from copies one filter's state into another.
    BandFilter(BandFilter const&) = delete;
    BandFilter& operator=(BandFilter const&) = delete;
    BandFilter(BandFilter&&) noexcept = default;
    BandFilter& operator=(BandFilter&&) noexcept = default;
    ~BandFilter() = default;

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
    // Clears the memories and the comb line; designs and ramps stay. A line written by nothing
    // since it was last cleared already reads as zeros and is left untouched.
    void clear();
    // Makes the comb line resident, so that a comb on it never faults; off the audio thread,
    // and safe while the audio thread runs this filter.
    bool prefault_comb() const noexcept { return comb_line.prefault(); }
    // Sets section memories that have decayed below kTinyState to exact zero, so a long silence
    // never runs on denormal numbers. Called every few dozen samples.
    void flush_tiny();

    // Filters one sample.
    double process(double x) {
        if (!on) return x;
        if (ramp_left > 0) step_ramp();
        x = run_sections(x);
        return comb ? run_comb(x) : x;
    }

    // Filters one sample of each channel, `left` through this filter and `right` through
    // `other`; the same numbers as process() on each, but two cascades of the same size run side
    // by side, so that each hides the other's multiply-add latency. While both glide, as
    // modulated bands do all the time, the two channels share SSE2 registers lane by lane and
    // each coefficient takes its step as its section reads it.
    void process_pair(BandFilter& other, double& left, double& right);

    bool on = false;
    bool comb = false;
    int type = 2;
    int count = 0;      // sections in use, 0..9
    int ramp_left = 0;  // samples of ramp remaining
    int comb_delay = 1; // samples, 1..8191
    int comb_write = 0;
    double comb_feedback = 0.0; // 0..0.95
    double comb_mix = 0.0;      // 0..1
    std::array<Section, kMaxSections> sections{};
    std::array<double, kMaxSections> s1{};
    std::array<double, kMaxSections> s2{};
    // Read only while a glide runs, so they come after what every sample reads.
    std::array<Section, kMaxSections> ramp_target{};
    std::array<Section, kMaxSections> ramp_step{};
    // kCombLine doubles, read and written only by combs.
    ZeroBuffer<double> comb_line;
    // The line may hold something other than zeros: it has been a comb's since it was last cleared.
    bool comb_dirty = false;

private:
    // One sample of the coefficient glide: every coefficient of the sections in use takes its
    // step, and the last sample lands exactly on the target. Inline, as process() runs per
    // sample; and with a call here in the side EQ's band loop, GCC 12 at -O2 once lost that
    // path's single-precision rounding (its SLP vectoriser dropped the conversions).
    void step_ramp() {
        --ramp_left;
        auto const n = static_cast<std::size_t>(count);
        if (ramp_left == 0) {
            std::copy_n(ramp_target.begin(), n, sections.begin());
            return;
        }
        using detail::coefficient;
        std::size_t const values = 5 * n;
        std::size_t i = 0;
        for (; i + 2 <= values; i += 2) {
            __m128d const c = _mm_loadu_pd(coefficient(sections, i));
            _mm_storeu_pd(coefficient(sections, i), _mm_add_pd(c, _mm_loadu_pd(coefficient(ramp_step, i))));
        }
        if (i < values) {
            __m128d const c = _mm_load_sd(coefficient(sections, i));
            _mm_store_sd(coefficient(sections, i), _mm_add_sd(c, _mm_load_sd(coefficient(ramp_step, i))));
        }
    }

    double run_sections(double x) {
        for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
            Section const& s = sections[k];
            double const y = s.b0 * x + s1[k];
            s1[k] = s.b1 * x - s.a1 * y + s2[k];
            s2[k] = s.b2 * x - s.a2 * y;
            x = y;
        }
        return x;
    }

    double run_comb(double x) {
        double const v =
            x + comb_feedback *
                    comb_line[static_cast<std::size_t>((comb_write - comb_delay + kCombLine) % kCombLine)];
        // Stored flushed: a comb left ringing into silence would otherwise fill its line with
        // denormal numbers.
        comb_line[static_cast<std::size_t>(comb_write)] = std::abs(v) < kTinyState ? 0.0 : v;
        comb_write = (comb_write + 1) % kCombLine;
        return (1.0 - comb_mix) * x + comb_mix * (1.0 - comb_feedback) * v;
    }
};

} // namespace velmorant::dsp
