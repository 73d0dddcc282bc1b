/*
 * Builds small WAV files in memory, byte by byte, and checks what decode_sample_wav makes of them.
 * The helpers nest: the put functions append little-endian fields, chunk wraps a body with its tag
 * and size, and riff joins chunks into one complete file. Accepted files are compared with exact
 * float samples. Refused ones must return false and leave a pre-filled SampleWav as it was.
 * Malformed files come from a helper's override argument, from unsupported field values, or from
 * patching the bytes of a good file.
 */
#include "dsp/sample_wav.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmorant::dsp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, and bits above the sixteenth are dropped: 0xFFFE is stored as FE FF.
void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Reads exactly four characters, so a shorter name needs its padding in the literal, as in "fmt "
// with the trailing space.
void put_tag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The size field holds the body length without the pad byte: a body of {1, 2, 3} is stored with
// size 3 but takes 12 bytes in all. With pad false an odd body ends the chunk directly.
Bytes chunk(const char* tag, const Bytes& body, bool pad = true) {
    Bytes b;
    put_tag(b, tag);
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && (body.size() & 1)) b.push_back(0);
    return b;
}

// Gives the 16-byte basic format. A negative align means the block align is derived, so 16-bit
// stereo gets 2 * 16 / 8 = 4. The integer division would give 1 for 12-bit mono, which is why that
// case passes 2 itself.
Bytes fmt_body(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits, int align = -1) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, align >= 0 ? static_cast<unsigned>(align) : channels * bits / 8);
    put16(b, bits);
    return b;
}

// The sub-format's first two bytes land at offset 24, after the 16 basic bytes and 8 bytes of
// extension fields. The rest is filled up to 40 bytes, then cut to the requested size, so 16 or 18
// leaves a body whose tag says extensible but which has no sub-format.
Bytes extensible_body(unsigned channels, unsigned bits, unsigned sub_format, std::size_t size = 40) {
    Bytes b = fmt_body(0xFFFE, channels, 48000, bits);
    put16(b, 22);
    put16(b, bits);
    put32(b, 3);
    put16(b, sub_format);
    while (b.size() < 40) b.push_back(0x11);
    b.resize(size);
    return b;
}

// The RIFF size counts "WAVE" and the chunks but not the eight bytes before them. A non-zero
// size_adjust makes that field disagree with the real length while the bytes stay the same.
Bytes riff(const std::vector<Bytes>& chunks, long size_adjust = 0) {
    Bytes body;
    put_tag(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    put_tag(b, "RIFF");
    put32(b, static_cast<std::uint32_t>(static_cast<long>(body.size()) + size_adjust));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes pcm16(std::initializer_list<int> values) {
    Bytes b;
    // The mask keeps the two's complement pattern of a negative value: -32768 becomes 0x8000,
    // stored as 00 80.
    for (int v : values) put16(b, static_cast<unsigned>(v) & 0xFFFF);
    return b;
}

Bytes floats(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) {
        std::uint32_t raw;
        // Copying the bit pattern, not the value, lets infinity and NaN reach the file unchanged.
        std::memcpy(&raw, &v, 4);
        put32(b, raw);
    }
    return b;
}

// A valid file of 48 bytes (12 of header, 24 of fmt chunk, 12 of data chunk) that the refusal test
// truncates or patches.
Bytes simple_mono16() {
    return riff({chunk("fmt ", fmt_body(1, 1, 44100, 16)), chunk("data", pcm16({0, 16384}))});
}

// Integer formats are divided by their negative full scale, so the lowest code gives exactly -1
// and the highest stays just under 1: 8-bit 255 gives (255 - 128) / 128 = 0.9921875. At 32 bits
// the highest code is too close to 1 for a float and rounds to 1.0. Float data passes unscaled and
// unclamped, even at the largest finite value.
TEST(DecodeSampleWav, ConvertsEachSampleFormat) {
    struct Case {
        const char* what;
        unsigned tag, bits;
        Bytes data;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"8-bit unsigned", 1, 8, {0, 128, 255}, {-1.0f, 0.0f, 0.9921875f}},
        {"16-bit", 1, 16, pcm16({-32768, 0, 32767}), {-1.0f, 0.0f, 0.999969482421875f}},
        {"24-bit",
         1,
         24,
         {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x40},
         {-1.0f, 8388607.0f / 8388608.0f, 0.5f}},
        {"32-bit", 1, 32, {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, {-1.0f, 1.0f}},
        {"float", 3, 32, floats({-0.25f, 3.4028235e38f}), {-0.25f, 3.4028235e38f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleWav out;
        ASSERT_TRUE(decode_sample_wav(
            riff({chunk("fmt ", fmt_body(c.tag, 1, 22050, c.bits)), chunk("data", c.data)}), &out));
        EXPECT_EQ(out.sample_rate, 22050u);
        EXPECT_EQ(out.channels, 1u);
        EXPECT_EQ(out.samples, c.expected);
    }
}

TEST(DecodeSampleWav, StereoIsInterleavedAndExtensibleTakesItsSubFormat) {
    SampleWav out;
    ASSERT_TRUE(decode_sample_wav(
        riff({chunk("fmt ", fmt_body(1, 2, 48000, 16)), chunk("data", pcm16({16384, -16384, 8192, 0}))}),
        &out));
    EXPECT_EQ(out.channels, 2u);
    EXPECT_EQ(out.frames(), 2u);
    EXPECT_EQ(out.samples, (std::vector<float>{0.5f, -0.5f, 0.25f, 0.0f}));

    // The same output object is decoded into again, so the samples of the earlier file must be
    // replaced, not appended to.
    ASSERT_TRUE(decode_sample_wav(
        riff({chunk("fmt ", extensible_body(1, 16, 1)), chunk("data", pcm16({16384}))}), &out));
    EXPECT_EQ(out.samples, std::vector<float>{0.5f});
    ASSERT_TRUE(decode_sample_wav(
        riff({chunk("fmt ", extensible_body(1, 32, 3)), chunk("data", floats({0.75f}))}), &out));
    EXPECT_EQ(out.samples, std::vector<float>{0.75f});
}

TEST(DecodeSampleWav, ChunkWalkRules) {
    const Bytes fmt = chunk("fmt ", fmt_body(1, 1, 44100, 16));
    const Bytes data = chunk("data", pcm16({16384}));
    struct Case {
        const char* what;
        Bytes file;
        std::vector<float> expected;
    };
    Bytes trailing = riff({fmt, data});
    // These bytes are added after riff has written its size, so they lie outside the RIFF chunk.
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    // Each file holds the sample 16384 somewhere, so 0.5 shows that the right chunks were used. If
    // the first fmt won over the later one, the bytes 00 40 would be read as two 8-bit samples,
    // -1.0 and -0.5. With data before fmt, conversion has to wait until the format is known.
    const std::vector<Case> cases = {
        {"data before fmt", riff({data, fmt}), {0.5f}},
        {"odd unknown chunk skipped with its pad", riff({chunk("LIST", {1, 2, 3}), fmt, data}), {0.5f}},
        {"later fmt wins", riff({chunk("fmt ", fmt_body(1, 1, 8000, 8)), fmt, data}), {0.5f}},
        {"first data wins", riff({fmt, data, chunk("data", pcm16({-32768}))}), {0.5f}},
        {"bytes after the RIFF end ignored", trailing, {0.5f}},
        {"empty data", riff({fmt, chunk("data", {})}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleWav out;
        ASSERT_TRUE(decode_sample_wav(c.file, &out));
        EXPECT_EQ(out.samples, c.expected);
        EXPECT_EQ(out.channels, 1u);
    }
}

TEST(DecodeSampleWav, RefusesAndLeavesTheOutputUntouched) {
    const Bytes fmt16 = chunk("fmt ", fmt_body(1, 1, 44100, 16));
    const Bytes data = chunk("data", pcm16({1}));
    Bytes eleven = simple_mono16();
    // One byte short of the 12-byte header.
    eleven.resize(11);
    Bytes riff_size_4 = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Bytes big_endian = simple_mono16();
    std::memcpy(big_endian.data(), "RIFX", 4);
    Bytes wave64 = simple_mono16();
    std::memcpy(wave64.data(), "riff", 4);
    // The bad chunk follows a complete fmt and data, so the walk has to go on to the end even when
    // it already has all it needs.
    Bytes past_end = riff({fmt16, data, chunk("junk", {1, 2, 3, 4})});
    past_end[past_end.size() - 8] = 200; // the last chunk claims more than the file holds
    Bytes odd_at_end = riff({fmt16, data, chunk("junk", {7}, false)});
    // A chunk size near 2^32 must not wrap the bound check.
    Bytes huge_chunk = riff({fmt16, data});
    // The size is 2^32 - 8. Adding the eight-byte chunk header in 32 bits would give 0 and make
    // the chunk seem to fit.
    huge_chunk.insert(huge_chunk.end(), {'j', 'u', 'n', 'k', 0xF8, 0xFF, 0xFF, 0xFF});
    // The RIFF size is rewritten to include the added header, so the file is not refused merely
    // for a wrong outer size.
    const std::uint32_t patched = static_cast<std::uint32_t>(huge_chunk.size() - 8);
    for (int i = 0; i < 4; ++i) huge_chunk[4 + i] = static_cast<std::uint8_t>(patched >> (8 * i));

    struct Case {
        const char* what;
        Bytes file;
    };
    // Each file should break one rule and keep the others, so that the refusal has one cause. The
    // three-channel data is one whole frame, and the 64-bit float data is one whole sample. The
    // infinity comes after a good 0.5, which catches a decoder that writes its output before it
    // has checked every sample.
    const std::vector<Case> cases = {
        {"11 bytes", eleven},
        {"RIFF size below 12", riff_size_4},
        {"RIFF size beyond the input", riff({fmt16, data}, 2)},
        {"big-endian variant", big_endian},
        {"other magic", wave64},
        {"chunk past the RIFF end", past_end},
        {"chunk size near 2^32", huge_chunk},
        {"no fmt", riff({data})},
        {"no data", riff({fmt16})},
        {"short fmt", riff({chunk("fmt ", Bytes(14, 0)), data})},
        {"rate 0", riff({chunk("fmt ", fmt_body(1, 1, 0, 16)), data})},
        {"3 channels", riff({chunk("fmt ", fmt_body(1, 3, 44100, 16)), chunk("data", pcm16({1, 2, 3}))})},
        {"12-bit PCM", riff({chunk("fmt ", fmt_body(1, 1, 44100, 12, 2)), data})},
        {"64-bit float", riff({chunk("fmt ", fmt_body(3, 1, 44100, 64)), chunk("data", Bytes(8, 0))})},
        {"16-bit float", riff({chunk("fmt ", fmt_body(3, 1, 44100, 16)), data})},
        {"A-law", riff({chunk("fmt ", fmt_body(6, 1, 44100, 8)), chunk("data", {1, 2})})},
        {"stereo data not whole frames",
         riff({chunk("fmt ", fmt_body(1, 2, 44100, 16)), chunk("data", pcm16({1, 2, 3}))})},
        {"wrong block align",
         riff({chunk("fmt ", fmt_body(1, 2, 44100, 16, 2)), chunk("data", pcm16({1, 2}))})},
        {"extensible 16-byte fmt", riff({chunk("fmt ", extensible_body(1, 16, 1, 16)), data})},
        {"extensible 18-byte fmt", riff({chunk("fmt ", extensible_body(1, 16, 1, 18)), data})},
        {"extensible unknown sub-format", riff({chunk("fmt ", extensible_body(1, 16, 2)), data})},
        {"float +infinity", riff({chunk("fmt ", fmt_body(3, 1, 44100, 32)),
                                  chunk("data", floats({0.5f, std::numeric_limits<float>::infinity()}))})},
        {"float NaN",
         riff({chunk("fmt ", fmt_body(3, 1, 44100, 32)), chunk("data", floats({std::nanf("")}))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleWav out;
        // Values that differ from what the files hold, so that even a partial write shows.
        out.sample_rate = 7;
        out.channels = 2;
        out.samples = {0.125f, 0.25f};
        EXPECT_FALSE(decode_sample_wav(c.file, &out));
        EXPECT_EQ(out.sample_rate, 7u);
        EXPECT_EQ(out.channels, 2u);
        EXPECT_EQ(out.samples, (std::vector<float>{0.125f, 0.25f}));
    }
    SampleWav unused;
    EXPECT_TRUE(decode_sample_wav(odd_at_end, &unused))
        << "an odd chunk ending exactly at the RIFF end is whole";
    // The file itself is good, so only the null output can cause the refusal.
    EXPECT_FALSE(decode_sample_wav(simple_mono16(), nullptr));
}

// Together with the refused rate of 0, this fixes the lower bound at exactly 1.
TEST(DecodeSampleWav, AcceptsAnyNonZeroRate) {
    SampleWav out;
    ASSERT_TRUE(
        decode_sample_wav(riff({chunk("fmt ", fmt_body(1, 1, 1, 16)), chunk("data", pcm16({0}))}), &out));
    EXPECT_EQ(out.sample_rate, 1u);
}

} // namespace
} // namespace velmorant::dsp
