// Feeds arbitrary bytes to the preview decoder and outline: community previews come from the
// network. Seeds: a WAV file, and corpus/preview_audio/sine.mp3 (0.1 s of a 440 Hz sine) made with
//   sox -n -r 44100 -c 1 -b 16 sine.wav synth 0.1 sine 440
//   lame -t --quiet -b 32 --resample 44.1 sine.wav sine.mp3
#include "samples/preview_audio.h"
#include "samples/preview_shape.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    velmorant::dsp::SampleWav wav;
    if (velmorant::ui::decode_preview_clip(bytes, &wav)) {
        if (wav.channels != 1 && wav.channels != 2) std::abort();
        if (wav.sample_rate == 0 || wav.samples.size() % wav.channels != 0) std::abort();
        for (float v : wav.samples)
            if (!std::isfinite(v)) std::abort();
        // A WAV file may hold no frames; its outline is then empty.
        std::size_t const bins = wav.frames() > 0 ? velmorant::ui::kPreviewShapeBins : 0;
        if (velmorant::ui::preview_shape(wav).size() != bins) std::abort();
    }
    return 0;
}
