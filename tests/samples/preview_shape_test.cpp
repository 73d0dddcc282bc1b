// The 160-byte waveform outline: slicing, the mono mix, and the loudness and roughness scaling.
#include <gtest/gtest.h>

#include <vector>

#include "samples/preview_shape.h"

namespace velmorant::ui {
namespace {

dsp::SampleWav mono(std::vector<float> samples) {
    dsp::SampleWav wav;
    wav.sample_rate = 44100;
    wav.channels = 1;
    wav.samples = std::move(samples);
    return wav;
}

std::vector<std::uint8_t> filled(std::uint8_t value) {
    return std::vector<std::uint8_t>(160, value);
}

TEST(PreviewShape, SlicesAndScalesTheClip) {
    std::vector<float> half_then_quarter(1600, 0.5f);
    std::fill(half_then_quarter.begin() + 800, half_then_quarter.end(), 0.25f);
    // F = 320, pairs of equal values: a bin that straddled two pairs, or a difference taken across
    // bins, would show motion.
    std::vector<float> pairs(320);
    for (std::size_t j = 0; j < pairs.size(); ++j) pairs[j] = (j / 2) % 2 ? -0.5f : 0.5f;
    // F = 161: only the last bin holds two frames, and they move.
    std::vector<float> last_moves(161, 0.5f);
    last_moves[160] = -0.5f;
    std::vector<std::uint8_t> last_loud = filled(77);
    last_loud[159] = 255;
    std::vector<std::uint8_t> one_frame = filled(0);
    one_frame[159] = 77;
    std::vector<std::uint8_t> half_then_quarter_shape = filled(77);
    std::fill(half_then_quarter_shape.begin() + 80, half_then_quarter_shape.end(), 38); // 0.3 x 0.5 x 255

    dsp::SampleWav negated;
    negated.sample_rate = 48000;
    negated.channels = 2;
    for (int j = 0; j < 1600; ++j) {
        float const v = j % 3 ? 0.7f : -0.2f;
        negated.samples.push_back(v);
        negated.samples.push_back(-v);
    }

    struct Case {
        char const* name;
        dsp::SampleWav clip;
        std::vector<std::uint8_t> shape;
    };
    Case const cases[] = {
        {"digital silence", mono(std::vector<float>(1600, 0.0f)), filled(0)},
        {"one frame of 0.5 lands in the last bin", mono({0.5f}), one_frame},
        {"steady 0.5: loud without motion gives 76.5 rounded up", mono(std::vector<float>(1600, 0.5f)),
         filled(77)},
        {"half the level in the second half", mono(half_then_quarter), half_then_quarter_shape},
        {"a right channel negating the left cancels", negated, filled(0)},
        {"F = 320: two frames per bin", mono(pairs), filled(77)},
        {"F = 161: the last bin holds two frames", mono(last_moves), last_loud},
    };
    for (Case const& c : cases) EXPECT_EQ(preview_shape(c.clip), c.shape) << c.name;
}

TEST(PreviewShape, TheLoudestRoughestBinGetsTheTopByte) {
    // Alternating signs move as much as a signal can; the steady half beside it does not move.
    std::vector<float> samples(3200, 0.5f);
    for (std::size_t j = 0; j < 1600; ++j) samples[j] = j % 2 ? -0.5f : 0.5f;
    std::vector<std::uint8_t> const shape = preview_shape(mono(samples));
    ASSERT_EQ(shape.size(), 160u);
    for (std::size_t i = 0; i < 80; ++i) EXPECT_EQ(shape[i], 255) << i;
    for (std::size_t i = 80; i < 160; ++i) EXPECT_EQ(shape[i], 77) << i;
}

TEST(PreviewShape, NoChannelsOrNoWholeFrameGiveNothing) {
    dsp::SampleWav empty;
    EXPECT_TRUE(preview_shape(empty).empty());
    dsp::SampleWav no_channels;
    no_channels.samples = {0.5f, 0.5f};
    EXPECT_TRUE(preview_shape(no_channels).empty());
    dsp::SampleWav partial;
    partial.channels = 2;
    partial.samples = {0.5f};
    EXPECT_TRUE(preview_shape(partial).empty());
}

} // namespace
} // namespace velmorant::ui
