/*
 * Reduces a clip to one byte per bin for a waveform outline. A first pass over the samples, mixed
 * to mono, gives each bin a loudness and a roughness; a second scales both by their largest values
 * in the clip and blends them, so the outline shows relative, not absolute, level. A clip without
 * a whole frame gives an empty result.
 */
#include "samples/preview_shape.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmorant::ui {

std::vector<std::uint8_t> preview_shape(dsp::SampleWav const& clip) {
    std::uint64_t const c = clip.channels;
    std::uint64_t const frames = c ? clip.samples.size() / c : 0;
    if (frames == 0) return {};

    std::array<double, kPreviewShapeBins> level{};
    std::array<double, kPreviewShapeBins> roughness{};
    float const* const s = clip.samples.data();
    for (std::uint64_t bin = 0; bin < kPreviewShapeBins; ++bin) {
        // Neighbouring bins share an edge, so each frame is counted once: 10 frames over 4 bins
        // would split at 0, 2, 5, 7 and 10. With fewer frames than bins, some stay empty and keep
        // zero.
        std::uint64_t const first = bin * frames / kPreviewShapeBins;
        std::uint64_t const end = (bin + 1) * frames / kPreviewShapeBins;
        if (first == end) continue;
        double squares = 0.0;
        double sum = 0.0;    // of |m|
        double motion = 0.0; // of |m(j) - m(j - 1)| within the bin
        double previous = 0.0;
        for (std::uint64_t j = first; j < end; ++j) {
            // Channels in opposite phase cancel, as they would on a mono speaker.
            double m = 0.0;
            for (std::uint64_t ch = 0; ch < c; ++ch) m += static_cast<double>(s[j * c + ch]);
            m /= static_cast<double>(c);
            squares += m * m;
            sum += std::fabs(m);
            if (j > first) motion += std::fabs(m - previous);
            previous = m;
        }
        level[bin] = std::sqrt(squares / static_cast<double>(end - first));
        // Independent of volume: a steady value gives 0, while 0.5, -0.5, 0.5, -0.5 gives 3 / 2 =
        // 1.5. Near-silent bins count as smooth.
        roughness[bin] = sum > 1e-6 ? motion / sum : 0.0;
    }

    // The floor keeps a silent clip from dividing by zero; its bytes all become 0.
    double const level_max = std::max(1e-9, *std::max_element(level.begin(), level.end()));
    double const roughness_max = std::max(1e-9, *std::max_element(roughness.begin(), roughness.end()));
    std::vector<std::uint8_t> shape(kPreviewShapeBins);
    for (std::size_t bin = 0; bin < kPreviewShapeBins; ++bin) {
        double const r = roughness[bin] / roughness_max;
        double const l = level[bin] / level_max;
        // Loudness scales the whole value, and roughness lifts it from 30% to 100%: r = 0.25 and l
        // = 0.5 give 0.325, stored as 83.
        double const v = (std::sqrt(r) * 0.7 + 0.3) * l;
        shape[bin] = v < 0.0 ? 0 : v > 1.0 ? 255 : static_cast<std::uint8_t>(std::round(255.0 * v));
    }
    return shape;
}

} // namespace velmorant::ui
