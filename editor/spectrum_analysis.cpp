#include "editor/spectrum_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace velmorant::ui {

namespace {

constexpr double kRate = 48000.0;
constexpr double kLowestHz = 20.0;
constexpr double kDecades = 1000.0;           // 20 Hz to 20 kHz
constexpr double kFullScalePower = 1048576.0; // 2^20: a full-scale sine's bin power, roughly
constexpr double kFloor = 1e-18;              // keeps log10 finite on silence
constexpr double kFallPerTick = 0.25;

double band_edge_hz(int band) {
    return kLowestHz * std::pow(kDecades, double(band) / kSpectrumBands);
}

} // namespace

BandBins spectrum_band_bins(int band) {
    BandBins bins;
    bins.lo = std::max(1, static_cast<int>(std::floor(band_edge_hz(band) * kSpectrumWindow / kRate)));
    bins.hi = static_cast<int>(std::ceil(band_edge_hz(band + 1) * kSpectrumWindow / kRate));
    if (bins.hi <= bins.lo) bins.hi = bins.lo;
    return bins;
}

void gather_tap_block(std::atomic<float> const* ring, std::uint64_t count, std::vector<double>& block) {
    block.assign(kSpectrumWindow, 0.0);
    std::uint64_t const taken = std::min<std::uint64_t>(count, kSpectrumWindow);
    std::size_t const start = kSpectrumWindow - static_cast<std::size_t>(taken);
    for (std::uint64_t k = 0; k < taken; ++k) {
        std::uint64_t const n = count - taken + k;
        block[start + k] = ring[n % rack::kScopeTapLength].load(std::memory_order_relaxed);
    }
}

double smoothed_level(double shown, double level) {
    return level > shown ? level : shown + (level - shown) * kFallPerTick;
}

SpectrumScratch::SpectrumScratch() : block(kSpectrumWindow) {
    fft.prepare(kSpectrumWindow);
    for (auto& channel : channels) channel.resize(kSpectrumWindow);
}

namespace {

double band_level(double power) {
    return 10.0 * std::log10(power / kFullScalePower + kFloor);
}

// The band levels of the windows that end at the two counts.
void transform_bands(rack::ScopeTap const& tap, std::uint64_t const (&counts)[2],
                     SpectrumBuffer const& buffer, SpectrumScratch& scratch,
                     std::array<double, kSpectrumBands>& levels) {
    // The band edges are the same for every tap and tick.
    static std::array<BandBins, kSpectrumBands> const bands = [] {
        std::array<BandBins, kSpectrumBands> table;
        for (int band = 0; band < kSpectrumBands; ++band) table[band] = spectrum_band_bins(band);
        return table;
    }();
    std::atomic<float> const* const rings[2] = {tap.left, tap.right};
    for (int c = 0; c < 2; ++c) {
        gather_tap_block(rings[c], counts[c], scratch.block);
        std::vector<std::complex<double>>& bins = scratch.channels[c];
        for (int k = 0; k < kSpectrumWindow; ++k) bins[k] = {scratch.block[k] * buffer.window[k], 0.0};
        scratch.fft.forward(bins.data());
    }
    for (int band = 0; band < kSpectrumBands; ++band) {
        BandBins const span = bands[band];
        double sum = 0.0;
        for (int b = span.lo; b <= span.hi; ++b)
            sum += (std::norm(scratch.channels[0][b]) + std::norm(scratch.channels[1][b])) / 2.0;
        levels[band] = band_level(sum / (span.hi - span.lo + 1));
    }
}

// True when every sample counted in [from, to) is zero.
bool ring_silent(std::atomic<float> const* ring, std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t n = from; n < to; ++n)
        if (ring[n % rack::kScopeTapLength].load(std::memory_order_relaxed) != 0.0f) return false;
    return true;
}

// The first count inside the window that ends at `count`.
std::uint64_t window_start(std::uint64_t count) {
    return count - std::min<std::uint64_t>(count, kSpectrumWindow);
}

// One move of the shown levels towards the analysed ones; true when one changed.
bool smooth_towards(SpectrumBuffer& buffer, std::array<double, kSpectrumBands> const& levels) {
    bool changed = false;
    for (int band = 0; band < kSpectrumBands; ++band) {
        double const shown = smoothed_level(buffer.levels_db[band], levels[band]);
        // Bit for bit: a NaN shown level counts as moving, as it never settles.
        changed = changed || !(shown == buffer.levels_db[band]);
        buffer.levels_db[band] = shown;
    }
    return changed;
}

} // namespace

void analyse_tap(rack::ScopeTap const& tap, SpectrumBuffer& buffer, SpectrumScratch& scratch) {
    std::uint64_t const counts[2] = {tap.left_written.load(std::memory_order_acquire),
                                     tap.right_written.load(std::memory_order_acquire)};
    std::array<double, kSpectrumBands> levels;
    transform_bands(tap, counts, buffer, scratch, levels);
    smooth_towards(buffer, levels);
}

bool follow_tap(rack::ScopeTap const& tap, SpectrumBuffer& buffer,
                std::unique_ptr<SpectrumScratch>& scratch) {
    std::uint64_t const counts[2] = {tap.left_written.load(std::memory_order_acquire),
                                     tap.right_written.load(std::memory_order_acquire)};
    std::uint64_t const seen[2] = {buffer.left_seen, buffer.right_seen};
    std::atomic<float> const* const rings[2] = {tap.left, tap.right};
    bool const same = buffer.analysed && counts[0] == seen[0] && counts[1] == seen[1];
    if (!same) {
        // A silent window stays silent while the samples that came since are zeros: only those
        // are read, not the whole window again.
        bool still_silent = buffer.analysed && buffer.analysed_silent;
        for (int c = 0; c < 2 && still_silent; ++c)
            still_silent = counts[c] >= seen[c] &&
                           ring_silent(rings[c], std::max(seen[c], window_start(counts[c])), counts[c]);
        if (!still_silent) {
            bool const silent = ring_silent(rings[0], window_start(counts[0]), counts[0]) &&
                                ring_silent(rings[1], window_start(counts[1]), counts[1]);
            if (silent) {
                // What the transform of zeros gives in every band.
                buffer.analysed_db.fill(band_level(0.0));
            } else {
                if (!scratch) scratch = std::make_unique<SpectrumScratch>();
                transform_bands(tap, counts, buffer, *scratch, buffer.analysed_db);
                ++buffer.transforms;
            }
            buffer.analysed_silent = silent;
            buffer.settled = false;
        }
        buffer.analysed = true;
        buffer.left_seen = counts[0];
        buffer.right_seen = counts[1];
    }
    if (buffer.settled) return false;
    bool const changed = smooth_towards(buffer, buffer.analysed_db);
    buffer.settled = !changed;
    return changed;
}

} // namespace velmorant::ui
