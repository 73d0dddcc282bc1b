#include "dsp/band_filter.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace velmorant::dsp {

namespace {

double flushed(double v) {
    return std::abs(v) < kTinyState ? 0.0 : v;
}

using detail::Cascade;
using detail::coefficient;

// Two coefficients of a cascade after their glide step, written back.
__m128d stepped_two(Cascade& c, Cascade const& step, std::size_t i) {
    __m128d const v = _mm_add_pd(_mm_loadu_pd(coefficient(c, i)), _mm_loadu_pd(coefficient(step, i)));
    _mm_storeu_pd(coefficient(c, i), v);
    return v;
}

// The last coefficient of a cascade of an odd number of sections, the same in the low lane.
__m128d stepped_one(Cascade& c, Cascade const& step, std::size_t i) {
    __m128d const v = _mm_add_sd(_mm_load_sd(coefficient(c, i)), _mm_load_sd(coefficient(step, i)));
    _mm_store_sd(coefficient(c, i), v);
    return v;
}

// One section's coefficients with the left channel's in the low lane, the right's in the high.
struct Lanes {
    __m128d b0, b1, b2, a1, a2;
};

// One transposed direct form II section on both lanes: the output, with the memories updated.
__m128d run_section(Lanes const& c, __m128d x, __m128d& m1, __m128d& m2) {
    __m128d const y = _mm_add_pd(_mm_mul_pd(c.b0, x), m1);
    m1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(c.b1, x), _mm_mul_pd(c.a1, y)), m2);
    m2 = _mm_sub_pd(_mm_mul_pd(c.b2, x), _mm_mul_pd(c.a2, y));
    return y;
}

// Section k's memory of one kind, the left filter's in the low lane.
__m128d memory(std::array<double, kMaxSections> const& left, std::array<double, kMaxSections> const& right,
               std::size_t k) {
    return _mm_loadh_pd(_mm_load_sd(&left[k]), &right[k]);
}

void store_memory(std::array<double, kMaxSections>& left, std::array<double, kMaxSections>& right,
                  std::size_t k, __m128d m) {
    _mm_storel_pd(&left[k], m);
    _mm_storeh_pd(&right[k], m);
}

// One sample through the gliding cascades of `f` (left) and `g` (right), of the same size, each
// coefficient first taking its step. Sections go two at a time: their ten coefficients are five
// pairs of doubles in each filter, stepped pair by pair and then sorted into the lanes.
void run_gliding_pair(BandFilter& f, BandFilter& g, double& left, double& right) {
    auto const n = static_cast<std::size_t>(f.count);
    __m128d x = _mm_set_pd(right, left);
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        std::size_t const i = 5 * k;
        __m128d const f0 = stepped_two(f.sections, f.ramp_step, i);
        __m128d const g0 = stepped_two(g.sections, g.ramp_step, i);
        __m128d const f1 = stepped_two(f.sections, f.ramp_step, i + 2);
        __m128d const g1 = stepped_two(g.sections, g.ramp_step, i + 2);
        __m128d const f2 = stepped_two(f.sections, f.ramp_step, i + 4);
        __m128d const g2 = stepped_two(g.sections, g.ramp_step, i + 4);
        __m128d const f3 = stepped_two(f.sections, f.ramp_step, i + 6);
        __m128d const g3 = stepped_two(g.sections, g.ramp_step, i + 6);
        __m128d const f4 = stepped_two(f.sections, f.ramp_step, i + 8);
        __m128d const g4 = stepped_two(g.sections, g.ramp_step, i + 8);
        Lanes const first{_mm_unpacklo_pd(f0, g0), _mm_unpackhi_pd(f0, g0), _mm_unpacklo_pd(f1, g1),
                          _mm_unpackhi_pd(f1, g1), _mm_unpacklo_pd(f2, g2)};
        Lanes const second{_mm_unpackhi_pd(f2, g2), _mm_unpacklo_pd(f3, g3), _mm_unpackhi_pd(f3, g3),
                           _mm_unpacklo_pd(f4, g4), _mm_unpackhi_pd(f4, g4)};
        __m128d m1 = memory(f.s1, g.s1, k);
        __m128d m2 = memory(f.s2, g.s2, k);
        __m128d n1 = memory(f.s1, g.s1, k + 1);
        __m128d n2 = memory(f.s2, g.s2, k + 1);
        x = run_section(first, x, m1, m2);
        x = run_section(second, x, n1, n2);
        store_memory(f.s1, g.s1, k, m1);
        store_memory(f.s2, g.s2, k, m2);
        store_memory(f.s1, g.s1, k + 1, n1);
        store_memory(f.s2, g.s2, k + 1, n2);
    }
    if (k < n) {
        std::size_t const i = 5 * k;
        __m128d const f0 = stepped_two(f.sections, f.ramp_step, i);
        __m128d const g0 = stepped_two(g.sections, g.ramp_step, i);
        __m128d const f1 = stepped_two(f.sections, f.ramp_step, i + 2);
        __m128d const g1 = stepped_two(g.sections, g.ramp_step, i + 2);
        __m128d const f2 = stepped_one(f.sections, f.ramp_step, i + 4);
        __m128d const g2 = stepped_one(g.sections, g.ramp_step, i + 4);
        Lanes const last{_mm_unpacklo_pd(f0, g0), _mm_unpackhi_pd(f0, g0), _mm_unpacklo_pd(f1, g1),
                         _mm_unpackhi_pd(f1, g1), _mm_unpacklo_pd(f2, g2)};
        __m128d m1 = memory(f.s1, g.s1, k);
        __m128d m2 = memory(f.s2, g.s2, k);
        x = run_section(last, x, m1, m2);
        store_memory(f.s1, g.s1, k, m1);
        store_memory(f.s2, g.s2, k, m2);
    }
    _mm_storel_pd(&left, x);
    _mm_storeh_pd(&right, x);
}

// One sample through the cascades of `f` (left) and `g` (right), of the same size, as they
// stand. Without steps to take, the coefficients are read where they lie, which plain scalar
// code does with no more loads than the packed form and no shuffles.
void run_pair(BandFilter& f, BandFilter& g, double& left, double& right) {
    double x = left;
    double y = right;
    for (std::size_t k = 0; k < static_cast<std::size_t>(f.count); ++k) {
        Section const& s = f.sections[k];
        Section const& t = g.sections[k];
        double const out_x = s.b0 * x + f.s1[k];
        double const out_y = t.b0 * y + g.s1[k];
        f.s1[k] = s.b1 * x - s.a1 * out_x + f.s2[k];
        g.s1[k] = t.b1 * y - t.a1 * out_y + g.s2[k];
        f.s2[k] = s.b2 * x - s.a2 * out_x;
        g.s2[k] = t.b2 * y - t.a2 * out_y;
        x = out_x;
        y = out_y;
    }
    left = x;
    right = y;
}

} // namespace

void design_for(BandData const& band, double rate, BandDesign& out) {
    design_for(band, rate, out, nullptr);
}

void design_for(BandData const& band, double rate, BandDesign& out, PeakGains* peak_gains) {
    out = {};
    if (!band.on || band.type == kComb) return;
    out = design_band(band.type, static_cast<double>(band.freq), static_cast<double>(band.gain),
                      static_cast<double>(band.q), static_cast<double>(band.slope),
                      static_cast<double>(band.spread), rate, band.peaks, band.spread_mode, band.spread_dir,
                      peak_gains);
}

void BandFilter::process_pair(BandFilter& other, double& left, double& right) {
    if (!on || !other.on || comb || other.comb || count != other.count) {
        left = process(left);
        right = other.process(right);
        return;
    }
    if (ramp_left > 1 && other.ramp_left > 1) {
        --ramp_left;
        --other.ramp_left;
        run_gliding_pair(*this, other, left, right);
        return;
    }
    // A glide that lands now, or runs on one channel only, takes its step on its own.
    if (ramp_left > 0) step_ramp();
    if (other.ramp_left > 0) other.step_ramp();
    run_pair(*this, other, left, right);
}

BandFilter::BandFilter() : comb_line(kCombLine) {}

void BandFilter::configure(BandData const& band, double rate, bool reset) {
    BandDesign design;
    design_for(band, rate, design);
    configure(band, rate, design, reset);
}

void BandFilter::configure(BandData const& band, double rate, BandDesign const& design, bool reset) {
    on = band.on != 0;
    type = band.type;
    comb = false;
    count = 0;
    ramp_left = 0;
    if (!on) return;
    if (type == kComb) {
        comb = true;
        comb_dirty = true;
        comb_feedback = std::clamp(static_cast<double>(band.comb_feedback), 0.0, 0.95);
        comb_mix = std::clamp(static_cast<double>(band.comb_mix), 0.0, 1.0);
        double const delay = rate / std::max(static_cast<double>(band.freq), 20.0);
        comb_delay = delay >= kCombLine - 1 ? kCombLine - 1 : std::max(static_cast<int>(delay), 1);
    } else if (design.count < 1) {
        on = false;
        return;
    } else {
        std::copy_n(design.sections.begin(), design.count, sections.begin());
        count = design.count;
    }
    if (reset) clear();
}

void BandFilter::retarget(BandData const& band, double rate, BandDesign const& design, int samples) {
    bool const glides = !comb && on && band.on && band.type != kComb && design.count > 0 &&
                        design.count == count && samples > 0;
    if (!glides) {
        configure(band, rate, design, false);
        return;
    }
    double const per_sample = 1.0 / samples;
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
        Section const& now = sections[k];
        Section const& to = design.sections[k];
        ramp_target[k] = to;
        ramp_step[k] = {(to.b0 - now.b0) * per_sample, (to.b1 - now.b1) * per_sample,
                        (to.b2 - now.b2) * per_sample, (to.a1 - now.a1) * per_sample,
                        (to.a2 - now.a2) * per_sample};
    }
    ramp_left = samples;
}

void BandFilter::copy_from(BandFilter const& other) {
    on = other.on;
    type = other.type;
    count = other.count;
    sections = other.sections;
    s1 = other.s1;
    s2 = other.s2;
    comb = other.comb;
    comb_feedback = other.comb_feedback;
    comb_mix = other.comb_mix;
    comb_delay = other.comb_delay;
    comb_write = other.comb_write;
    if (other.comb) {
        std::copy_n(other.comb_line.get(), kCombLine, comb_line.get());
        comb_dirty = true;
    }
    ramp_target = other.ramp_target;
    ramp_step = other.ramp_step;
    ramp_left = other.ramp_left;
}

void BandFilter::clear() {
    s1.fill(0.0);
    s2.fill(0.0);
    if (comb_dirty) std::fill_n(comb_line.get(), kCombLine, 0.0);
    // A comb goes on writing its line.
    comb_dirty = comb;
    comb_write = 0;
}

void BandFilter::flush_tiny() {
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
        s1[k] = flushed(s1[k]);
        s2[k] = flushed(s2[k]);
    }
}

} // namespace velmorant::dsp
