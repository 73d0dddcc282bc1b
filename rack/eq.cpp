#include "rack/eq.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "model/patch.h"
#include "model/targets.h"

namespace velmorant::rack {

namespace {

constexpr int kRampSamples = 48;
constexpr int kFlushInterval = 64;

bool same_values(BandData const& a, BandData const& b) {
    // Float == is false for a NaN, so a NaN always counts as a change.
    return a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.slope == b.slope && a.spread == b.spread &&
           a.comb_feedback == b.comb_feedback && a.comb_mix == b.comb_mix && a.legacy_wide == b.legacy_wide &&
           a.peaks == b.peaks && a.spread_mode == b.spread_mode && a.spread_dir == b.spread_dir;
}

// Out of line on purpose: inlined into process(), GCC 12 at -O2 has been seen to pair the two
// output stores into one vector store and drop both conversions, depending on what else was
// inlined there. A call keeps the rounding whatever the optimiser does around it.
[[gnu::noinline]] double single(double v) {
    return static_cast<double>(static_cast<float>(v));
}

bool plus_zero(double v) {
    return std::bit_cast<std::uint64_t>(v) == 0;
}

} // namespace

std::uint32_t comb_bands(ui::ModuleData const& data) {
    std::uint32_t bands = 0;
    if (data.type != ui::ModuleType::Eq) return bands;
    // As BandFilter::configure decides: every band of the record, whatever the band count.
    for (int b = 0; b < ui::kEqBands; ++b) {
        BandData const& band = data.bands[static_cast<std::size_t>(b)];
        if (band.on && band.type == ui::kComb) bands |= std::uint32_t{1} << b;
    }
    return bands;
}

void EqModule::configure_both(int band, BandData const& data, double rate, bool reset) {
    resting_ = false;
    auto const b = static_cast<std::size_t>(band);
    dsp::design_for(data, rate, design_);
    filters[0][b].configure(data, rate, design_, reset);
    filters[1][b].configure(data, rate, design_, reset);
}

void EqModule::prepare(ui::ModuleData const& data, double rate) {
    for (int b = 0; b < ui::kEqBands; ++b)
        configure_both(b, data.bands[static_cast<std::size_t>(b)], rate, true);
}

void EqModule::reset(ui::ModuleData const& /*data*/, double /*rate*/) {
    resting_ = false;
    for (auto& set : filters)
        for (dsp::BandFilter& f : set) f.clear();
}

void EqModule::changed(ui::ModuleData const& old, ui::ModuleData const& now, double rate) {
    for (int b = 0; b < ui::kEqBands; ++b) {
        BandData const& was = old.bands[static_cast<std::size_t>(b)];
        BandData const& band = now.bands[static_cast<std::size_t>(b)];
        if (was.on != band.on || was.type != band.type) {
            configure_both(b, band, rate, true);
        } else if (!same_values(was, band)) {
            // Only a new slope can change the section count; the other values keep the memories.
            configure_both(b, band, rate, !(was.slope == band.slope));
        }
    }
}

bool EqModule::control_moves() const {
    // Only modulated bands are re-designed. One look at all the flags instead of a branch for each.
    static_assert(sizeof modulated == 16);
    std::uint64_t flags[2];
    std::memcpy(flags, modulated.data(), sizeof flags);
    return (flags[0] | flags[1]) != 0;
}

void EqModule::control(ui::ModuleData const& data, double rate) {
    // Most EQs have no modulated band.
    if (!control_moves()) return;
    double const limit = std::max(static_cast<double>(data.gain_limit), 0.0);
    for (int b = 0; b < ui::kEqBands; ++b) {
        auto const i = static_cast<std::size_t>(b);
        if (!modulated[i]) continue;
        auto const m0 = static_cast<double>(modulation[3 * i]);
        auto const m1 = static_cast<double>(modulation[3 * i + 1]);
        auto const m2 = static_cast<double>(modulation[3 * i + 2]);
        BandData band = data.bands[i];
        double const gain = std::min(std::max(static_cast<double>(band.gain) + 24.0 * m0, -limit), limit);
        double const freq = static_cast<double>(band.freq) * std::exp2(std::clamp(5.0 * m1, -20.0, 20.0));
        double const q = static_cast<double>(band.q) * std::exp2(std::clamp(4.0 * m2, -16.0, 16.0));
        band.gain = static_cast<float>(gain);
        band.freq = static_cast<float>(std::clamp(freq, 20.0, 20000.0));
        band.q = static_cast<float>(std::clamp(q, 0.05, 64.0));
        // The design is a function of the band and the rate alone (a NaN never compares equal);
        // the last MULTI PEAK gains only speed it up.
        if (!(modulated_band_[i] == band) || modulated_rate_[i] != rate) {
            dsp::design_for(band, rate, modulated_design_[i], &modulated_peaks_[i]);
            modulated_band_[i] = band;
            modulated_rate_[i] = rate;
        }
        resting_ = false;
        filters[0][i].retarget(band, rate, modulated_design_[i], kRampSamples);
        if (data.side != 1) filters[1][i].retarget(band, rate, modulated_design_[i], kRampSamples);
    }
}

void EqModule::route(ui::ModuleData const& data, ui::RouteTable const& routes, double rate, bool full) {
    std::array<bool, ui::kEqBands> const old = modulated;
    if (full)
        for (int b = 0; b < ui::kEqBands; ++b)
            if (old[static_cast<std::size_t>(b)])
                configure_both(b, data.bands[static_cast<std::size_t>(b)], rate, false);
    modulated.fill(false);
    int const reach = 3 * std::clamp(data.band_count, 0, ui::kEqBands);
    int const count = std::clamp(routes.count, 0, ui::kMaxRoutes);
    for (int r = 0; r < count; ++r) {
        std::int32_t const target = routes.items[static_cast<std::size_t>(r)].target;
        // Truncating division: a negative target never reaches a band.
        int const p = target % ui::kTargetParams;
        if (target / ui::kTargetParams != data.id || p < 0 || p >= reach) continue;
        auto const band = static_cast<std::size_t>(p / 3);
        if (data.bands[band].on) modulated[band] = true;
    }
    if (!full)
        for (int b = 0; b < ui::kEqBands; ++b) {
            auto const i = static_cast<std::size_t>(b);
            if (old[i] && !modulated[i]) configure_both(b, data.bands[i], rate, false);
        }
}

void EqModule::split() {
    resting_ = false;
    for (int b = 0; b < ui::kEqBands; ++b)
        filters[1][static_cast<std::size_t>(b)].copy_from(filters[0][static_cast<std::size_t>(b)]);
}

bool EqModule::at_rest() const {
    for (auto const& set : filters)
        for (dsp::BandFilter const& f : set) {
            if (!f.on) continue;
            if (f.comb || f.ramp_left > 0) return false;
            for (int k = 0; k < f.count; ++k)
                if (!plus_zero(f.s1[static_cast<std::size_t>(k)]) ||
                    !plus_zero(f.s2[static_cast<std::size_t>(k)]))
                    return false;
        }
    return true;
}

void EqModule::process(ui::ModuleData const& data, Frame& frame) {
    bool const quiet = plus_zero(frame.left) && (!frame.stereo || plus_zero(frame.right));
    if (resting_ && quiet) {
        // Every path gives +0.0 for +0.0 through memories of +0.0: the frame stays as it is.
        if (--flush_countdown_ <= 0) flush_countdown_ = kFlushInterval;
        return;
    }
    resting_ = false;
    bool const flushed = --flush_countdown_ <= 0;
    if (flushed) {
        flush_countdown_ = kFlushInterval;
        for (auto& set : filters)
            for (dsp::BandFilter& f : set) f.flush_tiny();
    }
    run(data, frame);
    if (quiet && flushed) resting_ = at_rest();
}

bool EqModule::rest_output(ui::ModuleData const& /*data*/, Frame& frame) const {
    // The shortcut of process(): the frame stays as it is.
    return resting_ && plus_zero(frame.left) && (!frame.stereo || plus_zero(frame.right));
}

void EqModule::rest(ui::ModuleData const& /*data*/, Frame const& /*in*/, int samples) {
    // Inside 1..kFlushInterval the countdown goes round that range: one step per sample until it
    // is there, then the rest at once.
    for (; samples > 0 && (flush_countdown_ < 1 || flush_countdown_ > kFlushInterval); --samples)
        if (--flush_countdown_ <= 0) flush_countdown_ = kFlushInterval;
    if (samples <= 0) return;
    flush_countdown_ =
        (flush_countdown_ - 1 + kFlushInterval - samples % kFlushInterval) % kFlushInterval + 1;
}

void EqModule::run(ui::ModuleData const& data, Frame& frame) {
    auto& set0 = filters[0];
    if (data.side != 1) {
        double x = frame.left;
        if (frame.stereo) {
            double y = frame.right;
            for (std::size_t b = 0; b < set0.size(); ++b) set0[b].process_pair(filters[1][b], x, y);
            frame.right = y;
        } else {
            for (dsp::BandFilter& f : set0) x = f.process(x);
        }
        frame.left = x;
        return;
    }
    // A mono signal has no side part.
    if (!frame.stereo) return;
    bool const variant = data.side_variant != 0;
    double const left = variant ? single(frame.left) : frame.left;
    double const right = variant ? single(frame.right) : frame.right;
    double const mid = (left + right) * 0.5;
    double side = (left - right) * 0.5;
    for (dsp::BandFilter& f : set0) side = f.process(side);
    frame.left = variant ? single(mid + side) : mid + side;
    frame.right = variant ? single(mid - side) : mid - side;
}

} // namespace velmorant::rack
