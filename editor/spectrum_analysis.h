// The analysis behind the editor's spectrum displays: one engine tap's newest 4096 samples per
// channel, windowed and transformed, folded into 160 logarithmic bands from 20 Hz to 20 kHz at the
// editor's fixed 48 kHz. Pure functions apart from the buffer they smooth. Editor thread.
#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/fft.h"
#include "editor/spectrum_buffer.h"
#include "rack/scope_tap.h"

namespace velmorant::ui {

// The FFT bins a band averages, both ends included.
struct BandBins {
    int lo = 1;
    int hi = 1;
};

BandBins spectrum_band_bins(int band);

// The newest min(count, 4096) samples of a tap ring, oldest first, right-aligned in a block of
// 4096 with zeros before them.
void gather_tap_block(std::atomic<float> const* ring, std::uint64_t count, std::vector<double>& block);

// The shown level after one analysis: a rise at once, a fall by a quarter of the gap.
double smoothed_level(double shown, double level);

// The working buffers and transform of one round of analyses, made once per tick that has taps.
struct SpectrumScratch {
    SpectrumScratch();

    dsp::Fft fft;
    std::vector<double> block;
    std::vector<std::complex<double>> channels[2];
};

// Analyses both channels of the tap into the buffer's levels: a rise shows at once, a fall moves a
// quarter of the way per call.
void analyse_tap(rack::ScopeTap const& tap, SpectrumBuffer& buffer, SpectrumScratch& scratch);

// What `analyse_tap` would leave in the buffer, without its cost where the answer is known: a
// window the buffer analysed already (the counts did not move) or one of zeros (a silent tap) is
// not transformed again, and once the shown levels stop moving towards it nothing is done at all.
// The scratch is made only when a window must be transformed. True when a shown level changed.
bool follow_tap(rack::ScopeTap const& tap, SpectrumBuffer& buffer, std::unique_ptr<SpectrumScratch>& scratch);

} // namespace velmorant::ui
