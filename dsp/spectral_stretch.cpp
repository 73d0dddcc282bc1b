#include "dsp/spectral_stretch.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <numbers>

namespace velmorant::dsp {
namespace {

using Complex = std::complex<double>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kMaxChannels = 8;
// Peaks more than 140 dB below the frame's loudest bin are rounding noise, not content.
constexpr double kPeakFloor = 1e-7;
// A formant shift never lifts a bin by more than 40 dB, so a near-empty envelope cannot explode.
constexpr double kMaxFormantGain = 100.0;

inline Complex mul(Complex a, Complex b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Complex mul_conj(Complex a, Complex b) { // a x conj(b)
    return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}
inline double magnitude(Complex a) {
    return std::sqrt(a.real() * a.real() + a.imag() * a.imag());
}
inline Complex unit(Complex a) {
    double m = magnitude(a);
    return m > 0.0 ? Complex{a.real() / m, a.imag() / m} : Complex{1.0, 0.0};
}
inline double wrap_phase(double x) {
    double turns = x * (1.0 / kTwoPi);
    auto whole = static_cast<long long>(turns >= 0.0 ? turns + 0.5 : turns - 0.5);
    return x - kTwoPi * static_cast<double>(whole);
}
inline double interpolate(std::vector<double> const& values, double position) {
    auto last = static_cast<int>(values.size()) - 1;
    if (position <= 0.0) return values[0];
    if (position >= last) return values[static_cast<size_t>(last)];
    auto i = static_cast<int>(position);
    double f = position - i;
    return values[static_cast<size_t>(i)] * (1.0 - f) + values[static_cast<size_t>(i + 1)] * f;
}

} // namespace

bool SpectralStretch::configure(int channels, int block_samples, int interval_samples,
                                bool split_computation) {
    channels_ = 0;
    channel_.clear();
    packed_.clear();
    if (channels < 1 || channels > kMaxChannels) return false;
    if (block_samples < 16 || interval_samples < 1 || block_samples % interval_samples != 0 ||
        block_samples / interval_samples < 4 || block_samples % 2 != 0)
        return false;
    try {
        if (!fft_.prepare(block_samples)) return false;
        int ring = 1;
        while (ring < block_samples + interval_samples) ring *= 2;
        size_t const bins = static_cast<size_t>(block_samples / 2 + 1);
        channel_.resize(static_cast<size_t>(channels));
        for (Channel& c : channel_) {
            c.input.assign(static_cast<size_t>(ring), 0.0);
            c.output.assign(static_cast<size_t>(ring), 0.0);
            c.spectrum.assign(bins, {});
            c.previous.assign(bins, {});
            c.shifted.assign(bins, {});
            c.synthesis_phase.assign(bins, {1.0, 0.0});
            c.magnitude.assign(bins, 0.0);
            c.shifted_magnitude.assign(bins, 0.0);
            c.envelope.assign(bins, 0.0);
            c.peak_bin.assign(bins, 0);
            c.peak_freq.assign(bins, 0.0);
            c.peak_target.assign(bins, 0.0);
            c.peak_phasor.assign(bins, {});
        }
        packed_.assign(static_cast<size_t>((channels + 1) / 2),
                       std::vector<Complex>(static_cast<size_t>(block_samples)));
        window_.resize(static_cast<size_t>(block_samples));
        for (int m = 0; m < block_samples; ++m)
            window_[static_cast<size_t>(m)] = 0.5 - 0.5 * std::cos(kTwoPi * m / block_samples);
        ring_ = ring;
    } catch (std::exception const&) {
        channel_.clear();
        packed_.clear();
        return false;
    }
    channels_ = channels;
    block_ = block_samples;
    interval_ = interval_samples;
    bins_ = block_samples / 2 + 1;
    split_ = split_computation;
    reset();
    return true;
}

void SpectralStretch::reset() {
    for (Channel& c : channel_) {
        std::fill(c.input.begin(), c.input.end(), 0.0);
        std::fill(c.output.begin(), c.output.end(), 0.0);
        std::fill(c.previous.begin(), c.previous.end(), Complex{});
        std::fill(c.synthesis_phase.begin(), c.synthesis_phase.end(), Complex{1.0, 0.0});
        c.peak_count = 0;
        c.quiet = ring_;
        c.unread = 0;
        c.left_out = false;
        c.frame_quiet = false;
        c.spectrum_quiet = false;
        c.rests = false;
        c.rested = false;
    }
    position_ = 0;
    since_frame_ = 0;
    step_ = 0;
    frame_pending_ = false;
}

int SpectralStretch::inputLatency() const {
    return block_ / 2;
}

int SpectralStretch::outputLatency() const {
    return block_ - block_ / 2 + interval_;
}

void SpectralStretch::setTransposeSemitones(double semitones, double tonality_limit) {
    if (!std::isfinite(semitones)) return;
    // Eight octaves either way already land outside the spectrum; beyond that only overflow waits.
    factor_ = std::exp2(std::clamp(semitones, -96.0, 96.0) / 12.0);
    tonality_limit_ =
        std::isfinite(tonality_limit) && tonality_limit > 0.0 ? std::min(tonality_limit, 0.5) : 0.0;
}

void SpectralStretch::setFormantSemitones(double semitones, bool compensate_pitch) {
    if (!std::isfinite(semitones)) return;
    formant_factor_ = std::exp2(std::clamp(semitones, -96.0, 96.0) / 12.0);
    compensate_pitch_ = compensate_pitch;
}

void SpectralStretch::process(double const* const* inputs, double* const* outputs, int samples) {
    if (channels_ == 0) return;
    double x[kMaxChannels];
    for (int i = 0; i < samples; ++i) {
        for (int c = 0; c < channels_; ++c) x[c] = inputs[c][i];
        for (int c = 0; c < channels_; ++c) {
            Channel& ch = channel_[static_cast<size_t>(c)];
            // Only +0.0 counts as quiet: a -0.0 windows and transforms into zeros of other signs.
            std::uint64_t bits;
            std::memcpy(&bits, &x[c], sizeof bits);
            // A ring of +0.0 only needs no write of another; an output with no unread slot holds
            // +0.0 only.
            if (bits != 0 || ch.quiet < ring_ || !skip_silence)
                ch.input[static_cast<size_t>(position_)] = x[c];
            ch.quiet = bits == 0 ? std::min(ch.quiet + 1, ring_) : 0;
            if (ch.unread > 0 || !skip_silence) {
                outputs[c][i] = ch.output[static_cast<size_t>(position_)];
                ch.output[static_cast<size_t>(position_)] = 0.0;
                ch.unread = std::max(ch.unread - 1, 0);
            } else {
                outputs[c][i] = 0.0;
            }
        }
        advance();
    }
}

void SpectralStretch::advance() {
    int const mask = ring_ - 1;
    int const steps = channels_ + 3;
    position_ = (position_ + 1) & mask;
    ++since_frame_;
    if (frame_pending_) {
        // Step j is due once (j + 1) / steps of the interval has passed; the last at its end.
        while (step_ < steps &&
               (split_ ? since_frame_ * steps >= (step_ + 1) * interval_ : since_frame_ >= interval_))
            run_step(step_++);
    }
    if (since_frame_ >= interval_) {
        since_frame_ = 0;
        frame_input_ = (position_ - block_) & mask;
        // The frame's output is read from block + interval samples after its input.
        frame_output_ = (position_ + interval_) & mask;
        for (Channel& ch : channel_) ch.frame_quiet = ch.quiet >= block_;
        step_ = 0;
        frame_pending_ = true;
    }
}

bool SpectralStretch::rests() const {
    if (channels_ == 0 || !skip_silence || ring_ < block_) return false;
    // What step 1 of the next frame makes of the settings.
    double const formant = compensate_pitch_ ? formant_factor_ / factor_ : formant_factor_;
    bool const identity = factor_ == 1.0 && formant == 1.0;
    for (Channel const& ch : channel_) {
        bool const spectrum_known = !frame_pending_ || step_ == 0 || ch.spectrum_quiet;
        if (ch.quiet < ring_ || ch.unread != 0 || !ch.frame_quiet || !spectrum_known || !ch.rests ||
            !ch.rested || !ch.left_out || ch.rested_identity != identity || frame_.identity != identity)
            return false;
    }
    return true;
}

void SpectralStretch::rest(int samples) {
    // process() with +0.0 into rings of +0.0 and no unread output: no slot is written or read. Up to
    // the sample where the frame's next step falls due or the next frame starts, advance() moves
    // only the ring position and the frame clock, so those samples are taken at once.
    int const mask = ring_ - 1;
    int const steps = channels_ + 3;
    while (samples > 0) {
        int due = interval_;
        if (frame_pending_ && step_ < steps && split_)
            due = std::min(due, ((step_ + 1) * interval_ + steps - 1) / steps);
        int const idle = std::clamp(due - since_frame_ - 1, 0, samples - 1);
        position_ = (position_ + idle) & mask;
        since_frame_ += idle;
        advance();
        samples -= idle + 1;
    }
}

void SpectralStretch::run_step(int step) {
    if (step == 0) {
        pack_and_forward();
    } else if (step == 1) {
        double const factor = factor_;
        frame_.factor = factor;
        frame_.limit_bins = tonality_limit_ > 0.0 ? tonality_limit_ / std::sqrt(factor) * block_ : 0.0;
        frame_.formant = compensate_pitch_ ? formant_factor_ / factor : formant_factor_;
        frame_.identity = factor == 1.0 && frame_.formant == 1.0;
        for (Channel& c : channel_) {
            // A silent spectrum's magnitudes, peaks and shifted spectrum depend on nothing else
            // but whether the frame is the identity.
            c.rests = c.spectrum_quiet && c.rested && c.rested_identity == frame_.identity;
            if (!c.rests) analyse(c);
        }
    } else if (step < 2 + channels_) {
        Channel& c = channel_[static_cast<size_t>(step - 2)];
        if (!c.rests) {
            synthesise(c);
            if (!frame_.identity && frame_.formant != 1.0) move_envelope(c);
        }
        c.rested = c.spectrum_quiet;
        c.rested_identity = frame_.identity;
    } else {
        inverse_and_add();
    }
}

void SpectralStretch::pack_and_forward() {
    int const mask = ring_ - 1;
    int const half = block_ / 2;
    for (size_t p = 0; p < packed_.size(); ++p) {
        std::vector<Complex>& buffer = packed_[p];
        Channel const& a = channel_[2 * p];
        Channel const* b = 2 * p + 1 < channel_.size() ? &channel_[2 * p + 1] : nullptr;
        bool const quiet = skip_silence && a.frame_quiet && (b == nullptr || b->frame_quiet);
        // Only this function writes the spectra once they are built, so a pair already silent
        // still holds the silent spectra.
        bool const already = a.spectrum_quiet && (b == nullptr || b->spectrum_quiet);
        channel_[2 * p].spectrum_quiet = quiet;
        if (b != nullptr) channel_[2 * p + 1].spectrum_quiet = quiet;
        if (quiet) {
            if (already) continue;
            // What the transform and the split below give for +0 everywhere, signs included: the
            // next frame's peak phases are measured against these.
            std::fill(channel_[2 * p].spectrum.begin(), channel_[2 * p].spectrum.end(), Complex{0.0, 0.0});
            if (b != nullptr)
                std::fill(channel_[2 * p + 1].spectrum.begin(), channel_[2 * p + 1].spectrum.end(),
                          Complex{0.0, -0.0});
            continue;
        }
        // The window's centre goes to index 0, so a steady sine has one phase across its main lobe.
        int const* order = fft_.order();
        for (int m = 0; m < block_; ++m) {
            size_t in = static_cast<size_t>((frame_input_ + m) & mask);
            double w = window_[static_cast<size_t>(m)];
            int to = m + half < block_ ? m + half : m + half - block_;
            buffer[static_cast<size_t>(order[to])] = {a.input[in] * w, b != nullptr ? b->input[in] * w : 0.0};
        }
        fft_.forward_ordered(buffer.data());
        Channel& ca = channel_[2 * p];
        Channel* cb = b != nullptr ? &channel_[2 * p + 1] : nullptr;
        for (int k = 0; k < bins_; ++k) {
            Complex z = buffer[static_cast<size_t>(k)];
            Complex mirror = std::conj(buffer[static_cast<size_t>(k == 0 ? 0 : block_ - k)]);
            Complex sum = z + mirror;
            Complex diff = z - mirror;
            ca.spectrum[static_cast<size_t>(k)] = 0.5 * sum;
            if (cb != nullptr) cb->spectrum[static_cast<size_t>(k)] = {0.5 * diff.imag(), -0.5 * diff.real()};
        }
    }
}

void SpectralStretch::analyse(Channel& c) {
    int const n = bins_ - 1;
    c.peak_count = 0;
    // The identity reads no magnitudes but its own, which synthesise() takes as it goes.
    if (!frame_.identity) {
        double loudest = 0.0;
        for (int k = 0; k <= n; ++k) {
            double m = magnitude(c.spectrum[static_cast<size_t>(k)]);
            c.magnitude[static_cast<size_t>(k)] = m;
            loudest = std::max(loudest, m);
        }
        double const floor = loudest * kPeakFloor;
        double const expected_per_bin = kTwoPi * interval_ / block_;
        double const bins_per_radian = block_ / (kTwoPi * interval_);
        for (int k = 1; k < n; ++k) {
            double m = c.magnitude[static_cast<size_t>(k)];
            if (m <= floor || m <= c.magnitude[static_cast<size_t>(k - 1)] ||
                m < c.magnitude[static_cast<size_t>(k + 1)])
                continue;
            Complex turn = mul_conj(c.spectrum[static_cast<size_t>(k)], c.previous[static_cast<size_t>(k)]);
            double deviation = wrap_phase(std::atan2(turn.imag(), turn.real()) - expected_per_bin * k);
            auto j = static_cast<size_t>(c.peak_count++);
            c.peak_bin[j] = k;
            c.peak_freq[j] = k + deviation * bins_per_radian;
        }
    }
    std::copy(c.spectrum.begin(), c.spectrum.end(), c.previous.begin());
}

double SpectralStretch::map_bin(double bin) const {
    if (frame_.limit_bins > 0.0 && bin >= frame_.limit_bins)
        return bin + (frame_.factor - 1.0) * frame_.limit_bins;
    return bin * frame_.factor;
}

double SpectralStretch::unmap_bin(double bin) const {
    if (frame_.limit_bins > 0.0 && bin >= frame_.factor * frame_.limit_bins)
        return bin - (frame_.factor - 1.0) * frame_.limit_bins;
    return bin / frame_.factor;
}

void SpectralStretch::synthesise(Channel& c) {
    int const n = bins_ - 1;
    if (frame_.identity) {
        // unit() of each bin. The shifted spectrum is the spectrum itself, which inverse_and_add()
        // reads in its place, and the shifted magnitudes are left as they are: only frames that are
        // not the identity read them, after their own synthesis wrote them.
        // Two bins at a time, with the operations of magnitude() and of the two divisions.
        double const* bins = reinterpret_cast<double const*>(c.spectrum.data());
        double* phases = reinterpret_cast<double*>(c.synthesis_phase.data());
        auto const unit_where_sounding = [&](int k, __m128d x, double m) {
            if (m > 0.0) _mm_storeu_pd(phases + 2 * k, _mm_div_pd(x, _mm_set1_pd(m)));
        };
        int k = 0;
        for (; k + 1 <= n; k += 2) {
            __m128d const low = _mm_loadu_pd(bins + 2 * k), high = _mm_loadu_pd(bins + 2 * k + 2);
            __m128d const re = _mm_unpacklo_pd(low, high), im = _mm_unpackhi_pd(low, high);
            __m128d const m = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im)));
            unit_where_sounding(k, low, _mm_cvtsd_f64(m));
            unit_where_sounding(k + 1, high, _mm_cvtsd_f64(_mm_unpackhi_pd(m, m)));
        }
        for (; k <= n; ++k) {
            __m128d const x = _mm_loadu_pd(bins + 2 * k);
            unit_where_sounding(k, x, magnitude(c.spectrum[static_cast<size_t>(k)]));
        }
        return;
    }
    // Each peak continues the phase its landing bin had in the last output frame, advanced by its
    // new frequency over one interval.
    double const advance_per_bin = kTwoPi * interval_ / block_;
    for (int j = 0; j < c.peak_count; ++j) {
        double target = map_bin(c.peak_freq[static_cast<size_t>(j)]);
        c.peak_target[static_cast<size_t>(j)] = target;
        double landing = std::clamp(std::round(target), 0.0, static_cast<double>(n));
        double angle = wrap_phase(advance_per_bin * target);
        Complex turn{std::cos(angle), std::sin(angle)};
        c.peak_phasor[static_cast<size_t>(j)] =
            unit(mul(c.synthesis_phase[static_cast<size_t>(landing)], turn));
    }

    c.shifted[0] = {};
    c.shifted[static_cast<size_t>(n)] = {};
    c.shifted_magnitude[0] = 0.0;
    c.shifted_magnitude[static_cast<size_t>(n)] = 0.0;
    int j = 0;
    for (int k = 1; k < n; ++k) {
        double source;
        Complex phasor;
        Complex reference{1.0, 0.0};
        if (c.peak_count > 0) {
            auto const* target = c.peak_target.data();
            while (j + 1 < c.peak_count && std::abs(target[j + 1] - k) < std::abs(target[j] - k)) ++j;
            int const bin = c.peak_bin[static_cast<size_t>(j)];
            // Inside its peak's region the spectrum is moved, not stretched, so a partial keeps the
            // shape of its main lobe; elsewhere the bin reads from where the frequency map sends it.
            source = k - (target[j] - c.peak_freq[static_cast<size_t>(j)]);
            double lo = j > 0 ? 0.5 * (c.peak_bin[static_cast<size_t>(j - 1)] + bin) : 0.0;
            double hi = j + 1 < c.peak_count ? 0.5 * (bin + c.peak_bin[static_cast<size_t>(j + 1)]) : n;
            if (source < lo || source > hi) source = unmap_bin(k);
            phasor = c.peak_phasor[static_cast<size_t>(j)];
            reference = c.spectrum[static_cast<size_t>(bin)] / c.magnitude[static_cast<size_t>(bin)];
        } else {
            source = unmap_bin(k);
            phasor = {1.0, 0.0};
        }
        if (!(source >= 0.0 && source <= n)) {
            c.shifted[static_cast<size_t>(k)] = {};
            c.shifted_magnitude[static_cast<size_t>(k)] = 0.0;
            c.synthesis_phase[static_cast<size_t>(k)] = phasor;
            continue;
        }
        double m = interpolate(c.magnitude, source);
        auto nearest = static_cast<size_t>(source + 0.5);
        // The source bin's phase relative to its peak: the identity phase lock.
        Complex relation = mul_conj(unit(c.spectrum[nearest]), reference);
        Complex phase = mul(phasor, relation);
        c.shifted[static_cast<size_t>(k)] = m * phase;
        c.shifted_magnitude[static_cast<size_t>(k)] = m;
        c.synthesis_phase[static_cast<size_t>(k)] = phase;
    }
}

void SpectralStretch::move_envelope(Channel& c) {
    int const count = bins_;
    std::vector<double> const& level = c.shifted_magnitude;
    // The envelope runs through the partials: peaks that top their neighbourhood (wider than a main
    // lobe) and stand within 26 dB of the loudest bin near them (so sidelobes between harmonics do not
    // count), joined by straight lines. Averaging instead would flatten a formant into its neighbours.
    int const lobe = std::max(1, block_ / 1024);
    int const reach = std::max(4, block_ / 128);
    int previous_bin = -1;
    double previous_level = 0.0;
    for (int k = 1; k < count - 1; ++k) {
        double const m = level[static_cast<size_t>(k)];
        if (m <= 0.0) continue;
        bool top = true;
        for (int d = 1; d <= lobe && top; ++d) {
            if (k - d >= 0 && level[static_cast<size_t>(k - d)] > m) top = false;
            if (k + d < count && level[static_cast<size_t>(k + d)] > m) top = false;
        }
        if (!top) continue;
        double nearby = m;
        for (int d = std::max(0, k - reach); d <= std::min(count - 1, k + reach); ++d)
            nearby = std::max(nearby, level[static_cast<size_t>(d)]);
        if (m < 0.05 * nearby) continue;
        if (previous_bin < 0) {
            std::fill(c.envelope.begin(), c.envelope.begin() + k, m);
        } else {
            for (int b = previous_bin; b < k; ++b)
                c.envelope[static_cast<size_t>(b)] =
                    previous_level + (m - previous_level) * (b - previous_bin) / (k - previous_bin);
        }
        previous_bin = k;
        previous_level = m;
    }
    if (previous_bin < 0) return; // nothing to shape
    std::fill(c.envelope.begin() + previous_bin, c.envelope.end(), previous_level);

    std::vector<double> const& envelope = c.envelope;
    double loudest = 0.0;
    for (double e : envelope) loudest = std::max(loudest, e);
    double const floor = std::max(loudest * 1e-9, 1e-300);
    for (int k = 1; k < count - 1; ++k) {
        double from = k / frame_.formant;
        double wanted = from <= count - 1 ? interpolate(envelope, from) : 0.0;
        double gain = std::min(wanted / std::max(envelope[static_cast<size_t>(k)], floor), kMaxFormantGain);
        c.shifted[static_cast<size_t>(k)] *= gain;
    }
}

void SpectralStretch::inverse_and_add() {
    int const mask = ring_ - 1;
    int const half = block_ / 2;
    int const n = bins_ - 1;
    // Hann squared summed over block / interval overlaps is 3/8 of the overlap count.
    double const scale = 1.0 / (block_ * 0.375 * (block_ / interval_));
    // An identity frame's shifted spectrum is its spectrum (synthesise()); a spectrum that rests
    // is the silent one, as the copy a synthesis made of it would be.
    auto const shifted = [this](Channel const& c) -> std::vector<Complex> const& {
        return frame_.identity ? c.spectrum : c.shifted;
    };
    auto const silent_spectrum = [&](Channel const& c) {
        for (Complex const& y : shifted(c))
            if (y.real() != 0.0 || y.imag() != 0.0) return false;
        return true;
    };
    for (size_t p = 0; p < packed_.size(); ++p) {
        std::vector<Complex>& buffer = packed_[p];
        Channel& a = channel_[2 * p];
        Channel* b = 2 * p + 1 < channel_.size() ? &channel_[2 * p + 1] : nullptr;
        // A pair with nothing to add is left out: the output sums start at +0 and so never are -0,
        // and adding a zero of either sign changes no bit. Spectra that rested since the pair was
        // last left out are zero still.
        bool const unchanged = a.rests && a.left_out && (b == nullptr || (b->rests && b->left_out));
        bool const left_out =
            skip_silence && (unchanged || (silent_spectrum(a) && (b == nullptr || silent_spectrum(*b))));
        a.left_out = left_out;
        if (b != nullptr) b->left_out = left_out;
        if (left_out) continue;
        a.unread = ring_;
        if (b != nullptr) b->unread = ring_;
        int const* order = fft_.order();
        Complex const* from_a = shifted(a).data();
        Complex const* from_b = b != nullptr ? shifted(*b).data() : nullptr;
        for (int k = 0; k <= n; ++k) {
            Complex ya = from_a[k];
            Complex yb = from_b != nullptr ? from_b[k] : Complex{};
            buffer[static_cast<size_t>(order[k])] = {ya.real() - yb.imag(), ya.imag() + yb.real()};
            if (k > 0 && k < n)
                buffer[static_cast<size_t>(order[block_ - k])] = {ya.real() + yb.imag(),
                                                                  yb.real() - ya.imag()};
        }
        fft_.inverse_ordered(buffer.data());
        for (int m = 0; m < block_; ++m) {
            int from = m + half < block_ ? m + half : m + half - block_;
            Complex y = buffer[static_cast<size_t>(from)];
            double w = window_[static_cast<size_t>(m)] * scale;
            size_t out = static_cast<size_t>((frame_output_ + m) & mask);
            a.output[out] += y.real() * w;
            if (b != nullptr) b->output[out] += y.imag() * w;
        }
    }
}

} // namespace velmorant::dsp
