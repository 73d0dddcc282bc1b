#include "dsp/phase_pitch.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>

#include "dsp/phase_math.h"

namespace velmorant::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Complex = std::complex<double>;

// Remainder by 2 pi into -pi..pi, rounding half away from zero through an integer. A 32-bit one and
// the sign copied onto the half let the loops over bins run two at a time; the phases handled here
// (a wrapped phase plus at most an advance of a few thousand radians) stay far below 2^31 turns.
inline double wrap_phase(double x) {
    double turns = x * (1.0 / kTwoPi);
    auto whole = static_cast<std::int32_t>(turns + std::copysign(0.5, turns));
    return x - kTwoPi * static_cast<double>(whole);
}

} // namespace

bool PhasePitch::prepare(int frame_size) {
    frame_size_ = 0;
    if (frame_size < 4 || (frame_size & (frame_size - 1)) != 0) return false;
    size_t const n = static_cast<size_t>(frame_size);
    // One bin of padding: the loops over bins run two at a time.
    size_t const bins = n / 2 + 2;
    try {
        if (!fft_.prepare(frame_size)) return false;
        ring_.assign(n, 0.0);
        output_.assign(n, 0.0);
        previous_phase_.assign(bins, 0.0);
        synthesis_phase_.assign(bins, 0.0);
        magnitude_.assign(bins, 0.0);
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
    quiet_ = frame_size;
    unread_ = 0;
    resting_ = false;
    return true;
}

void PhasePitch::clear() {
    std::fill(ring_.begin(), ring_.end(), 0.0);
    std::fill(output_.begin(), output_.end(), 0.0);
    std::fill(previous_phase_.begin(), previous_phase_.end(), 0.0);
    std::fill(synthesis_phase_.begin(), synthesis_phase_.end(), 0.0);
    position_ = 0;
    hop_counter_ = 0;
    quiet_ = frame_size_;
    unread_ = 0;
    resting_ = false;
}

bool PhasePitch::step(double x, double& out) {
    // Only +0.0 counts as quiet: a -0.0 windows and transforms into zeros of other signs.
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // A ring that is all +0.0 already needs no write of another.
    if (bits != 0 || quiet_ < frame_size_ || !skip_silence) ring_[static_cast<size_t>(position_)] = x;
    quiet_ = bits == 0 ? std::min(quiet_ + 1, frame_size_) : 0;
    if (unread_ > 0 || !skip_silence) {
        out = output_[static_cast<size_t>(position_)];
        output_[static_cast<size_t>(position_)] = 0.0;
        unread_ = std::max(unread_ - 1, 0);
    } else {
        out = 0.0;
    }
    position_ = (position_ + 1) & (frame_size_ - 1);
    if (++hop_counter_ < hop_) return false;
    hop_counter_ = 0;
    return true;
}

void PhasePitch::rest_samples(int samples, double semitones) {
    int const mask = frame_size_ - 1;
    while (samples > 0) {
        int const to_frame = hop_ - hop_counter_;
        if (samples < to_frame) {
            hop_counter_ += samples;
            position_ = (position_ + samples) & mask;
            return;
        }
        position_ = (position_ + to_frame) & mask;
        hop_counter_ = 0;
        samples -= to_frame;
        frame(semitones);
    }
}

double PhasePitch::process(double x, double semitones) {
    if (frame_size_ == 0) return 0.0;
    double v;
    if (step(x, v)) frame(semitones);
    return v;
}

namespace {

double ratio_for(double semitones) {
    double const s = std::isfinite(semitones) ? std::clamp(semitones, -24.0, 24.0) : 0.0;
    return std::exp2(s / 12.0);
}

} // namespace

double PhasePitch::windowed(int m) const {
    // Oldest sample first: the ring position is the oldest slot.
    return ring_[static_cast<size_t>((position_ + m) & (frame_size_ - 1))] * window_[static_cast<size_t>(m)];
}

void PhasePitch::frame(double semitones) {
    if (frame_size_ == 0) return;
    double const q = ratio_for(semitones);
    if (skip_silence && silent()) {
        rest(q);
        return;
    }
    int const n_size = frame_size_;
    int const* order = fft_.order();
    for (int m = 0; m < n_size; ++m) spectrum_[static_cast<size_t>(order[m])] = {windowed(m), 0.0};
    fft_.forward_ordered(spectrum_.data());
    if (!shift(q)) return;
    int const n = n_size / 2;
    for (int k = 1; k < n; ++k)
        synthesis_[static_cast<size_t>(n_size - k)] = std::conj(synthesis_[static_cast<size_t>(k)]);
    fft_.inverse(synthesis_.data());
    add_output(synthesis_.data());
}

void PhasePitch::process_pair(PhasePitch& left, PhasePitch& right, double& x_left, double& x_right,
                              double semitones) {
    bool const in_step = left.frame_size_ == right.frame_size_ && left.position_ == right.position_ &&
                         left.hop_counter_ == right.hop_counter_;
    if (!in_step || left.frame_size_ == 0) {
        x_left = left.process(x_left, semitones);
        x_right = right.process(x_right, semitones);
        return;
    }
    bool const due = left.step(x_left, x_left);
    right.step(x_right, x_right);
    if (!due) return;

    bool const left_quiet = left.skip_silence && left.silent();
    bool const right_quiet = right.skip_silence && right.silent();
    if (left_quiet || right_quiet) {
        // A silent channel takes the shortcut and leaves the other its own transforms, so silence on
        // one side stays exact silence.
        left.frame(semitones);
        right.frame(semitones);
        return;
    }
    double const q = ratio_for(semitones);
    int const n_size = left.frame_size_;
    int const n = n_size / 2;
    int const mask = n_size - 1;
    // Both real signals in one transform, z = a + i b, then split by conjugate symmetry.
    Complex* z = left.spectrum_.data();
    int const* order = left.fft_.order();
    // Channels in step share their ring position, and their windows are the same numbers: one read
    // of one window serves both.
    double const* window = left.window_.data();
    double const* ring_left = left.ring_.data();
    double const* ring_right = right.ring_.data();
    for (int m = 0; m < n_size; ++m) {
        int const at = (left.position_ + m) & mask;
        z[order[m]] = {ring_left[at] * window[m], ring_right[at] * window[m]};
    }
    left.fft_.forward_ordered(z);
    for (int k = 0; k <= n; ++k) {
        Complex const here = z[k];
        Complex const mirror = std::conj(z[(n_size - k) & mask]);
        Complex const diff = here - mirror;
        right.spectrum_[static_cast<size_t>(k)] = {0.5 * diff.imag(), -0.5 * diff.real()};
        z[k] = 0.5 * (here + mirror);
    }
    bool const left_sounds = left.shift(q);
    bool const right_sounds = right.shift(q);
    if (!left_sounds || !right_sounds) {
        // One side adds nothing: the other takes its own inverse.
        for (PhasePitch* c : {&left, &right}) {
            if (!(c == &left ? left_sounds : right_sounds)) continue;
            for (int k = 1; k < n; ++k)
                c->synthesis_[static_cast<size_t>(n_size - k)] =
                    std::conj(c->synthesis_[static_cast<size_t>(k)]);
            c->fft_.inverse(c->synthesis_.data());
            c->add_output(c->synthesis_.data());
        }
        return;
    }
    Complex const* ya = left.synthesis_.data();
    Complex const* yb = right.synthesis_.data();
    for (int k = 0; k <= n; ++k) z[order[k]] = {ya[k].real() - yb[k].imag(), ya[k].imag() + yb[k].real()};
    for (int k = 1; k < n; ++k)
        z[order[n_size - k]] = {ya[k].real() + yb[k].imag(), yb[k].real() - ya[k].imag()};
    left.fft_.inverse_ordered(z);
    // add_output() of both channels in one pass.
    double const scale = 1.0 / (3.0 * n_size);
    left.unread_ = right.unread_ = n_size;
    double* out_left = left.output_.data();
    double* out_right = right.output_.data();
    for (int m = 0; m < n_size; ++m) {
        int const at = (left.position_ + m) & mask;
        out_left[at] += z[m].real() * window[m] * scale;
        out_right[at] += z[m].imag() * window[m] * scale;
    }
}

bool PhasePitch::shift(double q) {
    resting_ = false;
    int const n_size = frame_size_;
    int const n = n_size / 2;
    double const advance_per_bin = kTwoPi * hop_ / n_size;
    // The library's arctangent, exactly: a phase one unit in the last place away can land a bin's
    // deviation on the other side of its wrap, and a decaying tail keeps the phases of whole rows of
    // bins on that edge, so the next note would come out with other phases. The phases wait in the
    // synthesis spectrum, which is not filled before the loop below has read them, so no vector
    // stays live across the calls.
    double const* bins = reinterpret_cast<double const*>(spectrum_.data());
    double* phases = reinterpret_cast<double*>(synthesis_.data());
    for (int i = 0; i <= n + 1; ++i) phases[i] = std::atan2(bins[2 * i + 1], bins[2 * i]);
    // Two bins at a time, the last pair running one bin past n into the arrays' padding. The
    // previous phases become this frame's analysis phases.
    __m128d const step = _mm_set1_pd(advance_per_bin);
    __m128d const ratio = _mm_set1_pd(q);
    for (int i = 0; i <= n; i += 2) {
        __m128d const low = _mm_loadu_pd(bins + 2 * i), high = _mm_loadu_pd(bins + 2 * i + 2);
        __m128d const re = _mm_unpacklo_pd(low, high), im = _mm_unpackhi_pd(low, high);
        __m128d const phase = _mm_loadu_pd(phases + i);
        __m128d const expected = _mm_mul_pd(step, _mm_setr_pd(i, i + 1));
        double* previous = previous_phase_.data() + i;
        __m128d const deviation =
            wrap_phase_pair(_mm_sub_pd(_mm_sub_pd(phase, _mm_loadu_pd(previous)), expected));
        _mm_storeu_pd(previous, phase);
        _mm_storeu_pd(magnitude_.data() + i, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im))));
        __m128d const advance = _mm_mul_pd(_mm_add_pd(expected, deviation), ratio);
        double* synthesis = synthesis_phase_.data() + i;
        _mm_storeu_pd(synthesis, wrap_phase_pair(_mm_add_pd(_mm_loadu_pd(synthesis), advance)));
    }

    // Every bin is written and only peaks advance the count: a noisy spectrum's peaks come and go
    // from bin to bin, which no branch predicts. The peaks array holds one slot per bin.
    int peak_count = 0;
    double const* mags = magnitude_.data();
    int32_t* peaks = peaks_.data();
    for (int i = 1; i < n; ++i) {
        peaks[peak_count] = i;
        peak_count += static_cast<int>((mags[i] > mags[i - 1]) & (mags[i] >= mags[i + 1]));
    }

    // Bins that add a zero are left out: the sums start at +0 and so never are -0, and adding a zero
    // of either sign to anything else changes no bit.
    std::fill(synthesis_.begin(), synthesis_.begin() + n + 1, Complex{});
    bool sounds = false;
    int current = 0;
    // Each bin takes its nearest peak, the lower one on a tie: with peaks p < r in rising order,
    // r is nearer from bin floor((p + r) / 2) + 1 on.
    auto const next_nearer = [&](int c) {
        return c + 1 < peak_count ? (peaks[c] + peaks[c + 1]) / 2 + 1 : n;
    };
    int switch_at = next_nearer(0);
    int phasor_peak = -1;
    Complex phasor{1.0, 0.0};
    for (int l = 1; l < n; ++l) {
        int peak = l;
        if (peak_count > 0) {
            while (l >= switch_at) switch_at = next_nearer(++current);
            peak = peaks[current];
        }
        double mag = magnitude_[static_cast<size_t>(l)];
        Complex v;
        if (phase_lock) {
            if (!(mag > 0.0)) continue;
            // theta = synthesis phase of the peak + (analysis phase of l - analysis phase of the peak),
            // formed as a product of unit phasors: one cosine and sine per peak instead of per bin.
            if (peak != phasor_peak) {
                double const theta =
                    synthesis_phase_[static_cast<size_t>(peak)] - previous_phase_[static_cast<size_t>(peak)];
                phasor = {std::cos(theta), std::sin(theta)};
                phasor_peak = peak;
            }
            auto const& bin = spectrum_[static_cast<size_t>(l)];
            // mag x e^(i theta) = X_l x phasor.
            v = {bin.real() * phasor.real() - bin.imag() * phasor.imag(),
                 bin.real() * phasor.imag() + bin.imag() * phasor.real()};
        } else {
            if (mag == 0.0) continue;
            double const theta = synthesis_phase_[static_cast<size_t>(l)];
            v = {mag * std::cos(theta), mag * std::sin(theta)};
        }
        sounds = true;
        double target = l * q;
        auto k = static_cast<int>(target);
        double f = target - k;
        // At a whole target (no shift at all) the first share is v itself and the second a zero,
        // which changes no sum.
        if (f == 0.0) {
            if (k >= 1 && k < n) synthesis_[static_cast<size_t>(k)] += v;
            continue;
        }
        if (k >= 1 && k < n) synthesis_[static_cast<size_t>(k)] += (1.0 - f) * v;
        if (k >= 0 && k + 1 < n) synthesis_[static_cast<size_t>(k + 1)] += f * v;
    }
    return sounds;
}

void PhasePitch::rest(double q) {
    // The bookkeeping of shift() for a spectrum of +0 everywhere: atan2(+0, +0) is +0, every magnitude
    // +0, there are no peaks and every bin adds a zero.
    int const n = frame_size_ / 2;
    if (resting_ && steady_ && std::bit_cast<std::uint64_t>(q) == std::bit_cast<std::uint64_t>(rest_q_)) {
        // Every previous phase is +0 as it was in the last frame, so each bin's deviation and
        // advance are the same again and the analysis arrays already hold them: only the synthesis
        // phases move on. A pass that moved no phase leaves them where the next would: an advance
        // of whole turns (no shift) wraps back onto the same phases after a frame or two.
        if (rest_fixed_) return;
        // Two bins at a time (the pair wrap is the scalar one, bit for bit), the last pair running
        // into the padding bin, which nothing reads.
        double* const synthesis = synthesis_phase_.data();
        double const* const advance = scaled_advance_.data();
        __m128i moved = _mm_setzero_si128();
        for (int i = 0; i <= n; i += 2) {
            __m128d const was = _mm_loadu_pd(synthesis + i);
            __m128d const now = wrap_phase_pair(_mm_add_pd(was, _mm_loadu_pd(advance + i)));
            moved = _mm_or_si128(moved, _mm_castpd_si128(_mm_xor_pd(was, now)));
            _mm_storeu_pd(synthesis + i, now);
        }
        rest_fixed_ = _mm_movemask_epi8(_mm_cmpeq_epi8(moved, _mm_setzero_si128())) == 0xffff;
        return;
    }
    steady_ = resting_;
    resting_ = true;
    rest_fixed_ = false;
    rest_q_ = q;
    double const advance_per_bin = kTwoPi * hop_ / frame_size_;
    for (int i = 0; i <= n; ++i) {
        double const phase = 0.0;
        double expected = advance_per_bin * i;
        double deviation = wrap_phase(phase - previous_phase_[static_cast<size_t>(i)] - expected);
        previous_phase_[static_cast<size_t>(i)] = phase;
        magnitude_[static_cast<size_t>(i)] = 0.0;
        double advance = (expected + deviation) * q;
        scaled_advance_[static_cast<size_t>(i)] = advance;
        synthesis_phase_[static_cast<size_t>(i)] =
            wrap_phase(synthesis_phase_[static_cast<size_t>(i)] + advance);
    }
}

void PhasePitch::add_output(Complex const* frame) {
    int const n_size = frame_size_;
    int const mask = n_size - 1;
    // 3 is the sum of the squared Hann windows at eight overlaps: unity gain for an unshifted signal.
    double const scale = 1.0 / (3.0 * n_size);
    unread_ = n_size;
    for (int m = 0; m < n_size; ++m) {
        output_[static_cast<size_t>((position_ + m) & mask)] +=
            frame[m].real() * window_[static_cast<size_t>(m)] * scale;
    }
}

} // namespace velmorant::dsp
