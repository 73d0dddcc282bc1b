// Feeds arbitrary bytes to the WAV decoder: sample files and previews come from users and the network.
#include "dsp/sample_wav.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    velmorant::dsp::SampleWav wav;
    if (velmorant::dsp::decode_sample_wav(bytes, &wav)) {
        if (wav.channels != 1 && wav.channels != 2) std::abort();
        if (wav.sample_rate == 0 || wav.samples.size() % wav.channels != 0) std::abort();
        for (float v : wav.samples)
            if (!std::isfinite(v)) std::abort();
    }
    return 0;
}
