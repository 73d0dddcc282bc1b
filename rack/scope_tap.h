// One spectrum tap: the output of one EQ or CHORD RESONATOR module of the chain's path, written
// by the audio thread and read by the editor's spectrum displays without a lock. Samples are
// stored relaxed and each count is released after the sample it covers; a reader tolerates
// stale values.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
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

// `count` relaxed stores of `value` into a scope ring of `length` samples (a power of two), from
// count `from` on, as one store per count would leave it; taken in runs up to the ring's end, so no
// index is masked. The caller publishes the new count. Audio thread.
inline void store_run(std::atomic<float>* ring, std::size_t length, std::uint64_t from, std::size_t count,
                      float value) {
    auto at = static_cast<std::size_t>(from & (length - 1));
    while (count > 0) {
        std::size_t const run = std::min(count, length - at);
        for (std::size_t i = 0; i < run; ++i) ring[at + i].store(value, std::memory_order_relaxed);
        count -= run;
        at = 0;
    }
}

} // namespace velmorant::rack
