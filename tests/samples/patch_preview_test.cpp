// The local preview render through an injected factory and a scripted instance: the calls a host
// would make and their order, the state handed over, where the pattern's notes fall, how long it
// plays, what happens to the latency, the WAV it becomes, and the instance released on every path.
#include "samples/patch_preview.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/patch_blob.h"
#include "tests/samples/fake_instance.h"
#include "tests/support/temp_home.h"
#include "user/files.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using namespace Steinberg::Vst;
using test::FakeFactory;
using test::FakeRecord;

// Joins four bytes lowest first with shifts, so the result does not depend on the host's byte
// order. There is no bounds check: b must hold at least at + 4 bytes, which the tests secure by
// asserting the size before they read.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
// Reads the stored bits as an integer first and copies them into the float. A memcpy is the
// defined way to reinterpret them; a pointer cast would break the aliasing rules.
float f32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    const std::uint32_t bits = u32_at(b, at);
    float v = 0.0f;
    std::memcpy(&v, &bits, 4);
    return v;
}
// Goes through unsigned bytes so that the high byte is not sign-extended before the cast. Bytes
// 0xE1, 0xFA join to 0xFAE1 = 64225, which reads as -1311.
std::int16_t s16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(std::uint16_t(b[at]) | std::uint16_t(b[at + 1]) << 8);
}
// Passes the size explicitly, so zero bytes inside the range stay in the string. That lets the
// tests compare zero padding and not just the text before it.
std::string text_at(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), size);
}

// Adds up the frames of all process blocks. This is what the instance was asked to play, so it
// includes the latency frames that never reach the output samples.
std::int64_t rendered_frames(const FakeRecord& record) {
    std::int64_t frames = 0;
    for (const auto& block : record.blocks) frames += block.frames;
    return frames;
}

// A default patch plays at 150 BPM, where a beat is 44100 * 60 / 150 = 17640 frames. Eight beats
// give 141120 frames, and one more second for the sound to die away makes 185220.
TEST(PatchPreview, DrivesTheInstanceLikeAnOfflineHostAndReleasesIt) {
    FakeRecord record;
    FakeFactory factory(record);
    Patch patch;
    std::vector<float> out;
    ASSERT_TRUE(render_preview_samples(&factory, patch, 0, out));

    // Comparing the whole list fixes the order and also rules out extra calls. The state goes in
    // before activation, and deactivation comes before terminate. Process calls are not in this
    // list; they are recorded as blocks and checked below.
    EXPECT_EQ(record.calls, (std::vector<std::string>{"initialize", "query processor", "setupProcessing",
                                                      "activateBus 0 1 0 1", "setState", "setActive 1",
                                                      "setActive 0", "terminate"}));
    EXPECT_EQ(record.created, 1);
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_EQ(record.setup.processMode, kOffline);
    EXPECT_EQ(record.setup.symbolicSampleSize, kSample32);
    EXPECT_EQ(record.setup.maxSamplesPerBlock, 512);
    EXPECT_EQ(record.setup.sampleRate, 44100.0);

    // Fatal on purpose: with no blocks the loop would check nothing, and the test would pass
    // without any audio having been requested.
    ASSERT_FALSE(record.blocks.empty());
    for (std::size_t i = 0; i < record.blocks.size(); ++i) {
        const auto& block = record.blocks[i];
        SCOPED_TRACE("block " + std::to_string(i));
        // Each block must start where the one before ended, with no gap or overlap, since every
        // block but the last is a full 512 frames.
        EXPECT_EQ(block.position, static_cast<std::int64_t>(512 * i));
        // The last block takes what is left, never a padded 512. For 185220 frames that is 361
        // full blocks (184832 frames) and a final one of 388.
        EXPECT_EQ(block.frames,
                  i + 1 < record.blocks.size() ? 512 : 185220 - 512 * (record.blocks.size() - 1));
        EXPECT_EQ(block.mode, kOffline);
        EXPECT_EQ(block.sample_size, kSample32);
        EXPECT_EQ(block.inputs, 0);
        EXPECT_EQ(block.outputs, 1);
        EXPECT_EQ(block.channels, 2);
        EXPECT_FALSE(block.parameter_changes);
        EXPECT_FALSE(block.output_events);
        EXPECT_EQ(block.context.state, static_cast<std::uint32_t>(ProcessContext::kPlaying |
                                                                  ProcessContext::kProjectTimeMusicValid |
                                                                  ProcessContext::kTempoValid));
        EXPECT_EQ(block.context.sampleRate, 44100.0);
        EXPECT_EQ(block.context.tempo, 150.0);
        // Musical time counts in quarter notes, so it is the block's start divided by the 17640
        // frames of a beat. It has to follow from the position: the second block, at frame 512,
        // stands at about 0.029.
        EXPECT_DOUBLE_EQ(block.context.projectTimeMusic, static_cast<double>(block.position) / 17640.0);
    }
}

TEST(PatchPreview, HandsOverTheStateTheSynthReads) {
    FakeRecord record;
    FakeFactory factory(record);
    Patch patch;
    patch.bpm = 128;
    patch.name = "Bass";
    // Longer than the 128 bytes the state holds for an author, so the test reaches the cut. The
    // four-letter name covers the opposite case, a short text that is padded.
    const std::string long_author(200, 'a');
    patch.author = long_author.c_str();
    std::vector<float> out;
    ASSERT_TRUE(render_preview_samples(&factory, patch, 7, out));

    const std::vector<std::uint8_t>& s = record.state;
    const std::vector<std::uint8_t> blob = write_patch(patch);
    // The sum follows the layout: 20 bytes of header, the patch blob, 128 for the name, 129 for
    // the author, 4 for the editor preset, 16 for the PITC part and 20 for the MPGS part. It must
    // match exactly and is fatal, because the reads below use fixed offsets without bounds checks.
    ASSERT_EQ(s.size(), 20 + blob.size() + 128 + 129 + 4 + 16 + 20) << "nothing follows the pitch settings";
    EXPECT_EQ(text_at(s, 0, 4), "0LVC");
    EXPECT_EQ(u32_at(s, 4), 7u) << "pitch class";
    EXPECT_EQ(f32_at(s, 8), 0.0f) << "master level";
    EXPECT_EQ(f32_at(s, 12), 128.0f) << "tempo";
    EXPECT_EQ(u32_at(s, 16), blob.size());
    // The blob starts right after the five 4-byte header fields. The size just checked is what
    // tells a reader where the name begins, so blob and size must agree.
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), s.begin() + 20));
    std::size_t at = 20 + blob.size();
    // The name field has a fixed width: 4 letters and 124 zero bytes. Leftover bytes in the
    // padding would fail here.
    EXPECT_EQ(text_at(s, at, 128), std::string("Bass") + std::string(124, '\0'));
    at += 128;
    // The author field is one byte wider than the name field, so a text cut to the full 128 bytes
    // still ends in a zero.
    EXPECT_EQ(text_at(s, at, 129), std::string(128, 'a') + '\0') << "the author is cut to 128 bytes";
    at += 129;
    EXPECT_EQ(u32_at(s, at), 0u) << "no editor preset";
    EXPECT_EQ(text_at(s, at + 4, 4), "PITC");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(u32_at(s, at + 8 + 4 * i), 0u);
    EXPECT_EQ(text_at(s, at + 20, 4), "MPGS");
    EXPECT_EQ(f32_at(s, at + 24), 40.0f);
    EXPECT_EQ(f32_at(s, at + 28), 1.0f);
    EXPECT_EQ(f32_at(s, at + 32), 0.0f);
    EXPECT_EQ(f32_at(s, at + 36), 0.0f);
}

// Everything scales with the beat: 60 / BPM * 44100 frames. The length is eight beats plus a fixed
// second, so 400 BPM gives 8 * 6615 + 44100 = 97020 frames. The 300 frames of latency show that
// event times count from the first rendered frame and are not shifted by it.
TEST(PatchPreview, PlaysThePatternAtThePatchTempoOnItsIdealNote) {
    struct Case {
        int bpm;
        int ideal_note;
        double beat;
        std::int64_t length;
        int key;
        float state_tempo;
    };
    // A tempo of zero or below counts as unset and falls back to 150, while a positive one is
    // clamped to 20..400. An ideal note of -1 selects key 53; 0 and 127 are real keys and must
    // come through unchanged, so zero may not be taken for unset.
    const Case cases[] = {
        {0, -1, 17640.0, 185220, 53, 150.0f}, // no tempo: 150 BPM
        {500, 60, 6615.0, 97020, 60, 400.0f}, // clamped to 400 BPM
        {10, 0, 132300.0, 1102500, 0, 20.0f}, // clamped to 20 BPM
        {-5, 127, 17640.0, 185220, 127, 150.0f},
    };
    // Beat positions in pairs of note-on and note-off: notes sound from 0 to 3, 3 to 3.5, 3.5 to 4
    // and 4 to 8. Where one note ends as the next begins, the off comes first in the list. All
    // notes share one key, so the other order could silence the new note.
    const double beats[] = {0.0, 3.0, 3.0, 3.5, 3.5, 4.0, 4.0, 8.0};
    for (const Case& c : cases) {
        SCOPED_TRACE("bpm " + std::to_string(c.bpm));
        FakeRecord record;
        record.latency = 300;
        FakeFactory factory(record);
        Patch patch;
        patch.bpm = c.bpm;
        patch.ideal_note = c.ideal_note;
        std::vector<float> out;
        ASSERT_TRUE(render_preview_samples(&factory, patch, 0, out));
        EXPECT_EQ(f32_at(record.state, 12), c.state_tempo);
        EXPECT_EQ(record.blocks.front().context.tempo, static_cast<double>(c.state_tempo));
        // The instance renders the latency on top of the length, but the output holds just the
        // length, at two samples per frame.
        EXPECT_EQ(rendered_frames(record), c.length + 300);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(2 * c.length));

        // Fatal because the loop below indexes eight events, four notes with an on and an off
        // each.
        ASSERT_EQ(record.events.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) {
            const auto& e = record.events[i];
            SCOPED_TRACE("event " + std::to_string(i));
            const bool on = i % 2 == 0;
            // The cast drops the fraction instead of rounding. At 400 BPM beat 3.5 is 23152.5
            // frames, so the event falls on frame 23152.
            EXPECT_EQ(e.frame, static_cast<std::int64_t>(c.beat * beats[i]));
            EXPECT_EQ(e.type, on ? Event::kNoteOnEvent : Event::kNoteOffEvent);
            EXPECT_EQ(e.pitch, c.key);
            EXPECT_EQ(e.velocity, on ? 0.9f : 0.0f);
            EXPECT_EQ(e.bus, 0);
            EXPECT_EQ(e.channel, 0);
            EXPECT_EQ(e.flags, 0);
            EXPECT_EQ(e.ppq, 0.0);
            EXPECT_EQ(e.length, 0);
            // In VST 3 a note id of -1 means that the host gives none, so the off has to find its
            // note by channel and pitch.
            EXPECT_EQ(e.note_id, -1);
            EXPECT_EQ(e.tuning, 0.0f);
        }
    }
}

TEST(PatchPreview, TheEventsAtOneHundredFiftyBpmFallOnTheirFrames) {
    FakeRecord record;
    FakeFactory factory(record);
    std::vector<float> out;
    ASSERT_TRUE(render_preview_samples(&factory, Patch{}, 0, out));
    std::vector<std::int64_t> frames;
    for (const auto& e : record.events) frames.push_back(e.frame);
    // Written out as literals, so this check does not share the multiplication of the test above:
    // 3 * 17640 = 52920, 3.5 * 17640 = 61740, and so on. The last off at 141120 leaves exactly
    // 44100 frames before the end.
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0, 52920, 52920, 61740, 61740, 70560, 70560, 141120}));
    EXPECT_EQ(rendered_frames(record), 185220);
}

// The reported latency is rendered in addition and then dropped from the front, so the kept length
// stays 185220 frames. The cap bounds the extra work: a latency of 100000 still costs 44100
// frames.
TEST(PatchPreview, LeavesOutTheLatencyCappedAtOneSecond) {
    struct Case {
        std::uint32_t latency;
        std::int64_t skipped;
    };
    for (const Case c : {Case{0, 0}, Case{1000, 1000}, Case{44100, 44100}, Case{100000, 44100}}) {
        SCOPED_TRACE("latency " + std::to_string(c.latency));
        FakeRecord record;
        record.latency = c.latency;
        // Each frame plays its own number, so the first kept frame tells how many were left out.
        record.sound = [](std::int64_t frame, int channel) {
            // The channels get opposite signs, so swapped or doubled channels show as well as a
            // wrong offset. The small factor keeps the values well inside full scale, at most
            // about 0.229.
            return static_cast<float>(frame) * (channel == 0 ? 1e-6f : -1e-6f);
        };
        FakeFactory factory(record);
        std::vector<float> out;
        ASSERT_TRUE(render_preview_samples(&factory, Patch{}, 0, out));
        EXPECT_EQ(rendered_frames(record), 185220 + c.skipped);
        ASSERT_EQ(out.size(), 2u * 185220u);
        EXPECT_FLOAT_EQ(out[0], static_cast<float>(c.skipped) * 1e-6f);
        EXPECT_FLOAT_EQ(out[1], static_cast<float>(c.skipped) * -1e-6f);
        // Checks the end as well as the start. With 44100 frames skipped, the last right sample
        // must come from frame 185220 + 44100 - 1 = 229319, so no frame went missing in between.
        EXPECT_FLOAT_EQ(out.back(), static_cast<float>(185220 + c.skipped - 1) * -1e-6f);
    }
}

TEST(PatchPreview, SamplesThatAreNotFiniteBecomeSilence) {
    FakeRecord record;
    record.sound = [](std::int64_t frame, int channel) {
        if (frame == 10) return std::numeric_limits<float>::quiet_NaN();
        if (frame == 11 && channel == 1) return -std::numeric_limits<float>::infinity();
        return 0.25f;
    };
    FakeFactory factory(record);
    std::vector<float> out;
    std::size_t non_finite = 0;
    ASSERT_TRUE(render_preview_samples(&factory, Patch{}, 0, out, &non_finite));
    // Counts samples, not frames: both channels of frame 10 and the right one of frame 11 make
    // three.
    EXPECT_EQ(non_finite, 3u);
    EXPECT_EQ(out[20], 0.0f);
    EXPECT_EQ(out[21], 0.0f);
    // Frame 11 has a good left sample and a bad right one. Each sample is replaced on its own, so
    // the good one keeps its value. Frame n lies at index 2n for left and 2n + 1 for right.
    EXPECT_EQ(out[22], 0.25f);
    EXPECT_EQ(out[23], 0.0f);
}

// Fails each step in turn and checks that just the steps already done are undone. Both entry
// points run per case: one must leave the caller's bytes alone, the other the file on disk.
TEST(PatchPreview, EveryFailureReleasesTheInstanceAndWritesNothing) {
    struct Case {
        std::string fail;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> up = {"initialize", "query processor", "setupProcessing"};
    // Each row pairs a failing step with the calls one render makes. Terminate appears once
    // initialize has succeeded, and "setActive 0" once activation has. A failed initialize is
    // therefore not followed by terminate, and a failed activation is not followed by a
    // deactivation.
    const Case cases[] = {
        {"getClassInfo", {}},
        {"createInstance", {}},
        {"initialize", {"initialize"}},
        {"processor", {"initialize", "terminate"}},
        {"setupProcessing", {"initialize", "query processor", "setupProcessing", "terminate"}},
        {"activateBus 0 1 0 1",
         {"initialize", "query processor", "setupProcessing", "activateBus 0 1 0 1", "terminate"}},
        {"setState",
         {"initialize", "query processor", "setupProcessing", "activateBus 0 1 0 1", "setState",
          "terminate"}},
        {"setActive 1",
         {"initialize", "query processor", "setupProcessing", "activateBus 0 1 0 1", "setState",
          "setActive 1", "terminate"}},
        {"process",
         {"initialize", "query processor", "setupProcessing", "activateBus 0 1 0 1", "setState",
          "setActive 1", "setActive 0", "terminate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        test::TempDir dir;
        const fs::path old_wav = dir.path() / "Bass.wav";
        // Puts an earlier preview where the new one would go: the patch path Bass.vlmrt leads to
        // Bass.wav beside it. A failed render must not replace or empty it.
        ASSERT_TRUE(write_file_atomic(old_wav, "old", 3));
        FakeRecord record;
        record.fail = c.fail;
        record.sound = [](std::int64_t, int) { return 0.5f; };
        FakeFactory factory(record);
        // Starts with content, because the render appends to this buffer. A failure must not add a
        // partial header or clear what was there.
        std::vector<std::uint8_t> wav = {1, 2, 3};
        EXPECT_FALSE(render_patch_preview(&factory, Patch{}, 0, wav));
        EXPECT_EQ(wav, (std::vector<std::uint8_t>{1, 2, 3})) << "nothing appended";
        EXPECT_FALSE(render_local_preview(dir.path() / "Bass.vlmrt", Patch{}, 0, &factory));
        std::vector<std::uint8_t> kept;
        ASSERT_TRUE(read_file(old_wav, &kept, 100));
        EXPECT_EQ(kept, (std::vector<std::uint8_t>{'o', 'l', 'd'})) << "the old preview stays";
        // The record is shared by the two renders of a case, so the expected calls appear twice.
        // The content check below covers the first run, this count both.
        EXPECT_EQ(record.calls.size(), 2 * c.calls.size());
        EXPECT_EQ(std::vector<std::string>(record.calls.begin(), record.calls.begin() + c.calls.size()),
                  c.calls);
        EXPECT_EQ(record.created, record.destroyed);
        // When the class lookup or the creation fails, no instance exists and no call is made on
        // one. In the other cases each of the two renders creates its own.
        EXPECT_EQ(record.created, c.calls.empty() ? 0 : 2);
    }
}

TEST(PatchPreview, NoFactoryAndAThrowingInstanceFailQuietly) {
    std::vector<std::uint8_t> wav;
    EXPECT_FALSE(render_patch_preview(nullptr, Patch{}, 0, wav));
    EXPECT_TRUE(wav.empty());

    FakeRecord record;
    // Throws from inside processing, when the instance is already active. The exception must
    // become a false result and not leave the function, and the instance must still be terminated
    // and destroyed once, with no file written.
    record.throw_in = "process";
    FakeFactory factory(record);
    test::TempDir dir;
    EXPECT_FALSE(render_local_preview(dir.path() / "Bass.vlmrt", Patch{}, 0, &factory));
    EXPECT_FALSE(fs::exists(dir.path() / "Bass.wav"));
    EXPECT_EQ(record.created, 1);
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_EQ(record.calls.back(), "terminate");
}

// No sound is scripted, so every sample is zero and there is no peak to scale from; the result
// must still be a valid WAV. Trimming stops at a quarter second: 11025 frames * 4 bytes + 44 =
// 44144.
TEST(PatchPreview, ASilentRenderIsAQuarterSecondOfZeros) {
    FakeRecord record;
    record.latency = 700;
    FakeFactory factory(record);
    test::TempDir dir;
    const fs::path old_wav = dir.path() / "Bass.wav";
    ASSERT_TRUE(write_file_atomic(old_wav, "old", 3));
    ASSERT_TRUE(render_local_preview(dir.path() / "Bass.vlmrt", Patch{}, 0, &factory));
    std::vector<std::uint8_t> wav;
    ASSERT_TRUE(read_file(old_wav, &wav, 1 << 20));
    ASSERT_EQ(wav.size(), 44144u) << "the old preview is replaced by 11,025 silent frames";
    for (std::size_t i = 44; i < wav.size(); ++i) ASSERT_EQ(wav[i], 0) << "byte " << i;
    EXPECT_EQ(u32_at(wav, 40), 44100u);
    // The new file takes the old one's place in the same folder, so a temporary name left behind
    // would show up in this listing.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "Bass.wav") << "no temporary file is left";
}

TEST(PreviewWav, HasTheFortyFourByteHeader) {
    // At 12000 frames the clip is longer than the 11025-frame minimum and loud to its end, so
    // trimming leaves it alone and the sizes in the header are known in advance.
    std::vector<float> samples(2 * 12000, 0.25f);
    // One byte stands in front so the test sees that the WAV is appended. The header therefore
    // begins at index 1.
    std::vector<std::uint8_t> wav = {9};
    append_preview_wav(samples, wav);
    ASSERT_EQ(wav.size(), 1 + 44 + 12000u * 4);
    const std::vector<std::uint8_t> header(wav.begin() + 1, wav.begin() + 45);
    const std::uint32_t data = 48000;
    // The RIFF size counts what follows its own field: 44 header bytes less the first 8 give 36,
    // plus the samples. Here that is 36 + 48000 = 48036.
    const std::uint32_t riff = 36 + data;
    const std::vector<std::uint8_t> expected = {'R',
                                                'I',
                                                'F',
                                                'F',
                                                std::uint8_t(riff),
                                                std::uint8_t(riff >> 8),
                                                std::uint8_t(riff >> 16),
                                                0,
                                                'W',
                                                'A',
                                                'V',
                                                'E',
                                                'f',
                                                'm',
                                                't',
                                                ' ',
                                                16,
                                                0,
                                                0,
                                                0,
                                                1,
                                                0,
                                                2,
                                                0,
                                                0x44,
                                                0xAC,
                                                0,
                                                0, // 44,100
                                                0x10,
                                                0xB1,
                                                2,
                                                0, // 176,400
                                                4,
                                                0,
                                                16,
                                                0,
                                                'd',
                                                'a',
                                                't',
                                                'a',
                                                std::uint8_t(data),
                                                std::uint8_t(data >> 8),
                                                std::uint8_t(data >> 16),
                                                0};
    EXPECT_EQ(header, expected);
}

TEST(PreviewWav, RaisesToTheTargetPeakAtMostEightTimes) {
    struct Case {
        float peak;
        float other;
        std::int16_t peak_pcm;
        std::int16_t other_pcm;
    };
    // The gain is 0.89 divided by the peak, capped at 8, and also lowers clips that are too loud.
    // The peak is taken by magnitude, so the -2.0 row sets the gain. Samples round to the nearest
    // step: 0.89 * 32767 = 29162.63 becomes 29163, and -0.04 * 32767 = -1310.68 becomes -1311.
    const Case cases[] = {
        {0.01f, -0.005f, 2621, -1311}, // gain 8, not 89: 0.08 and -0.04
        {0.5f, 0.25f, 29163, 14581},   // gain 1.78: 0.89 and 0.445
        {-2.0f, 1.0f, -29163, 14581},  // gain 0.445
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        std::vector<float> samples(2 * 12000, 0.0f);
        samples[0] = c.peak;
        samples[1] = c.other;
        samples.back() = c.other; // keeps the end from being trimmed
        std::vector<std::uint8_t> wav;
        append_preview_wav(samples, wav);
        ASSERT_EQ(wav.size(), 44 + 12000u * 4);
        // The first left sample follows the 44-byte header directly and the right one comes 2
        // bytes later. The same gain applies to both, so their ratio survives.
        EXPECT_EQ(s16_at(wav, 44), c.peak_pcm);
        EXPECT_EQ(s16_at(wav, 46), c.other_pcm);
    }
}

TEST(PreviewWav, TrimsTrailingSilenceDownToAQuarterSecond) {
    struct Case {
        std::size_t frames;
        std::size_t loud;
        float tail;
        std::size_t kept;
    };
    // The loud part peaks at 0.5, so the gain is 0.89 / 0.5 = 1.78, and a tail counts as silent by
    // its level after that gain. With 100 loud frames the cut stops at 11025; a clip of 5000
    // frames is below that minimum and is never padded up to it.
    const Case cases[] = {
        {20000, 15000, 0.0f, 15000},  {20000, 15000, 0.001f, 15000}, // 0.00178 after the gain: silent
        {20000, 15000, 0.01f, 20000},                                // 0.0178 after the gain: kept
        {20000, 100, 0.0f, 11025},    {5000, 100, 0.0f, 5000}, // shorter than a quarter second: untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.loud) + " loud");
        std::vector<float> samples(2 * c.frames, c.tail);
        for (std::size_t i = 0; i < 2 * c.loud; ++i) samples[i] = 0.5f;
        std::vector<std::uint8_t> wav;
        append_preview_wav(samples, wav);
        EXPECT_EQ(wav.size(), 44 + 4 * c.kept);
        // Both size fields must follow the trimmed length, not the input. With 15000 frames kept,
        // the data size is 60000 and the RIFF size 60036.
        EXPECT_EQ(u32_at(wav, 40), 4 * c.kept);
        EXPECT_EQ(u32_at(wav, 4), 36 + 4 * c.kept);
    }
}

TEST(PreviewWav, FullScaleIsSymmetric) {
    struct Case {
        double x;
        std::int16_t pcm;
    };
    for (const Case c : {Case{1.0, 32767}, Case{-1.0, -32767}, Case{1.5, 32767}, Case{-7.0, -32767},
                         Case{0.5, 16384}, Case{-0.5, -16384}, Case{0.0, 0}, Case{1e-6, 0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(preview_pcm16(c.x), c.pcm);
    }
}

// The stream keeps a read position apart from its end: writes go to the end, reads move on from
// the position. After three of five bytes are read and two more written, the next read gives 4, 5,
// 1, 2.
TEST(PreviewStream, ReadsWhatWasWrittenAndCannotSeek) {
    Stream s;
    std::uint8_t data[] = {1, 2, 3, 4, 5};
    int32 count = -1;
    EXPECT_EQ(s.write(data, 5, &count), kResultOk);
    EXPECT_EQ(count, 5);
    std::uint8_t got[8] = {};
    EXPECT_EQ(s.read(got, 3, &count), kResultOk);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(s.write(data, 2, nullptr), kResultOk) << "a write appends whatever the read position";
    // Asking for more than is left is not an error. The result stays kResultOk and the count tells
    // how much came, so a reader has to look at the count; at the end it is 0.
    EXPECT_EQ(s.read(got, 8, &count), kResultOk);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(got, got + 4), (std::vector<std::uint8_t>{4, 5, 1, 2}));
    EXPECT_EQ(s.read(got, 8, &count), kResultOk);
    EXPECT_EQ(count, 0);
    // A negative size reads nothing and reports 0. It must not turn into a huge unsigned length or
    // move the position.
    EXPECT_EQ(s.read(got, -1, &count), kResultOk);
    EXPECT_EQ(count, 0);
    int64 where = 99;
    EXPECT_EQ(s.seek(0, IBStream::kIBSeekSet, &where), kNotImplemented);
    EXPECT_EQ(s.tell(&where), kNotImplemented);
    // An unsupported seek or tell leaves the caller's variable as it was, and the read position
    // stays at 7, the number of bytes read so far.
    EXPECT_EQ(where, 99);
    EXPECT_EQ(s.pos, 7);
    // Starts as a non-null pointer so the test sees it being cleared. A refused interface query
    // must not leave an old pointer that a caller could go on to use.
    void* face = &s;
    EXPECT_EQ(s.queryInterface(IBStream::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
    // The returned count stays 1 whatever is called, so a release cannot delete the stream. Here
    // it lives on the stack and ends with its scope.
    EXPECT_EQ(s.addRef(), 1u);
    EXPECT_EQ(s.release(), 1u);
}

} // namespace
} // namespace velmorant::ui
