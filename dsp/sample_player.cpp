/*
 * Plays one-shot samples and looping pre-rendered key buffers one output sample at a time, and
 * resamples whole stereo buffers. Both players add into the caller's left and right rather than
 * overwrite them, so several heads can sum into one mix. render_head advances its head and clears
 * it at the end of the sample or release, while BakePlayer::add takes the head as const and leaves
 * the caller to move it. resample_stereo shares no state with either and allocates its table and
 * output on each call.
 */
#include "dsp/sample_player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmorant::dsp {
namespace {

// Frame n of one channel; frames outside the sample read as silence.
inline double frame_value(const SampleWav& wav, long n, long frames, int channel) {
    if (n < 0 || n >= frames) return 0.0;
    return wav.samples[static_cast<std::size_t>(n) * wav.channels + static_cast<std::size_t>(channel)];
}

// Cubic through x0 at t = 0 and x1 at t = 1, with xm1 and x2 shaping only the slopes.
inline double catmull_rom(double xm1, double x0, double x1, double x2, double t) {
    return x0 +
           0.5 * t *
               ((x1 - xm1) + t * ((2.0 * xm1 - 5.0 * x0 + 4.0 * x1 - x2) + t * (3.0 * (x0 - x1) + x2 - xm1)));
}

// Linear interpolation in one stereo key buffer; a position below 0 reads frame 0.
inline void bake_value(const std::vector<float>& buffer, double position, double& left, double& right) {
    const long frames = static_cast<long>(buffer.size() / 2);
    if (position < 0.0) position = 0.0;
    const long n = static_cast<long>(position);
    const double t = position - static_cast<double>(n);
    // Frames past the end read as 0, so the last frame interpolates toward silence.
    auto at = [&](long i, int ch) {
        return i < frames ? static_cast<double>(
                                buffer[static_cast<std::size_t>(i) * 2 + static_cast<std::size_t>(ch)])
                          : 0.0;
    };
    left = at(n, 0) + (at(n + 1, 0) - at(n, 0)) * t;
    right = at(n, 1) + (at(n + 1, 1) - at(n, 1)) * t;
}

constexpr int kKernelZeroCrossings = 32;
constexpr int kKernelSteps = 512; // table entries per zero crossing
// The kernel is symmetric, so one side is stored; the extra entry lets interpolation read i + 1 in
// the last interval.
constexpr int kKernelSize = kKernelZeroCrossings * kKernelSteps + 1;

} // namespace

void SamplePlayer::render_head(Head& head, double pitch_ratio, double rate, double& left, double& right,
                               double length) {
    if (!head.sample) return;
    const SampleWav& wav = *head.sample;
    const long frames = static_cast<long>(wav.frames());
    const double end = static_cast<double>(frames) * std::clamp(length, 0.0, 1.0);
    // Source frames per output sample: a 44100 Hz sample at 48000 Hz and pitch ratio 1 steps
    // 0.91875. The lower bound keeps the head moving and the division by step below finite.
    const double step = std::clamp(pitch_ratio * wav.sample_rate / rate, 0.0001, 256.0);
    if (head.position >= end) {
        head.clear();
        return;
    }

    double g = head.gain;
    const double fade_in = 0.0005 * rate;
    if (fade_in > 1.0) g *= std::min(1.0, (head.age + 1.0) / fade_in);
    // Output samples left, not source frames, so the 2 ms end fade lasts equally long at any
    // pitch.
    const double remaining = (end - head.position) / step;
    const double fade_out = 0.002 * rate;
    g *= std::min(1.0, fade_out > 1.0 ? remaining / fade_out : remaining);
    // Negative release means not releasing. The flag is taken before the decrement because the
    // last step can take release below zero, which the next call would read as a head still held
    // at full gain.
    const bool releasing = head.release >= 0.0;
    if (releasing) {
        g *= head.release;
        const double release_samples = 0.003 * rate;
        head.release -= release_samples > 1.0 ? 1.0 / release_samples : 1.0;
    }

    const long n = static_cast<long>(std::floor(head.position));
    const double t = head.position - static_cast<double>(n);
    // Anything but two channels plays channel 0 on both sides.
    const int right_channel = wav.channels == 2 ? 1 : 0;
    double yl, yr;
    if (t == 0.0) {
        yl = frame_value(wav, n, frames, 0);
        yr = frame_value(wav, n, frames, right_channel);
    } else {
        yl = catmull_rom(frame_value(wav, n - 1, frames, 0), frame_value(wav, n, frames, 0),
                         frame_value(wav, n + 1, frames, 0), frame_value(wav, n + 2, frames, 0), t);
        yr = catmull_rom(frame_value(wav, n - 1, frames, right_channel),
                         frame_value(wav, n, frames, right_channel),
                         frame_value(wav, n + 1, frames, right_channel),
                         frame_value(wav, n + 2, frames, right_channel), t);
    }
    left += yl * g;
    right += yr * g;
    head.position += step;
    head.age += 1.0;
    if (head.position >= end || (releasing && head.release <= 0.0)) head.clear();
}

void BakePlayer::add(const BakeAudio* audio, double rate, const Head& head, double gain, double& left,
                     double& right) {
    // Head positions count frames at the baked rate, so a buffer made for another rate stays
    // silent instead of playing off pitch.
    if (!audio || rate != audio->rate || head.slot < 0 || head.slot >= kBakeSlots ||
        audio->beat_frames <= 0.0)
        return;
    const auto& buffer = audio->keys[static_cast<std::size_t>(head.slot)];
    if (!buffer || buffer->empty()) return;

    const double beat = audio->beat_frames;
    const double end = audio->beats * beat;
    double p = head.position;
    // Past the end the last beat repeats: with 4 beats of 24000 frames, position 100000 becomes
    // 4000 + 72000 = 76000.
    if (p >= end) p = std::fmod(p - (end - beat), beat) + (end - beat);
    // Blend toward the same point one beat earlier just before the seam, so the repeat is seamless.
    const double width = std::min(0.25 * beat, 0.003 * rate);
    // Rises from 0 to 1 over the last 3 ms, or a quarter beat if shorter. At the seam the sound
    // has become that of end - beat, exactly where the wrap lands.
    const double c = width > 0.0 ? std::clamp((p - (end - width)) / width, 0.0, 1.0) : 0.0;

    double l, r;
    bake_value(*buffer, p, l, r);
    if (c > 0.0) {
        const double earlier = p - beat > 0.0 ? p - beat : 0.0;
        double el, er;
        bake_value(*buffer, earlier, el, er);
        l += (el - l) * c;
        r += (er - r) * c;
    }
    left += l * gain;
    right += r * gain;
}

std::vector<float> resample_stereo(const std::vector<float>& input, double ratio, std::size_t frames) {
    std::vector<float> output(frames * 2, 0.0f);
    // Equal rates copy bit for bit, unfiltered, cut or zero-padded to the requested length.
    if (ratio == 1.0) {
        std::copy_n(input.begin(), std::min(input.size(), output.size()), output.begin());
        return output;
    }

    std::vector<double> kernel(kKernelSize);
    for (int i = 0; i < kKernelSize; ++i) {
        const double d = static_cast<double>(i) / kKernelSteps;
        const double sinc = i == 0 ? 1.0 : std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
        // Runs from 0 at the centre to pi at the edge, half of a Blackman-Harris window, hence all
        // plus signs: 1 at the centre, 0.00006 at the edge.
        const double a = std::numbers::pi * i / (kKernelSize - 1);
        const double window =
            0.35875 + 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) + 0.01168 * std::cos(3 * a);
        kernel[static_cast<std::size_t>(i)] = sinc * window;
    }

    // Ratio is input frames per output frame. Above 1 the passband narrows to prevent aliasing and
    // the kernel widens to match: ratio 2 gives cutoff 0.485 and about 66 input frames each side.
    const double cutoff = ratio > 1.0 ? 0.97 / ratio : 0.97;
    const double half_width = kKernelZeroCrossings / cutoff;
    const long in_frames = static_cast<long>(input.size() / 2);
    for (std::size_t j = 0; j < frames; ++j) {
        const double centre = static_cast<double>(j) * ratio;
        const long first = std::max(0L, static_cast<long>(std::ceil(centre - half_width)));
        const long last = std::min(in_frames - 1, static_cast<long>(std::floor(centre + half_width)));
        double sum_l = 0.0, sum_r = 0.0;
        for (long k = first; k <= last; ++k) {
            const double x = std::abs(centre - static_cast<double>(k)) * cutoff * kKernelSteps;
            const auto i = static_cast<std::size_t>(x);
            // Rounding at the kernel's edge could otherwise make i + 1 read past the table.
            if (i >= kKernelSize - 1) continue;
            const double frac = x - static_cast<double>(i);
            const double w = kernel[i] + (kernel[i + 1] - kernel[i]) * frac;
            sum_l += w * static_cast<double>(input[static_cast<std::size_t>(k) * 2]);
            sum_r += w * static_cast<double>(input[static_cast<std::size_t>(k) * 2 + 1]);
        }
        // The weights add up to about 1 / cutoff, so this restores unity gain.
        output[j * 2] = static_cast<float>(sum_l * cutoff);
        output[j * 2 + 1] = static_cast<float>(sum_r * cutoff);
    }
    return output;
}

} // namespace velmorant::dsp
