// One TAIL GATE display block: a ring of 5 ms entries written by the audio thread and read by the
// editor's gate scope without a lock. Fields are stored relaxed and the count is released after
// the entry it covers, so an entry is complete before the count moves past it.
#pragma once

#include <atomic>
#include <cstdint>

namespace velmorant::rack {

inline constexpr int kGateDisplayCount = 4; // only the first four gates of a path get one
inline constexpr int kGateDisplayEntries = 128;

struct GateDisplayEntry {
    std::atomic<std::int32_t> id{0};      // stable id of the gate that wrote it
    std::atomic<float> key_min{0.0f};     // lowest key (dry rack input) in the entry's period
    std::atomic<float> key_max{0.0f};     // highest key
    std::atomic<float> input_peak{0.0f};  // largest |input| of both channels
    std::atomic<float> output_peak{0.0f}; // largest |output| of both channels
    std::atomic<float> mean_gain{0.0f};   // mean gate gain 0..1 over the period
};

struct GateDisplay {
    GateDisplayEntry entries[kGateDisplayEntries];
    // Entries written so far; the next one goes to written % 128.
    std::atomic<std::uint32_t> written{0};
};

} // namespace velmorant::rack
