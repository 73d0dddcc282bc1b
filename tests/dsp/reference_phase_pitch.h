// One phase vocoder channel as it read before its loops over bins ran two at a time: every hop
// transforms the windowed ring, takes the library's atan2 per bin, moves the bins by the ratio and
// adds the inverse transform; no shortcut for silence, no shared transforms. The vocoder, however
// it packs and vectorises its work, must sound like this up to rounding.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/fft.h"

namespace velmorant::test {

// The caller calls prepare once, then process for each sample. process keeps an input ring and an
// output ring in step and hands over to frame once per hop. The two phase arrays carry the
// signal's continuity from one hop to the next, while the spectra, magnitudes and peaks are
// rebuilt in every frame.
class ReferencePhasePitch {
public:
    // Read afresh in each frame. Synthesis phases accumulate for all bins in both modes, so
    // switching it between hops needs no reset.
    bool phase_lock = true;

    // frame_size must be a power of two, because ring positions wrap by masking with n_size_ - 1,
    // and at least 8, so that the hop is not zero. A size of 2048 gives a hop of 256 and 1025
    // bins.
    void prepare(int frame_size) {
        n_size_ = frame_size;
        hop_ = frame_size / 8;
        size_t const n = static_cast<size_t>(frame_size);
        size_t const bins = n / 2 + 1;
        fft_.prepare(frame_size);
        ring_.assign(n, 0.0);
        output_.assign(n, 0.0);
        previous_phase_.assign(bins, 0.0);
        synthesis_phase_.assign(bins, 0.0);
        magnitude_.assign(bins, 0.0);
        peaks_.assign(bins, 0);
        spectrum_.assign(n, {});
        synthesis_.assign(n, {});
        window_.resize(n);
        for (size_t m = 0; m < n; ++m)
            window_[m] = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(m) / static_cast<double>(n));
    }

    // The slot is read and cleared before a new frame adds to it, so each sample leaves n_size_
    // calls after it entered. Semitones are held to two octaves either way: 12 gives a ratio of 2,
    // -24 gives 0.25.
    double process(double x, double semitones) {
        ring_[static_cast<size_t>(position_)] = x;
        double const out = output_[static_cast<size_t>(position_)];
        output_[static_cast<size_t>(position_)] = 0.0;
        position_ = (position_ + 1) & (n_size_ - 1);
        if (++hop_counter_ >= hop_) {
            hop_counter_ = 0;
            frame(std::exp2(std::clamp(semitones, -24.0, 24.0) / 12.0));
        }
        return out;
    }

private:
    static constexpr double kTwoPi = 2.0 * std::numbers::pi;

    // Subtracts the nearest whole number of turns, leaving about -pi to pi. The cast truncates, so
    // half a turn is added with the sign of the input: 0.75 turns becomes 1.25, then 1, leaving
    // -0.25.
    static double wrap(double x) {
        double const turns = x * (1.0 / kTwoPi);
        auto const whole = static_cast<std::int32_t>(turns + std::copysign(0.5, turns));
        return x - kTwoPi * static_cast<double>(whole);
    }

    void frame(double q) {
        int const n = n_size_ / 2;
        // position_ already points at the oldest sample here, so the frame is read in time order.
        for (int m = 0; m < n_size_; ++m)
            spectrum_[static_cast<size_t>(m)] = {ring_[static_cast<size_t>((position_ + m) & (n_size_ - 1))] *
                                                     window_[static_cast<size_t>(m)],
                                                 0.0};
        fft_.forward(spectrum_.data());
        // With a hop of an eighth of the frame this is pi/4 per bin; a tone centred on bin 3
        // advances 3 pi/4 between frames.
        double const advance_per_bin = kTwoPi * hop_ / n_size_;
        for (int i = 0; i <= n; ++i) {
            auto const bin = spectrum_[static_cast<size_t>(i)];
            double const phase = std::atan2(bin.imag(), bin.real());
            double const expected = advance_per_bin * i;
            double const deviation = wrap(phase - previous_phase_[static_cast<size_t>(i)] - expected);
            previous_phase_[static_cast<size_t>(i)] = phase;
            magnitude_[static_cast<size_t>(i)] = std::sqrt(bin.real() * bin.real() + bin.imag() * bin.imag());
            synthesis_phase_[static_cast<size_t>(i)] =
                wrap(synthesis_phase_[static_cast<size_t>(i)] + (expected + deviation) * q);
        }
        int peak_count = 0;
        for (int i = 1; i < n; ++i) {
            double const mag = magnitude_[static_cast<size_t>(i)];
            // Strict on the left and loose on the right, so a plateau such as 1, 2, 2, 1 yields
            // one peak.
            if (mag > magnitude_[static_cast<size_t>(i - 1)] && mag >= magnitude_[static_cast<size_t>(i + 1)])
                peaks_[static_cast<size_t>(peak_count++)] = i;
        }
        std::fill(synthesis_.begin(), synthesis_.end(), std::complex<double>{});
        int current = 0;
        for (int l = 1; l < n; ++l) {
            int peak = l;
            if (peak_count > 0) {
                // Peaks and l both ascend, so current never has to step back. A tie stays with the
                // lower peak: between 10 and 14, bin 12 follows 10.
                while (current + 1 < peak_count && std::abs(peaks_[static_cast<size_t>(current + 1)] - l) <
                                                       std::abs(peaks_[static_cast<size_t>(current)] - l))
                    ++current;
                peak = peaks_[static_cast<size_t>(current)];
            }
            double const mag = magnitude_[static_cast<size_t>(l)];
            if (mag == 0.0) continue;
            std::complex<double> v;
            if (phase_lock) {
                // previous_phase_ already holds this frame's phase, so theta is the peak's
                // rotation from analysis to synthesis. Turning its neighbours by the same angle
                // keeps their relative phases.
                double const theta =
                    synthesis_phase_[static_cast<size_t>(peak)] - previous_phase_[static_cast<size_t>(peak)];
                auto const bin = spectrum_[static_cast<size_t>(l)];
                double const c = std::cos(theta), s = std::sin(theta);
                v = {bin.real() * c - bin.imag() * s, bin.real() * s + bin.imag() * c};
            } else {
                double const theta = synthesis_phase_[static_cast<size_t>(l)];
                v = {mag * std::cos(theta), mag * std::sin(theta)};
            }
            // Bin 5 at ratio 1.5 lands on 7.5 and is split equally between bins 7 and 8. Whatever
            // falls on bin 0 or at n and above is dropped.
            double const target = l * q;
            auto const k = static_cast<int>(target);
            double const f = target - k;
            if (k >= 1 && k < n) synthesis_[static_cast<size_t>(k)] += (1.0 - f) * v;
            if (k >= 0 && k + 1 < n) synthesis_[static_cast<size_t>(k + 1)] += f * v;
        }
        // The mirrored conjugate half makes the inverse transform real.
        for (int k = 1; k < n; ++k)
            synthesis_[static_cast<size_t>(n_size_ - k)] = std::conj(synthesis_[static_cast<size_t>(k)]);
        fft_.inverse(synthesis_.data());
        // The window is applied twice, and its square summed over eight overlapping frames is 8 *
        // 3/8 = 3.
        double const scale = 1.0 / (3.0 * n_size_);
        for (int m = 0; m < n_size_; ++m)
            output_[static_cast<size_t>((position_ + m) & (n_size_ - 1))] +=
                synthesis_[static_cast<size_t>(m)].real() * window_[static_cast<size_t>(m)] * scale;
    }

    int n_size_ = 0;
    int hop_ = 0;
    int position_ = 0;
    int hop_counter_ = 0;
    std::vector<double> ring_, output_, previous_phase_, synthesis_phase_, magnitude_, window_;
    std::vector<int> peaks_;
    std::vector<std::complex<double>> spectrum_, synthesis_;
    dsp::Fft fft_;
};

} // namespace velmorant::test
