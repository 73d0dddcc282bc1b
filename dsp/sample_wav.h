// Decoded sample audio and the WAV decoder that makes it. A SampleWav is shared read-only between
// the sample loader, the preview player and the sampler oscillators once it is handed out.
#pragma once

#include <cstdint>
#include <vector>

namespace velmorant::dsp {

struct SampleWav {
    std::uint32_t sample_rate = 0; // Hz, exactly as the file stores it
    std::uint16_t channels = 0;    // 1 or 2 after a successful decode
    std::vector<float> samples;    // interleaved frame after frame

    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Decodes a whole WAV file: PCM 8/16/24/32-bit or 32-bit float, mono or stereo. False (and `*out`
// untouched) for anything else, for damaged files and for NaN or infinite float samples.
bool decode_sample_wav(const std::vector<std::uint8_t>& bytes, SampleWav* out);

} // namespace velmorant::dsp
