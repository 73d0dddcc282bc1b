/*
 * Turns the bytes of a WAV file into interleaved float samples. The RIFF header fixes where
 * reading ends, then one walk over the chunks notes the format and where the audio lies. The
 * format is judged only after that walk, so the two chunks may come in either order. The result is
 * written at the very end, so each failure leaves the caller's object as it was.
 */
#include "dsp/sample_wav.h"

#include <cmath>
#include <cstring>

namespace velmorant::dsp {
namespace {

// Built byte by byte, low byte first, so the host's byte order and the pointer's alignment don't
// matter.
std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The array type admits only four-character literals plus their terminator, which is why "fmt "
// needs its trailing space.
bool is_tag(const std::uint8_t* p, const char (&tag)[5]) {
    return std::memcmp(p, tag, 4) == 0;
}

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
};

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

} // namespace

bool decode_sample_wav(const std::vector<std::uint8_t>& bytes, SampleWav* out) {
    if (!out || bytes.size() < 12) return false;
    const std::uint8_t* data = bytes.data();
    if (!is_tag(data, "RIFF") || !is_tag(data + 8, "WAVE")) return false;
    const std::uint64_t riff_size = u32(data + 4);
    // All offsets are 64-bit so a chunk size near 2^32 cannot wrap a bound check.
    if (riff_size < 12 || bytes.size() < riff_size + 8) return false;
    // The RIFF size leaves out the 8 bytes before "WAVE"; bytes after this end are ignored.
    const std::uint64_t riff_end = riff_size + 8;

    Format format;
    bool have_format = false;
    bool have_data = false;
    std::uint64_t data_offset = 0;
    std::uint64_t data_size = 0;
    std::uint64_t offset = 12;
    // The subtraction is unsigned and relies on offset never passing riff_end here.
    while (riff_end - offset >= 8) {
        const std::uint8_t* chunk = data + offset;
        const std::uint64_t size = u32(chunk + 4);
        if (offset + 8 + size > riff_end) return false;
        const std::uint8_t* body = chunk + 8;
        if (is_tag(chunk, "fmt ")) {
            if (size < 16) return false;
            format.tag = u16(body);
            format.channels = u16(body + 2);
            format.rate = u32(body + 4);
            format.block_align = u16(body + 12);
            format.bits = u16(body + 14);
            if (format.tag == kExtensible) {
                if (size < 40) return false;
                // The extensible form keeps the real format tag in the first two bytes of its
                // sub-format field, at byte 24.
                format.tag = u16(body + 24);
            }
            have_format = true;
        } else if (is_tag(chunk, "data") && !have_data) {
            data_offset = offset + 8;
            data_size = size;
            have_data = true;
        }
        // Chunks are padded to even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes. A
        // missing pad after the last chunk puts offset one past the end, hence the break below.
        offset += 8 + size + (size & 1);
        if (offset > riff_end) break;
    }

    if (!have_format || !have_data || format.rate == 0) return false;
    if (format.channels != 1 && format.channels != 2) return false;
    const bool pcm = format.tag == kPcm &&
                     (format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32);
    const bool ieee = format.tag == kFloat && format.bits == 32;
    if (!pcm && !ieee) return false;
    const unsigned width = format.bits / 8u;
    // Channels and width are nonzero by now, so once the first test passes the remainder cannot
    // divide by zero. 24-bit stereo needs a block of 6 bytes.
    if (format.block_align != format.channels * width || data_size % format.block_align != 0) return false;

    // One allocation, then one tight loop per format: a 64 MiB sample must load without a stall.
    const std::size_t count = static_cast<std::size_t>(data_size / width);
    std::vector<float> samples(count);
    const std::uint8_t* p = data + data_offset;
    float* dst = samples.data();
    if (ieee) {
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            float value;
            std::memcpy(&value, p, 4);
            if (!std::isfinite(value)) return false;
            dst[i] = value;
        }
    } else if (width == 1) {
        // 8-bit PCM is unsigned around 128: 0 gives -1.0, 128 gives 0.0 and 255 gives 0.9921875.
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = static_cast<float>(static_cast<int>(p[i]) - 128) * 0.0078125f;
    } else {
        // Sign-extend through the top of a 32-bit word, then scale in double so 32-bit values round
        // to single precision only once.
        const unsigned shift = 32 - format.bits;
        const double scale = 1.0 / std::ldexp(1.0, format.bits - 1);
        for (std::size_t i = 0; i < count; ++i, p += width) {
            std::uint32_t raw = 0;
            // For 24 bits, the bytes 00 00 80 make 0x800000; shifting up and back by 8 gives
            // -8388608, which scales to -1.0.
            for (unsigned b = 0; b < width; ++b) raw |= static_cast<std::uint32_t>(p[b]) << (8 * b);
            const auto value = static_cast<std::int32_t>(raw << shift) >> shift;
            dst[i] = static_cast<float>(static_cast<double>(value) * scale);
        }
    }

    out->sample_rate = format.rate;
    out->channels = format.channels;
    out->samples = std::move(samples);
    return true;
}

} // namespace velmorant::dsp
