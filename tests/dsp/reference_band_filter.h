// One EQ band as the filter's algorithm reads, written as plainly as possible: off passes the
// sample; a running ramp takes one step of every coefficient in use, landing exactly on its
// target on the last sample; the sections run in order; a comb follows. The band filter and the
// EQ module, however they lay out and vectorise their work, must sound bit for bit like this.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "dsp/band_filter.h"
#include "dsp/eq_design.h"
#include "model/records.h"

namespace velmorant::test {

struct ReferenceBandFilter {
    bool on = false;
    bool comb = false;
    int count = 0;
    std::array<dsp::Section, dsp::kMaxSections> sections{};
    std::array<double, dsp::kMaxSections> s1{};
    std::array<double, dsp::kMaxSections> s2{};
    std::array<dsp::Section, dsp::kMaxSections> target{};
    std::array<dsp::Section, dsp::kMaxSections> step{};
    int ramp_left = 0;
    double feedback = 0.0;
    double mix = 0.0;
    int delay = 1;
    int write = 0;
    std::vector<double> line = std::vector<double>(dsp::kCombLine, 0.0);

    // Designs come from design_for, as the filter's own do.
    void configure(BandData const& b, double rate) {
        dsp::BandDesign d;
        dsp::design_for(b, rate, d);
        configure(b, rate, d);
    }
    void configure(BandData const& b, double rate, dsp::BandDesign const& d) {
        on = b.on != 0;
        comb = false;
        count = 0;
        ramp_left = 0;
        if (!on) return;
        if (b.type == dsp::kComb) {
            comb = true;
            feedback = std::clamp(static_cast<double>(b.comb_feedback), 0.0, 0.95);
            mix = std::clamp(static_cast<double>(b.comb_mix), 0.0, 1.0);
            double const samples = rate / std::max(static_cast<double>(b.freq), 20.0);
            delay =
                samples >= dsp::kCombLine - 1 ? dsp::kCombLine - 1 : std::max(static_cast<int>(samples), 1);
        } else if (d.count < 1) {
            on = false;
        } else {
            std::copy_n(d.sections.begin(), d.count, sections.begin());
            count = d.count;
        }
    }
    void retarget(BandData const& b, double rate, dsp::BandDesign const& d, int samples) {
        if (comb || !on || !b.on || b.type == dsp::kComb || d.count < 1 || d.count != count || samples < 1) {
            configure(b, rate, d);
            return;
        }
        double const per_sample = 1.0 / samples;
        for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
            dsp::Section const& now = sections[k];
            dsp::Section const& to = d.sections[k];
            target[k] = to;
            step[k] = {(to.b0 - now.b0) * per_sample, (to.b1 - now.b1) * per_sample,
                       (to.b2 - now.b2) * per_sample, (to.a1 - now.a1) * per_sample,
                       (to.a2 - now.a2) * per_sample};
        }
        ramp_left = samples;
    }
    double process(double x) {
        if (!on) return x;
        auto const n = static_cast<std::size_t>(count);
        if (ramp_left > 0) {
            --ramp_left;
            for (std::size_t k = 0; k < n; ++k) {
                dsp::Section& s = sections[k];
                if (ramp_left == 0) {
                    s = target[k];
                    continue;
                }
                s.b0 += step[k].b0;
                s.b1 += step[k].b1;
                s.b2 += step[k].b2;
                s.a1 += step[k].a1;
                s.a2 += step[k].a2;
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            dsp::Section const& s = sections[k];
            double const y = s.b0 * x + s1[k];
            s1[k] = s.b1 * x - s.a1 * y + s2[k];
            s2[k] = s.b2 * x - s.a2 * y;
            x = y;
        }
        if (!comb) return x;
        double const v =
            x + feedback * line[static_cast<std::size_t>((write - delay + dsp::kCombLine) % dsp::kCombLine)];
        line[static_cast<std::size_t>(write)] = std::abs(v) < dsp::kTinyState ? 0.0 : v;
        write = (write + 1) % dsp::kCombLine;
        return (1.0 - mix) * x + mix * (1.0 - feedback) * v;
    }
    // The filter's flush of decayed memories.
    void flush() {
        for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
            if (std::abs(s1[k]) < dsp::kTinyState) s1[k] = 0.0;
            if (std::abs(s2[k]) < dsp::kTinyState) s2[k] = 0.0;
        }
    }
};

} // namespace velmorant::test
