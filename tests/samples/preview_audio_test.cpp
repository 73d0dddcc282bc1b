// Preview decoding from whole-file bytes (MPEG streams made by the encoder at test time, WAV files,
// the shipped factory previews) and the silence trim.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "samples/preview_audio.h"
#include "tests/samples/mpeg_fixture.h"

namespace velmorant::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sample frames in one MPEG-1 Layer III frame. It holds for the 44,100 and 48,000 Hz streams of
// these tests; the lower MPEG-2 rates have 576.
constexpr std::size_t kMpegFrame = 1152;

// An output that a failed decode must leave exactly as it was.
dsp::SampleWav marker() {
    dsp::SampleWav wav;
    wav.sample_rate = 12345;
    wav.channels = 2;
    wav.samples = {0.25f, -0.25f, 0.5f, -0.5f};
    return wav;
}

// Compares all three fields exactly. Exact float comparison is right here: the values were stored,
// never computed, so any difference means the decoder wrote to the output.
void expect_marker(dsp::SampleWav const& wav) {
    dsp::SampleWav const m = marker();
    EXPECT_EQ(wav.sample_rate, m.sample_rate);
    EXPECT_EQ(wav.channels, m.channels);
    EXPECT_EQ(wav.samples, m.samples);
}

// The bounds include the end of the last MPEG frame, so there is one more of them than frames. The
// list must not be empty, or the unsigned subtraction would wrap.
std::size_t mpeg_frames(Bytes const& mp3) {
    return test::mpeg_frame_bounds(mp3).size() - 1;
}

// Encodes a sine of the given length, with a fraction of a frame dropped. The check is an EXPECT
// because the fatal ASSERT form needs a function that returns void; the caller still gets the
// empty bytes.
Bytes encoded(std::uint32_t rate, int channels, double seconds) {
    Bytes mp3 =
        test::lame_encode(test::sine_wav16(rate, channels, static_cast<std::size_t>(seconds * rate)), rate);
    EXPECT_FALSE(mp3.empty()) << "the encoder did not run";
    return mp3;
}

// Steps through the interleaved samples one frame at a time, starting at the channel's own offset.
// The clip needs a nonzero channel count, as that is the step of the loop.
double peak(dsp::SampleWav const& wav, int channel) {
    double p = 0.0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < wav.samples.size(); i += wav.channels)
        p = std::max(p, std::fabs(double{wav.samples[i]}));
    return p;
}

// The expected length comes from the encoded stream, not from the sine. Half a second at 44100 Hz
// is 22050 frames, about 19.1 MPEG frames, and the encoder adds delay and padding that the decoder
// leaves in.
TEST(PreviewDecode, MpegSinesGiveWholeMpegFramesAtTheirRateAndChannels) {
    struct Case {
        std::uint32_t rate;
        int channels;
    };
    for (Case const c : {Case{44100, 1}, Case{44100, 2}, Case{48000, 1}, Case{48000, 2}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        Bytes const mp3 = encoded(c.rate, c.channels, 0.5);
        dsp::SampleWav wav;
        ASSERT_TRUE(decode_preview_audio(mp3, &wav));
        EXPECT_EQ(wav.sample_rate, c.rate);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.frames(), kMpegFrame * mpeg_frames(mp3));
        EXPECT_EQ(wav.samples.size() % wav.channels, 0u);
        // The sine of amplitude 0.5 comes back at about its level on every channel.
        for (int ch = 0; ch < c.channels; ++ch) EXPECT_NEAR(peak(wav, ch), 0.5, 0.06) << "channel " << ch;
        // Compares around the middle of the clip, away from the encoder's delay and padding at the
        // ends. The tolerance allows for lossy coding.
        if (c.channels == 2) {
            // The right channel is the negated left: a swapped or doubled channel would not be.
            std::size_t const middle = wav.frames() / 2;
            for (std::size_t i = middle; i < middle + 100; ++i)
                EXPECT_NEAR(wav.samples[2 * i], -wav.samples[2 * i + 1], 0.02) << "frame " << i;
        }
    }
}

TEST(PreviewDecode, PassesOverALeadingTagAndTrailingJunk) {
    Bytes const mp3 = encoded(44100, 2, 0.3);
    // A tag block of 300 bytes (its size as four 7-bit digits) before the first MPEG frame.
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 44};
    // Fills the 300 bytes that the tag's size digits announce: 2 * 128 + 44. Neither 'a' nor zero
    // can begin an MPEG sync word, which starts with 0xFF.
    for (int i = 0; i < 300; ++i) tagged.push_back(static_cast<std::uint8_t>(i % 2 ? 'a' : 0));
    tagged.insert(tagged.end(), mp3.begin(), mp3.end());
    // A trailing tag of 128 bytes and some text after the last MPEG frame.
    Bytes trailer(128, ' ');
    // Copies eight letters without the closing zero; the rest of the 128-byte block stays filled
    // with spaces.
    std::memcpy(trailer.data(), "TAGtitle", 8);
    std::string const text = "trailing text that is not audio at all";
    trailer.insert(trailer.end(), text.begin(), text.end());
    tagged.insert(tagged.end(), trailer.begin(), trailer.end());

    dsp::SampleWav plain, wrapped;
    ASSERT_TRUE(decode_preview_audio(mp3, &plain));
    ASSERT_TRUE(decode_preview_audio(tagged, &wrapped));
    EXPECT_EQ(wrapped.frames(), kMpegFrame * mpeg_frames(mp3));
    // Exact equality shows that neither the tag nor the trailer was decoded as sound and that
    // skipping them did not disturb the decoder's state.
    EXPECT_EQ(wrapped.samples, plain.samples);
}

// Covers a change of rate and a change of channel count, since one clip has a single value for
// each. The first part decodes before the change is met, so its samples must not reach the output
// early. The second check reuses wav, which still has to hold the marker.
TEST(PreviewDecode, AStreamThatChangesFormatFailsAndKeepsTheOutput) {
    Bytes spliced = encoded(44100, 2, 0.3);
    Bytes const second = encoded(48000, 2, 0.3);
    spliced.insert(spliced.end(), second.begin(), second.end());
    dsp::SampleWav wav = marker();
    EXPECT_FALSE(decode_preview_audio(spliced, &wav));
    expect_marker(wav);

    Bytes mono_then_stereo = encoded(44100, 1, 0.3);
    Bytes const stereo = encoded(44100, 2, 0.3);
    mono_then_stereo.insert(mono_then_stereo.end(), stereo.begin(), stereo.end());
    EXPECT_FALSE(decode_preview_audio(mono_then_stereo, &wav));
    expect_marker(wav);
}

// A minute at 44100 Hz is 2,646,000 frames, or 2296.875 MPEG frames. So 2296 of them (2,644,992
// frames) fit, while 2297 (2,646,144) are 144 frames too many and the whole clip is refused.
TEST(PreviewDecode, HoldsAtMostTheFramesOfAMinuteAt44100Hz) {
    // Long enough for 2,297 MPEG frames after the encoder's own delay; cut to whole MPEG frames.
    Bytes const mp3 = test::lame_encode(test::sine_wav16(44100, 1, 2297 * kMpegFrame), 44100, 32);
    // Makes sure the stream is long enough for both cuts. Otherwise the second could come out no
    // longer than the first, and the limit would go untested.
    ASSERT_GE(mpeg_frames(mp3), 2297u);
    Bytes const longest = test::first_mpeg_frames(mp3, 2296);
    Bytes const too_long = test::first_mpeg_frames(mp3, 2297);

    dsp::SampleWav wav;
    ASSERT_TRUE(decode_preview_audio(longest, &wav));
    EXPECT_EQ(wav.frames(), 2296 * kMpegFrame);
    EXPECT_LE(wav.frames(), kMaxPreviewFrames);

    dsp::SampleWav kept = marker();
    EXPECT_FALSE(decode_preview_audio(too_long, &kept)) << "a preview is never cut short to fit";
    expect_marker(kept);
}

TEST(PreviewDecode, ShortAndForeignInputs) {
    Bytes const wav16 = test::sine_wav16(22050, 1, 100);
    Bytes const mp3 = encoded(44100, 1, 0.2);
    // "RIFF" and eight bytes before a good MPEG stream: the WAV path refuses it; MPEG would play.
    Bytes riff_then_mpeg = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    riff_then_mpeg.insert(riff_then_mpeg.end(), mp3.begin(), mp3.end());
    struct Case {
        char const* name;
        Bytes bytes;
    };
    // Twelve bytes are what it takes to see both RIFF and WAVE, so inputs sit just below and at
    // that size. At 12 bytes the WAV start is recognised but no chunk follows. Text and zeros hold
    // no MPEG frame, so finding nothing to decode is a failure and not an empty clip.
    Case const failing[] = {
        {"empty", {}},
        {"11 bytes of an MPEG stream", Bytes(mp3.begin(), mp3.begin() + 11)},
        {"11 bytes of a WAV file", Bytes(wav16.begin(), wav16.begin() + 11)},
        {"12 bytes starting RIFF", Bytes(wav16.begin(), wav16.begin() + 12)},
        {"12 bytes of text", Bytes{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '!', '!', '!'}},
        {"RIFF before MPEG frames", riff_then_mpeg},
        {"zeros", Bytes(5000, 0)},
    };
    for (Case const& c : failing) {
        dsp::SampleWav wav = marker();
        EXPECT_FALSE(decode_preview_audio(c.bytes, &wav)) << c.name;
        expect_marker(wav);
    }
    // The input is good here, so the false result comes from the null output alone.
    EXPECT_FALSE(decode_preview_audio(mp3, nullptr));

    // A WAV must give the same samples as the sampler's own decoder and keep its rate of 22050 Hz:
    // nothing is resampled at this stage.
    dsp::SampleWav by_preview, by_sampler;
    ASSERT_TRUE(decode_preview_audio(wav16, &by_preview));
    ASSERT_TRUE(dsp::decode_sample_wav(wav16, &by_sampler));
    EXPECT_EQ(by_preview.sample_rate, 22050u);
    EXPECT_EQ(by_preview.samples, by_sampler.samples);
}

// The shipped previews are encoded at 64 kbit/s, for which the encoder lowers the rate: they share
// one rate rather than 44,100 Hz, and the player resamples them.
TEST(PreviewDecode, EveryFactoryPreviewDecodesAsStereoAtOneRate) {
    std::size_t count = 0;
    FactoryAsset const* assets = factory_assets(count);
    int previews = 0;
    std::uint32_t rate = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::string const path = assets[i].path;
        // The length test has to come first. For a path under four characters size() - 4 would
        // wrap to a huge position, and compare would throw.
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mp3") != 0) continue;
        ++previews;
        Bytes bytes;
        // An asset is stored in several pieces, and the decoder wants the whole file, so the
        // chunks are joined in order.
        for (std::size_t c = 0; c < assets[i].count; ++c)
            bytes.insert(bytes.end(), assets[i].chunks[c].data,
                         assets[i].chunks[c].data + assets[i].chunks[c].size);
        dsp::SampleWav wav;
        ASSERT_TRUE(decode_preview_clip(bytes, &wav)) << path;
        // The first preview sets the rate that all later ones must match, so the test does not tie
        // itself to one number.
        if (rate == 0) rate = wav.sample_rate;
        EXPECT_EQ(wav.sample_rate, rate) << path;
        EXPECT_EQ(wav.channels, 2) << path;
        EXPECT_GE(wav.frames(), wav.sample_rate / 4) << path;
        EXPECT_GT(peak(wav, 0), 0.01) << path;
    }
    // Without this the test would pass if no path ended in .mp3, since every other check on a clip
    // sits inside the loop.
    EXPECT_GT(previews, 0);
    EXPECT_GE(rate, 22050u);
}

// A clip at 44,100 Hz: `lead` silent frames, `loud` frames of a rising ramp, `tail` silent frames.
dsp::SampleWav clip(std::size_t lead, std::size_t loud, std::size_t tail, int channels = 1,
                    float quiet = 0.0f) {
    // The ramp climbs from 0.1 to just under 0.9, so every loud frame is well above the silence
    // level and a cut at the wrong frame changes the samples. The tail takes the negated quiet
    // value, so silence is tested on both sides of zero.
    dsp::SampleWav wav;
    wav.sample_rate = 44100;
    wav.channels = static_cast<std::uint16_t>(channels);
    for (std::size_t i = 0; i < lead; ++i) wav.samples.insert(wav.samples.end(), channels, quiet);
    for (std::size_t i = 0; i < loud; ++i)
        wav.samples.insert(wav.samples.end(), channels,
                           0.1f + 0.8f * static_cast<float>(i) / static_cast<float>(loud));
    for (std::size_t i = 0; i < tail; ++i) wav.samples.insert(wav.samples.end(), channels, -quiet);
    return wav;
}

TEST(PreviewTrim, CutsShortLeadInsAndTailsUnlessTooLittleRemains) {
    struct Case {
        char const* name;
        dsp::SampleWav wav;
        std::size_t first_kept; // frame index of the original
        std::size_t frames_kept;
    };
    // The rows sit on either side of each limit. A lead of 2401 frames stays while the tail still
    // goes: 2401 + 20000 = 22401. A loud part of 11024 frames is one short of a quarter second, so
    // nothing is cut: 100 + 11024 + 5000 = 16124. A clip without a loud frame keeps its full
    // length.
    Case const cases[] = {
        {"a lead of 2,400 frames is cut", clip(2400, 20000, 1000), 2400, 20000},
        {"a lead of 2,401 frames stays, the tail goes", clip(2401, 20000, 1000), 0, 22401},
        {"a loud part of 11,024 frames is left whole", clip(100, 11024, 5000), 0, 16124},
        {"a loud part of 11,025 frames is kept alone", clip(100, 11025, 5000), 100, 11025},
        {"0.002 is silent", clip(500, 20000, 500, 2, 0.002f), 500, 20000},
        {"no silence", clip(0, 20000, 0, 2), 0, 20000},
        {"all silent stays", clip(30000, 0, 0, 2), 0, 30000},
    };
    for (Case const& c : cases) {
        // Trims a copy, because the untouched original is needed below to cut out the expected
        // samples.
        dsp::SampleWav wav = c.wav;
        trim_preview_silence(&wav);
        EXPECT_EQ(wav.sample_rate, 44100u) << c.name;
        EXPECT_EQ(wav.channels, c.wav.channels) << c.name;
        ASSERT_EQ(wav.frames(), c.frames_kept) << c.name;
        // Turns frame positions into sample indices by the channel count. The stereo row with 500
        // silent frames keeps samples 1000 up to 41000.
        std::vector<float> const expected(
            c.wav.samples.begin() + static_cast<long>(c.first_kept * c.wav.channels),
            c.wav.samples.begin() + static_cast<long>((c.first_kept + c.frames_kept) * c.wav.channels));
        EXPECT_EQ(wav.samples, expected) << c.name;
    }
}

TEST(PreviewTrim, OneLoudChannelMakesAFrameLoud) {
    dsp::SampleWav wav = clip(1000, 20000, 0, 2);
    // Just above the 0.002 that still counts as silent, and on the right channel alone. The first
    // kept frame becomes 600 of 21000, which leaves 20400; testing the left channel only, or an
    // average, would start later.
    wav.samples[2 * 600 + 1] = 0.0021f; // right channel of frame 600; left is 0
    trim_preview_silence(&wav);
    EXPECT_EQ(wav.frames(), 20400u);
    EXPECT_EQ(wav.samples[1], 0.0021f);
}

TEST(PreviewTrim, LeavesClipsItCannotJudge) {
    dsp::SampleWav no_channels;
    no_channels.samples = {0.0f, 0.5f, 0.0f};
    trim_preview_silence(&no_channels);
    EXPECT_EQ(no_channels.samples.size(), 3u);

    // One sample of a two-channel clip is less than a whole frame, so there is no frame to judge
    // and the sample must stay.
    dsp::SampleWav partial;
    partial.channels = 2;
    partial.sample_rate = 44100;
    partial.samples = {0.5f};
    trim_preview_silence(&partial);
    EXPECT_EQ(partial.samples.size(), 1u);
}

TEST(PreviewClip, DecodesThenTrimsAndKeepsTheOutputOnFailure) {
    // A WAV of 1,000 silent frames, 0.5 s of sine and 1,000 silent frames.
    std::vector<float> samples(2 * 1000, 0.0f);
    std::vector<float> const tone = test::sine(44100, 2, 22050);
    samples.insert(samples.end(), tone.begin(), tone.end());
    samples.insert(samples.end(), 2 * 1000, 0.0f);
    Bytes const file = test::pcm16_wav(44100, 2, samples);

    // Starts from the marker to show that a success replaces the rate, the channels and the
    // samples together, with nothing left over from before.
    dsp::SampleWav out = marker();
    ASSERT_TRUE(decode_preview_clip(file, &out));
    EXPECT_EQ(out.sample_rate, 44100u);
    EXPECT_EQ(out.channels, 2);
    // The sine starts at 0, so its own first frame and the silence before it go.
    EXPECT_LT(out.frames(), 22050u);
    // The lower bound leaves 50 frames for sine values near zero at the ends that count as silent.
    // A larger loss would mean that the trim cuts into the tone.
    EXPECT_GT(out.frames(), 22000u);

    // A clip that is silent throughout still decodes successfully and keeps all 30000 frames,
    // where trimming to the loud part would leave nothing.
    Bytes const digital_silence = test::sine_wav16(44100, 1, 30000, 440.0, 0.0);
    dsp::SampleWav silent;
    ASSERT_TRUE(decode_preview_clip(digital_silence, &silent));
    EXPECT_EQ(silent.frames(), 30000u);

    dsp::SampleWav kept = marker();
    // The round brackets matter: they make eleven bytes of value 1, while braces would make a list
    // of two bytes. Eleven is too short for any format, so the decode fails and the trim must not
    // touch the output either.
    EXPECT_FALSE(decode_preview_clip(Bytes(11, 1), &kept));
    expect_marker(kept);
}

} // namespace
} // namespace velmorant::ui
