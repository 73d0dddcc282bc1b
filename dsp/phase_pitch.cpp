#include "dsp/phase_pitch.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace velmorant::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Remainder by 2 pi into -pi..pi. Rounding through an integer keeps this inline; the phases handled
// here stay far below the range of long long.
inline double wrap_phase(double x) {
    double turns = x * (1.0 / kTwoPi);
    auto whole = static_cast<long long>(turns >= 0.0 ? turns + 0.5 : turns - 0.5);
    return x - kTwoPi * static_cast<double>(whole);
}

} // namespace

bool PhasePitch::prepare(int frame_size) {
    frame_size_ = 0;
    if (frame_size < 4 || (frame_size & (frame_size - 1)) != 0) return false;
    size_t const n = static_cast<size_t>(frame_size);
    size_t const bins = n / 2 + 1;
    try {
        if (!fft_.prepare(frame_size)) return false;
        ring_.assign(n, 0.0);
        output_.assign(n, 0.0);
        previous_phase_.assign(bins, 0.0);
        synthesis_phase_.assign(bins, 0.0);
        magnitude_.assign(bins, 0.0);
        analysis_phase_.assign(bins, 0.0);
        scaled_advance_.assign(bins, 0.0);
        peaks_.assign(bins, 0);
        spectrum_.assign(n, {});
        synthesis_.assign(n, {});
        window_.resize(n);
        for (size_t m = 0; m < n; ++m)
            window_[m] = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(m) / static_cast<double>(n));
    } catch (std::exception const&) {
        return false;
    }
    frame_size_ = frame_size;
    hop_ = std::max(1, frame_size / 8);
    position_ = 0;
    hop_counter_ = 0;
    return true;
}

void PhasePitch::clear() {
    std::fill(ring_.begin(), ring_.end(), 0.0);
    std::fill(output_.begin(), output_.end(), 0.0);
    std::fill(previous_phase_.begin(), previous_phase_.end(), 0.0);
    std::fill(synthesis_phase_.begin(), synthesis_phase_.end(), 0.0);
    position_ = 0;
    hop_counter_ = 0;
}

double PhasePitch::process(double x, double semitones) {
    if (frame_size_ == 0) return 0.0;
    ring_[static_cast<size_t>(position_)] = x;
    double v = output_[static_cast<size_t>(position_)];
    output_[static_cast<size_t>(position_)] = 0.0;
    position_ = (position_ + 1) & (frame_size_ - 1);
    if (++hop_counter_ >= hop_) {
        hop_counter_ = 0;
        frame(semitones);
    }
    return v;
}

void PhasePitch::frame(double semitones) {
    if (frame_size_ == 0) return;
    int const n_size = frame_size_;
    int const mask = n_size - 1;
    int const n = n_size / 2;
    double const s = std::isfinite(semitones) ? std::clamp(semitones, -24.0, 24.0) : 0.0;
    double const q = std::exp2(s / 12.0);

    // Oldest sample first: the ring position is the oldest slot.
    for (int m = 0; m < n_size; ++m)
        spectrum_[static_cast<size_t>(m)] = {ring_[static_cast<size_t>((position_ + m) & mask)] *
                                                 window_[static_cast<size_t>(m)],
                                             0.0};
    fft_.forward(spectrum_.data());

    double const advance_per_bin = kTwoPi * hop_ / n_size;
    for (int i = 0; i <= n; ++i) {
        auto const& bin = spectrum_[static_cast<size_t>(i)];
        double phase = std::atan2(bin.imag(), bin.real());
        double expected = advance_per_bin * i;
        double deviation = wrap_phase(phase - previous_phase_[static_cast<size_t>(i)] - expected);
        previous_phase_[static_cast<size_t>(i)] = phase;
        analysis_phase_[static_cast<size_t>(i)] = phase;
        magnitude_[static_cast<size_t>(i)] = std::sqrt(bin.real() * bin.real() + bin.imag() * bin.imag());
        double advance = (expected + deviation) * q;
        scaled_advance_[static_cast<size_t>(i)] = advance;
        synthesis_phase_[static_cast<size_t>(i)] = wrap_phase(synthesis_phase_[static_cast<size_t>(i)] + advance);
    }

    int peak_count = 0;
    if (n_size >= 4)
        for (int i = 1; i < n; ++i) {
            double mag = magnitude_[static_cast<size_t>(i)];
            if (mag > magnitude_[static_cast<size_t>(i - 1)] && mag >= magnitude_[static_cast<size_t>(i + 1)])
                peaks_[static_cast<size_t>(peak_count++)] = i;
        }

    std::fill(synthesis_.begin(), synthesis_.end(), std::complex<double>{});
    int current = 0;
    int phasor_peak = -1;
    std::complex<double> phasor{1.0, 0.0};
    for (int l = 1; l < n; ++l) {
        int peak = l;
        if (peak_count > 0) {
            while (current + 1 < peak_count &&
                   std::abs(peaks_[static_cast<size_t>(current + 1)] - l) <
                       std::abs(peaks_[static_cast<size_t>(current)] - l))
                ++current;
            peak = peaks_[static_cast<size_t>(current)];
        }
        double mag = magnitude_[static_cast<size_t>(l)];
        std::complex<double> v;
        if (phase_lock) {
            // theta = synthesis phase of the peak + (analysis phase of l - analysis phase of the peak),
            // formed as a product of unit phasors: one cosine and sine per peak instead of per bin.
            if (peak != phasor_peak) {
                double const theta = synthesis_phase_[static_cast<size_t>(peak)] - analysis_phase_[static_cast<size_t>(peak)];
                phasor = {std::cos(theta), std::sin(theta)};
                phasor_peak = peak;
            }
            auto const& bin = spectrum_[static_cast<size_t>(l)];
            if (mag > 0.0) {
                // mag x e^(i theta) = X_l x phasor.
                v = {bin.real() * phasor.real() - bin.imag() * phasor.imag(),
                     bin.real() * phasor.imag() + bin.imag() * phasor.real()};
            } else {
                v = {};
            }
        } else {
            double const theta = synthesis_phase_[static_cast<size_t>(l)];
            v = {mag * std::cos(theta), mag * std::sin(theta)};
        }
        double target = l * q;
        auto k = static_cast<int>(target);
        double f = target - k;
        if (k >= 1 && k < n) synthesis_[static_cast<size_t>(k)] += (1.0 - f) * v;
        if (k >= 0 && k + 1 < n) synthesis_[static_cast<size_t>(k + 1)] += f * v;
    }
    for (int k = 1; k < n; ++k) synthesis_[static_cast<size_t>(n_size - k)] = std::conj(synthesis_[static_cast<size_t>(k)]);

    fft_.inverse(synthesis_.data());
    // 3 is the sum of the squared Hann windows at eight overlaps: unity gain for an unshifted signal.
    double const scale = 1.0 / (3.0 * n_size);
    for (int m = 0; m < n_size; ++m)
        output_[static_cast<size_t>((position_ + m) & mask)] +=
            synthesis_[static_cast<size_t>(m)].real() * window_[static_cast<size_t>(m)] * scale;
}

} // namespace velmorant::dsp
