/*
 * Guesses the pitch class of recent output from its spectrum. Each update copies the newest frames
 * out of the ring, windows and transforms them, adds up the harmonics of twelve candidate notes
 * and blends the sums into running scores, from which pick takes the note. Silence or an unusable
 * rate skips the analysis and lets the scores decay, so a suggestion fades instead of vanishing at
 * once.
 */
#include "pages/keyboard/note_guess.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace velmorant::ui {

namespace {

constexpr double kSmoothing = 0.85; // per update; a silent best of 1 lasts 7 updates
constexpr double kSilentRms = 0.0001;
constexpr double kLowestHz = 100.0;
constexpr double kHighestHz = 4000.0;
constexpr int kHarmonics = 8;
constexpr double kSuggestAbove = 0.3;
constexpr int kBins = kNoteGuessWindow / 2 + 1;

// In place, forward, radix 2; the length is a power of two. The products are written out: the
// library's complex multiply checks for infinities on every call and takes most of the time.
void transform(std::vector<std::complex<double>>& x) {
    std::size_t const n = x.size();
    // Bit-reversal reordering: j counts with its bits mirrored, so for length 8 the index 1 pairs
    // with 4. Swapping only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Joins transforms of half the span into one of the full span, doubling each round. The result
    // is not scaled, which does not matter here since update divides by the peak.
    for (std::size_t span = 2; span <= n; span <<= 1) {
        double const angle = -2.0 * std::numbers::pi / static_cast<double>(span);
        double const step_re = std::cos(angle);
        double const step_im = std::sin(angle);
        std::size_t const half = span / 2;
        for (std::size_t block = 0; block < n; block += span) {
            double w_re = 1.0;
            double w_im = 0.0;
            for (std::size_t k = 0; k < half; ++k) {
                std::complex<double>& top = x[block + k];
                std::complex<double>& bottom = x[block + k + half];
                double const o_re = bottom.real() * w_re - bottom.imag() * w_im;
                double const o_im = bottom.real() * w_im + bottom.imag() * w_re;
                double const e_re = top.real();
                double const e_im = top.imag();
                top = {e_re + o_re, e_im + o_im};
                bottom = {e_re - o_re, e_im - o_im};
                double const next_re = w_re * step_re - w_im * step_im;
                w_im = w_re * step_im + w_im * step_re;
                w_re = next_re;
            }
        }
    }
}

} // namespace

NoteGuess::NoteGuess() {
    for (int j = 0; j < kNoteGuessWindow; ++j)
        window[j] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / (kNoteGuessWindow - 1));
    window[0] = 0.0;
}

void NoteGuess::update(SampleTap const& tap, double rate) {
    auto fade = [this] {
        for (double& s : scores) s *= kSmoothing;
        pick();
    };
    std::vector<float> frame(kNoteGuessWindow, 0.0f);
    if (tap.samples) {
        // The newest n frames land at the end of the buffer, oldest first. With a count of 10000
        // the copy starts at ring index 1808; with 100 it fills just the last 100 places.
        std::uint64_t const n = std::min<std::uint64_t>(tap.count, kNoteGuessWindow);
        for (std::uint64_t i = 0; i < n; ++i)
            frame[kNoteGuessWindow - n + i] =
                (*tap.samples)[(tap.count - n + i) % kNoteGuessWindow].load(std::memory_order_relaxed);
    }
    double energy = 0.0;
    for (float v : frame) energy += static_cast<double>(v) * static_cast<double>(v);
    // The negated comparison also catches a NaN rate.
    if (std::sqrt(energy / kNoteGuessWindow) < kSilentRms || !(rate > 0.0)) return fade();

    std::vector<std::complex<double>> spectrum(kNoteGuessWindow);
    for (int i = 0; i < kNoteGuessWindow; ++i) spectrum[i] = window[i] * static_cast<double>(frame[i]);
    transform(spectrum);

    // At 48000 Hz a bin is about 5.86 Hz wide and the range is bins 17 to 683; bins outside it
    // keep magnitude 0.
    double const bin = rate / kNoteGuessWindow;
    int const lo = std::max(1, static_cast<int>(std::floor(kLowestHz / bin)));
    int const hi = std::min(kNoteGuessWindow / 2, static_cast<int>(std::ceil(kHighestHz / bin)));
    std::vector<double> magnitude(kBins, 0.0);
    double peak = 0.0;
    for (int k = lo; k <= hi; ++k) {
        magnitude[k] = std::hypot(spectrum[k].real(), spectrum[k].imag());
        peak = std::max(peak, magnitude[k]);
    }
    // A rate below about 200 Hz leaves no bin in the range.
    if (hi < lo || peak <= 0.0) return fade();
    for (double& m : magnitude) m = std::min(m / peak, 1.0);

    for (int k = 0; k < 12; ++k) {
        // Class 0 is 130.8 Hz, MIDI note 48, and class 9 is 220 Hz.
        double const f0 = 440.0 * std::pow(2.0, (k - 21) / 12.0);
        double h = 0.0;
        for (int j = 1; j <= kHarmonics && j * f0 <= kHighestHz; ++j) {
            long const index = std::lround(j * f0 / bin);
            // Higher harmonics weigh less, by 1/j. At low rates a harmonic can lie past the last
            // bin and is skipped.
            if (index >= 1 && index < kBins) h += magnitude[index] / j;
        }
        // A steady sum of 1 gives 0.15, 0.28, then 0.39, so it passes the 0.3 threshold on the
        // third update.
        scores[k] = kSmoothing * scores[k] + (1.0 - kSmoothing) * h;
    }
    pick();
}

void NoteGuess::pick() {
    int best_class = 0;
    for (int k = 1; k < 12; ++k)
        if (scores[k] > scores[best_class]) best_class = k;
    double const best = scores[best_class];
    double second = 0.0;
    for (int k = 0; k < 12; ++k)
        if (k != best_class) second = std::max(second, scores[k]);
    note = best >= kSuggestAbove ? 48 + best_class : -1;
    // The lead of the best score over the runner-up, relative to the best: 0.8 against 0.6 gives
    // 0.25.
    confidence = best > 0.0 ? std::clamp((best - second) / best, 0.0, 1.0) : 0.0;
}

} // namespace velmorant::ui
