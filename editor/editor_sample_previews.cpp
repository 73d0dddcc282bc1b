// The outlines of referenced samples that the oscillator panel draws, cached per reference until the
// patch or the samples change. Editor thread.
#include <algorithm>
#include <cstddef>

#include "editor/editor.h"
#include "samples/sample_bank.h"

namespace velmorant::ui {

void Editor::refresh_samples() {
    sample_previews_.clear();
    load_samples();
}

SamplePreview const& Editor::sample_preview(std::string const& reference) {
    auto const found = sample_previews_.find(reference);
    if (found != sample_previews_.end()) return found->second;
    SamplePreview preview;
    dsp::SampleWav wav;
    preview.status = load_sample(reference, &wav);
    std::size_t const frames = wav.frames();
    // Any other status, or a sample without frames, keeps only the status.
    if (preview.status == kSampleLoaded && frames > 0) {
        std::size_t const channels = wav.channels;
        preview.channels = wav.channels;
        preview.seconds = wav.sample_rate ? double(frames) / double(wav.sample_rate) : 0.0;
        constexpr std::size_t columns = kSamplePreviewColumns;
        for (std::size_t j = 0; j < columns; ++j) {
            // Each column covers at least one frame, so a short sample still fills every column.
            std::size_t const begin = j * frames / columns;
            std::size_t const end = std::min(std::max((j + 1) * frames / columns, begin + 1), frames);
            SamplePeak& peak = preview.peaks[j];
            for (std::size_t i = begin * channels; i < end * channels; ++i) {
                peak.min = std::min(peak.min, wav.samples[i]);
                peak.max = std::max(peak.max, wav.samples[i]);
            }
        }
    }
    return sample_previews_.emplace(reference, preview).first->second;
}

} // namespace velmorant::ui
