// One spectrum tap: the output of one EQ or CHORD RESONATOR module of the chain's path, written
// by the audio thread and read by the editor's spectrum displays without a lock. Samples are
// stored relaxed and each count is released after the sample it covers; a reader tolerates
// stale values.
#pragma once

#include <atomic>
#include <cstdint>

namespace velmorant::rack {

inline constexpr int kScopeTapCount = 32;
inline constexpr int kScopeTapLength = 8192; // a sample is stored at index count & 8191

struct ScopeTap {
    std::atomic<std::int32_t> id{0};          // stable id of the module feeding it, 0 when the tap is free
    std::atomic<float> left[kScopeTapLength]; // zero-initialised
    std::atomic<std::uint64_t> left_written{0};
    std::atomic<float> right[kScopeTapLength];
    std::atomic<std::uint64_t> right_written{0};
};

} // namespace velmorant::rack
