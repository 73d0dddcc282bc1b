// The waveform outline of a preview: 160 bytes, one per equal slice of the clip in time order, each
// the slice's loudness relative to the loudest slice, raised for slices whose signal moves more
// from frame to frame. Stored in the preview cache and drawn from there.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/sample_wav.h"

namespace velmorant::ui {

inline constexpr std::size_t kPreviewShapeBins = 160;

// 160 shape bytes, or an empty vector for a clip without channels or whole frames. Pure.
std::vector<std::uint8_t> preview_shape(dsp::SampleWav const& clip);

} // namespace velmorant::ui
