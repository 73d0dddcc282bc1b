#include "dsp/band_filter.h"

#include <algorithm>
#include <cmath>

namespace velmorant::dsp {

namespace {

double flushed(double v) { return std::abs(v) < kTinyState ? 0.0 : v; }

} // namespace

void design_for(BandData const& band, double rate, BandDesign& out) { design_for(band, rate, out, nullptr); }

void design_for(BandData const& band, double rate, BandDesign& out, PeakGains* peak_gains) {
    out = {};
    if (!band.on || band.type == kComb) return;
    out = design_band(band.type, static_cast<double>(band.freq), static_cast<double>(band.gain),
                      static_cast<double>(band.q), static_cast<double>(band.slope), static_cast<double>(band.spread),
                      rate, band.peaks, band.spread_mode, band.spread_dir, peak_gains);
}

BandFilter::BandFilter() : comb_line(std::make_unique<double[]>(kCombLine)) {}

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
        ramp_step[k] = {(to.b0 - now.b0) * per_sample, (to.b1 - now.b1) * per_sample, (to.b2 - now.b2) * per_sample,
                        (to.a1 - now.a1) * per_sample, (to.a2 - now.a2) * per_sample};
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
    if (other.comb) std::copy_n(other.comb_line.get(), kCombLine, comb_line.get());
    ramp_target = other.ramp_target;
    ramp_step = other.ramp_step;
    ramp_left = other.ramp_left;
}

void BandFilter::clear() {
    s1.fill(0.0);
    s2.fill(0.0);
    std::fill_n(comb_line.get(), kCombLine, 0.0);
    comb_write = 0;
}

void BandFilter::flush_tiny() {
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
        s1[k] = flushed(s1[k]);
        s2[k] = flushed(s2[k]);
    }
}

} // namespace velmorant::dsp
