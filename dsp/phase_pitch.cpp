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
    // The reordering is a bit reversal, its own inverse: each place of the transform's input is
    // written once, in turn, from where its sample lies.
    int const* order = fft_.order();
    for (int j = 0; j < n_size; ++j) spectrum_[static_cast<size_t>(j)] = {windowed(order[j]), 0.0};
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
    // The reordering is a bit reversal, its own inverse: each place of the transform's input is
    // written once, in turn, from where its samples lie.
    for (int j = 0; j < n_size; ++j) {
        int const m = order[j];
        int const at = (left.position_ + m) & mask;
        z[j] = {ring_left[at] * window[m], ring_right[at] * window[m]};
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
    // Bins 0..n pack as ya + i yb, bins n + 1..N - 1 as the conjugates of bins N - k, written in
    // turn: the bit reversal sends an even place to a bin below n, place 1 to bin n and every other
    // odd place to a bin above n.
    auto const packed = [&](int k) {
        return Complex{ya[k].real() - yb[k].imag(), ya[k].imag() + yb[k].real()};
    };
    auto const mirrored = [&](int k) {
        return Complex{ya[k].real() + yb[k].imag(), yb[k].real() - ya[k].imag()};
    };
    z[0] = packed(0);
    z[1] = packed(n);
    for (int j = 2; j < n_size; j += 2) {
        z[j] = packed(order[j]);
        z[j + 1] = mirrored(n_size - order[j + 1]);
    }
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
    for (int i = 0; i <= n; ++i) phases[i] = std::atan2(bins[2 * i + 1], bins[2 * i]);
    // The padding bin's phase is never read.
    phases[n + 1] = 0.0;
    // Two bins at a time, the last pair running one bin past n into the arrays' padding: the phase
    // bookkeeping and the peak search, the magnitudes kept in registers only. The previous phases
    // become this frame's analysis phases. Every bin from 1 to n - 1 is written to the peaks array
    // (one slot per bin) and only peaks advance the count: a noisy spectrum's peaks come and go from
    // bin to bin, which no branch predicts.
    double* previous = previous_phase_.data();
    double* synthesis_phase = synthesis_phase_.data();
    int32_t* peaks = peaks_.data();
    int peak_count = 0;
    double magnitude_two_back = 0.0, magnitude_one_back = 0.0;
    for (int i = 0; i <= n; i += 2) {
        __m128d const phase = _mm_loadu_pd(phases + i);
        __m128d const low = _mm_loadu_pd(bins + 2 * i), high = _mm_loadu_pd(bins + 2 * i + 2);
        __m128d const re = _mm_unpacklo_pd(low, high), im = _mm_unpackhi_pd(low, high);
        __m128d const step = _mm_set1_pd(advance_per_bin);
        __m128d const expected = _mm_mul_pd(step, _mm_setr_pd(i, i + 1));
        __m128d const deviation =
            wrap_phase_pair(_mm_sub_pd(_mm_sub_pd(phase, _mm_loadu_pd(previous + i)), expected));
        _mm_storeu_pd(previous + i, phase);
        __m128d const magnitude = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im)));
        __m128d const advance = _mm_mul_pd(_mm_add_pd(expected, deviation), _mm_set1_pd(q));
        _mm_storeu_pd(synthesis_phase + i,
                      wrap_phase_pair(_mm_add_pd(_mm_loadu_pd(synthesis_phase + i), advance)));
        // A peak tops the bin below and is not below the one above: bin i - 1 now that bin i is
        // known, and bin i.
        double const magnitude_low = _mm_cvtsd_f64(magnitude);
        double const magnitude_high = _mm_cvtsd_f64(_mm_unpackhi_pd(magnitude, magnitude));
        if (i >= 2) {
            peaks[peak_count] = i - 1;
            peak_count += static_cast<int>((magnitude_one_back > magnitude_two_back) &
                                           (magnitude_one_back >= magnitude_low));
        }
        if (i >= 2 && i < n) {
            peaks[peak_count] = i;
            peak_count +=
                static_cast<int>((magnitude_low > magnitude_one_back) & (magnitude_low >= magnitude_high));
        }
        magnitude_two_back = magnitude_low;
        magnitude_one_back = magnitude_high;
    }

    Complex const* spectrum = spectrum_.data();
    Complex* out = synthesis_.data();
    // At ratio 1 every bin lands whole on itself (the first share is the bin's value, the second a
    // zero, which changes no sum), so each bin is written once, +0 plus its value, instead of
    // zeroed and then added to.
    bool const in_place = q == 1.0;
    // Bins that add a zero are left out: the sums start at +0 and so never are -0, and adding a zero
    // of either sign to anything else changes no bit.
    if (in_place) {
        out[0] = Complex{};
        out[n] = Complex{};
    } else {
        std::fill(out, out + n + 1, Complex{});
    }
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
        double const re = spectrum[l].real(), im = spectrum[l].imag();
        // The square of the magnitude the first pass took: positive exactly when its root is.
        double const energy = re * re + im * im;
        Complex v;
        if (phase_lock) {
            if (!(energy > 0.0)) {
                if (in_place) out[l] = Complex{};
                continue;
            }
            // theta = synthesis phase of the peak + (analysis phase of l - analysis phase of the peak),
            // formed as a product of unit phasors: one cosine and sine per peak instead of per bin.
            if (peak != phasor_peak) {
                double const theta = synthesis_phase[peak] - previous[peak];
                phasor = {std::cos(theta), std::sin(theta)};
                phasor_peak = peak;
            }
            // mag x e^(i theta) = X_l x phasor.
            v = {re * phasor.real() - im * phasor.imag(), re * phasor.imag() + im * phasor.real()};
        } else {
            double const mag = _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(energy)));
            if (mag == 0.0) {
                if (in_place) out[l] = Complex{};
                continue;
            }
            double const theta = synthesis_phase[l];
            v = {mag * std::cos(theta), mag * std::sin(theta)};
        }
        sounds = true;
        if (in_place) {
            out[l] = {0.0 + v.real(), 0.0 + v.imag()};
            continue;
        }
        double target = l * q;
        auto k = static_cast<int>(target);
        double f = target - k;
        // At a whole target the first share is v itself and the second a zero, which changes no sum.
        if (f == 0.0) {
            if (k >= 1 && k < n) out[k] += v;
            continue;
        }
        if (k >= 1 && k < n) out[k] += (1.0 - f) * v;
        if (k >= 0 && k + 1 < n) out[k + 1] += f * v;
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
