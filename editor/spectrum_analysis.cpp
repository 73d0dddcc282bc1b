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

void analyse_tap(rack::ScopeTap const& tap, SpectrumBuffer& buffer, SpectrumScratch& scratch) {
    // The band edges are the same for every tap and tick.
    static std::array<BandBins, kSpectrumBands> const bands = [] {
        std::array<BandBins, kSpectrumBands> table;
        for (int band = 0; band < kSpectrumBands; ++band) table[band] = spectrum_band_bins(band);
        return table;
    }();
    struct Channel {
        std::atomic<float> const* ring;
        std::atomic<std::uint64_t> const* written;
    };
    Channel const channels[2] = {{tap.left, &tap.left_written}, {tap.right, &tap.right_written}};
    for (int c = 0; c < 2; ++c) {
        gather_tap_block(channels[c].ring, channels[c].written->load(std::memory_order_acquire),
                         scratch.block);
        std::vector<std::complex<double>>& bins = scratch.channels[c];
        for (int k = 0; k < kSpectrumWindow; ++k) bins[k] = {scratch.block[k] * buffer.window[k], 0.0};
        scratch.fft.forward(bins.data());
    }
    for (int band = 0; band < kSpectrumBands; ++band) {
        BandBins const span = bands[band];
        double sum = 0.0;
        for (int b = span.lo; b <= span.hi; ++b)
            sum += (std::norm(scratch.channels[0][b]) + std::norm(scratch.channels[1][b])) / 2.0;
        double const power = sum / (span.hi - span.lo + 1);
        double const level = 10.0 * std::log10(power / kFullScalePower + kFloor);
        buffer.levels_db[band] = smoothed_level(buffer.levels_db[band], level);
    }
}

} // namespace velmorant::ui
