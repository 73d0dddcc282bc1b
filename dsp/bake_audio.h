// One finished bake: the patch rendered at every key of its bake block, for one sample rate and
// tempo. Immutable once published; the audio thread reads it through a plain pointer.
#pragma once

#include <array>
#include <memory>
#include <vector>

namespace velmorant::dsp {

inline constexpr int kBakeSlots = 25; // the root key at slot 12, 12 keys below and above
inline constexpr int kBakeRootSlot = 12;

struct BakeAudio {
    double rate = 0.0;        // the sample rate it was rendered for; other rates play nothing
    double beat_frames = 0.0; // 60 x rate / tempo
    int beats = 4;
    // Interleaved stereo, ceil(4 x beat_frames) + 4 frames per filled slot; empty slots are null.
    std::array<std::shared_ptr<const std::vector<float>>, kBakeSlots> keys{};
};

} // namespace velmorant::dsp
