// Preset-preview audio from the bytes of a whole file: WAV through the sample decoder, anything
// else as MPEG audio, and the trim of leading and trailing silence. Editor thread; no state kept
// between calls.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/sample_wav.h"

namespace velmorant::ui {

inline constexpr std::size_t kMaxPreviewFrames = 2'646'000; // an MPEG preview: 60 s at 44,100 Hz

// Decodes WAV ("RIFF" first) or MPEG audio into `*out`. False, with `*out` exactly as it was, for
// fewer than 12 bytes, a refused WAV file, MPEG audio that is not 1 or 2 channels, changes format
// midway or holds more than kMaxPreviewFrames frames, and bytes without any audio.
bool decode_preview_audio(std::vector<std::uint8_t> const& bytes, dsp::SampleWav* out);

// Cuts a lead-in of at most 2,400 silent frames and the trailing silence in place, unless less than
// a quarter second would remain; a silent frame has every sample within +-0.002.
void trim_preview_silence(dsp::SampleWav* wav);

// Decodes and trims into `*out` (which must not be null); `*out` is untouched when decoding fails.
bool decode_preview_clip(std::vector<std::uint8_t> const& bytes, dsp::SampleWav* out);

} // namespace velmorant::ui
