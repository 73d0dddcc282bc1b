/*
 * Checks the sample player, the bake player and the stereo resampler against signals whose right
 * output can be computed directly. Small builders make ramps, sines and a bake, and render drives
 * a playing head one frame at a time, collecting what it produces. Where exact values are not
 * practical, the tests measure frequency or level over the middle half of the result, away from
 * fades and filter edges.
 */
#include "dsp/sample_player.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace velmorant::dsp {
namespace {

constexpr double kRate = 48000.0;

// Samples are interleaved and the second channel is the first negated, so swapped or mixed
// channels would show. The values climb from 0 to 0.99 and restart every 100 frames.
SampleWav ramp_wav(int frames, int channels = 1) {
    SampleWav wav;
    wav.sample_rate = 48000;
    wav.channels = static_cast<std::uint16_t>(channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            wav.samples.push_back(static_cast<float>((i % 100) / 100.0 * (c ? -1 : 1)));
    return wav;
}

SampleWav sine_wav(double freq, int frames, std::uint32_t rate = 48000) {
    SampleWav wav;
    wav.sample_rate = rate;
    wav.channels = 1;
    for (int i = 0; i < frames; ++i)
        wav.samples.push_back(static_cast<float>(std::sin(2 * std::numbers::pi * freq * i / rate)));
    return wav;
}

SamplePlayer::Head start(const SampleWav& wav, double gain = 1.0) {
    SamplePlayer::Head head;
    head.sample = &wav;
    head.gain = gain;
    return head;
}

// The head is advanced in place, so a second call continues where the first stopped. l and r start
// from zero for each frame.
std::vector<double> render(SamplePlayer::Head& head, int count, double ratio = 1.0, double length = 1.0,
                           std::vector<double>* right = nullptr) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        double l = 0, r = 0;
        SamplePlayer::render_head(head, ratio, kRate, l, r, length);
        out.push_back(l);
        if (right) right->push_back(r);
    }
    return out;
}

// Frequency from upward zero crossings over the middle of a signal.
double measured_frequency(const std::vector<double>& x, double rate) {
    int first = -1, last = -1, crossings = 0;
    for (std::size_t i = x.size() / 4; i + 1 < x.size() * 3 / 4; ++i) {
        if (x[i] <= 0 && x[i + 1] > 0) {
            const int at = static_cast<int>(i);
            // The first crossing only marks the start, so crossings counts whole periods between
            // first and last. With fewer than two crossings the result is 0, which also avoids
            // dividing by zero.
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

TEST(SamplePlayer, StepOneReadsFramesExactlyAfterTheFadeIn) {
    const SampleWav wav = ramp_wav(4800, 2);
    auto head = start(wav, 0.5);
    std::vector<double> right;
    const auto left = render(head, 2000, 1.0, 1.0, &right);
    // 0.0005 s at 48 kHz is 24 frames.
    const int fade_in = static_cast<int>(0.0005 * kRate);
    EXPECT_NEAR(left[0], 0.5 * static_cast<double>(wav.samples[0]) / fade_in, 1e-12);
    for (int i = fade_in; i < 2000; ++i) {
        // Equality can be exact: a step of one frame needs no interpolation, and a gain of 0.5
        // only halves the value. The 2000 frames also end well before the closing fade of the
        // 4800-frame sample.
        EXPECT_EQ(left[static_cast<std::size_t>(i)],
                  0.5 * static_cast<double>(wav.samples[static_cast<std::size_t>(i) * 2]))
            << i;
        EXPECT_EQ(right[static_cast<std::size_t>(i)],
                  0.5 * static_cast<double>(wav.samples[static_cast<std::size_t>(i) * 2 + 1]))
            << i;
    }
}

TEST(SamplePlayer, LengthSetsTheEndWithATwoMillisecondFade) {
    const SampleWav wav = sine_wav(1000, 9600);
    struct Case {
        double length;
        int sounding;
    };
    for (const Case c : {Case{0.0, 0}, Case{0.5, 4800}, Case{1.0, 9600}}) {
        auto head = start(wav);
        const auto out = render(head, 12000, 1.0, c.length);
        int last = -1;
        for (int i = 0; i < 12000; ++i)
            if (out[static_cast<std::size_t>(i)] != 0.0) last = i;
        // The last non-zero frame may be the final one or the one before it. For length 0 this
        // demands last == -1, meaning that nothing sounded at all.
        EXPECT_EQ(last + 1 >= c.sounding - 1 && last < c.sounding, true) << c.length << " last=" << last;
        EXPECT_FALSE(head.playing());
        // Starts 200 frames before the end, ahead of the 96-frame fade, so both the untouched part
        // and the ramp are covered. At length 0.5, k = 4775 has 25 frames left and a fade of
        // 25/96. The zero-length case skips the loop.
        for (int k = c.sounding - 200; c.sounding > 0 && k < c.sounding; k += 7) {
            // The last 2 ms ramp down linearly to the end point.
            const double fade = std::min(1.0, (c.sounding - k) / (0.002 * kRate));
            EXPECT_NEAR(out[static_cast<std::size_t>(k)],
                        static_cast<double>(wav.samples[static_cast<std::size_t>(k)]) * fade, 1e-9)
                << c.length << " at " << k;
        }
    }
}

TEST(SamplePlayer, PitchRatioAndSampleRateSetTheFrequency) {
    struct Case {
        double ratio;
        std::uint32_t sample_rate;
        double expected_hz;
    };
    // The 24 kHz case must advance half a source frame per output frame to stay at 440 Hz. Even
    // ratio 2 reads only 19200 of the 48000 frames, so the end fade is never reached.
    for (const Case c :
         {Case{1.0, 48000, 440}, Case{2.0, 48000, 880}, Case{0.5, 48000, 220}, Case{1.0, 24000, 440}}) {
        const SampleWav wav = sine_wav(440, 48000, c.sample_rate);
        auto head = start(wav);
        const auto out = render(head, 9600, c.ratio);
        EXPECT_NEAR(measured_frequency(out, kRate), c.expected_hz, c.expected_hz * 0.002) << c.ratio;
    }
}

TEST(SamplePlayer, ReleaseFadesOverThreeMilliseconds) {
    const SampleWav wav = sine_wav(100, 48000);
    auto head = start(wav);
    render(head, 1000);
    head.release = 1.0;
    const auto out = render(head, 400);
    EXPECT_FALSE(head.playing());
    int sounding = 0;
    for (double v : out) sounding += v != 0.0;
    // 3 ms is 144 frames, counted as non-zero outputs. The 100 Hz sine is zero at frames 960 and
    // 1200 but not between 1000 and 1143, so no zero crossing lowers the count.
    EXPECT_NEAR(sounding, 0.003 * kRate, 1.0);
}

TEST(SamplePlayer, EmptySampleClearsTheHeadAtOnce) {
    SampleWav empty;
    empty.sample_rate = 48000;
    empty.channels = 1;
    auto head = start(empty);
    double l = 0, r = 0;
    SamplePlayer::render_head(head, 1.0, kRate, l, r, 1.0);
    EXPECT_FALSE(head.playing());
    EXPECT_EQ(l, 0.0);
}

// A held tone whose period does not divide the beat, so a plain jump back one beat would click.
double held_tone(int i) {
    // One beat of 24000 frames holds 48.65 periods, so the phase differs from beat to beat. The
    // slow drift adds 0.024 per beat, which tells the beats apart even where the sine values
    // agree.
    return 0.5 * std::sin(2 * std::numbers::pi * 97.3 * i / kRate) + 1e-6 * i;
}

// Holds four beats plus four spare frames, interleaved with the right channel negated. Only the
// root slot is filled, which leaves the other slots for the silence test.
std::shared_ptr<BakeAudio> bake_with_ramp(double beat_frames) {
    auto bake = std::make_shared<BakeAudio>();
    bake->rate = kRate;
    bake->beat_frames = beat_frames;
    const int frames = static_cast<int>(std::ceil(4 * beat_frames)) + 4;
    auto buffer = std::make_shared<std::vector<float>>();
    for (int i = 0; i < frames; ++i) {
        buffer->push_back(static_cast<float>(held_tone(i)));
        buffer->push_back(static_cast<float>(-held_tone(i)));
    }
    bake->keys[kBakeRootSlot] = buffer;
    return bake;
}

TEST(BakePlayer, RepeatsTheFourthBeatWithoutAStep) {
    const double beat = 24000;
    const auto bake = bake_with_ramp(beat);
    BakePlayer::Head head{kBakeRootSlot, 0.0};
    double previous = 0;
    double largest_step = 0;
    // Seven beats from a four-beat bake cross the loop seam several times. The position is set by
    // hand for each frame, and beat 5.5 must read as 3.5, two beats back.
    for (int i = 0; i < static_cast<int>(7 * beat); ++i) {
        double l = 0, r = 0;
        head.position = i;
        BakePlayer::add(bake.get(), kRate, head, 1.0, l, r);
        EXPECT_EQ(r, -l);
        if (i > 0) largest_step = std::max(largest_step, std::abs(l - previous));
        previous = l;
        if (i == static_cast<int>(5.5 * beat)) {
            EXPECT_NEAR(l, held_tone(static_cast<int>(3.5 * beat)), 1e-6) << "beat 4 repeats";
        }
    }
    // The tone moves at most 0.0064 per sample; a hard jump back one beat here would step by about 0.9.
    EXPECT_LT(largest_step, 0.03) << "the loop seam is crossfaded";
}

TEST(BakePlayer, SilentForAnotherRateOrAnEmptySlot) {
    const auto bake = bake_with_ramp(1000);
    struct Case {
        double rate;
        int slot;
    };
    // Position 100 lies well inside the first 1000-frame beat, so silence can only come from the
    // rate or the slot.
    for (const Case c : {Case{44100, kBakeRootSlot}, Case{kRate, 3}, Case{kRate, -1}, Case{kRate, 25}}) {
        double l = 0, r = 0;
        BakePlayer::add(bake.get(), c.rate, {c.slot, 100.0}, 1.0, l, r);
        EXPECT_EQ(l, 0.0) << c.rate << " " << c.slot;
    }
    double l = 0, r = 0;
    BakePlayer::add(nullptr, kRate, {kBakeRootSlot, 0}, 1.0, l, r);
    EXPECT_EQ(l, 0.0);
}

std::vector<float> stereo_sine(double cycles_per_frame, int frames, double dc = 0.0) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(dc + std::sin(2 * std::numbers::pi * cycles_per_frame * i));
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

// Uses the left channel only; a full-scale sine gives sqrt(0.5), about 0.707.
double rms_middle(const std::vector<float>& stereo) {
    double sum = 0;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t i = frames / 4; i < frames * 3 / 4; ++i)
        sum += static_cast<double>(stereo[i * 2]) * static_cast<double>(stereo[i * 2]);
    return std::sqrt(sum / static_cast<double>(frames / 2));
}

TEST(ResampleStereo, RatioOneCopiesAndPadsWithSilence) {
    // Three stereo frames. The last argument counts frames, not floats, so asking for four adds
    // one silent pair.
    const std::vector<float> input = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(resample_stereo(input, 1.0, 2), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(resample_stereo(input, 1.0, 4), (std::vector<float>{1, 2, 3, 4, 5, 6, 0, 0}));
}

TEST(ResampleStereo, MultipliesFrequencyKeepsDcAndLowPasses) {
    // At ratio 2 the 20000 input frames would fill 10000, so asking for 9000 keeps padding out of
    // the measurement. A rate of 1.0 below gives the frequency in cycles per frame.
    const auto sine = resample_stereo(stereo_sine(0.01, 20000), 2.0, 9000);
    std::vector<double> left;
    for (std::size_t i = 0; i < sine.size(); i += 2) left.push_back(sine[i]);
    EXPECT_NEAR(measured_frequency(left, 1.0), 0.02, 0.02 * 0.001);

    // A constant must keep its level, so the low-pass filter needs unity gain at zero frequency.
    const auto dc = resample_stereo(std::vector<float>(2 * 4000, 0.5f), 1.5, 2000);
    EXPECT_NEAR(dc[2 * 1000], 0.5, 0.005);
    EXPECT_NEAR(dc[2 * 1000 + 1], 0.5, 0.005);

    // Ratio 2: content below 0.485 of the input Nyquist passes, content above it is removed.
    EXPECT_NEAR(rms_middle(resample_stereo(stereo_sine(0.2, 20000), 2.0, 9000)), std::sqrt(0.5), 0.02);
    // The limit is 0.485 * 0.5 = 0.2425 cycles per frame, between the 0.2 and 0.3 tested.
    // Unfiltered, 0.3 would double to 0.6 and fold back to 0.4 as an audible alias.
    EXPECT_LT(rms_middle(resample_stereo(stereo_sine(0.3, 20000), 2.0, 9000)), 0.01);
    // Ratio 0.5 (slowing down) passes content up to 0.97 of Nyquist.
    EXPECT_NEAR(rms_middle(resample_stereo(stereo_sine(0.4, 10000), 0.5, 18000)), std::sqrt(0.5), 0.03);
}

} // namespace
} // namespace velmorant::dsp
