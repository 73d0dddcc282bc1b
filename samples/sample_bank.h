// The decoded samples of the current patch's sampler oscillators, handed to the audio thread as
// immutable, generation-numbered sets. Loading threads build and publish sets under the bank's mutex;
// the audio thread takes the newest set without a lock and reports the generation it took, and only
// sets older than that one are ever freed.
#pragma once

#include "dsp/sample_wav.h"
#include "model/patch.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmorant::ui {

// Results of `load_sample`.
enum SampleLoad : int {
    kSampleNone = 0, // empty reference
    kSampleLoaded = 1,
    kSampleMissing = 2,    // refused reference, no sample folder, or not a regular file
    kSampleUnreadable = 3, // unreadable, over 64 MiB, not a supported WAV, or out of memory
};

inline constexpr std::size_t kMaxSampleFileBytes = 64u * 1024 * 1024;

// Reads and decodes one referenced file; `*out` changes only on kSampleLoaded.
int load_sample(const std::string& reference, dsp::SampleWav* out);

// One decoded sample; never changed after creation, shared by every set that holds it.
struct LoadedSample {
    std::string reference;
    std::uint64_t file_size = 0;
    std::filesystem::file_time_type modified{};
    dsp::SampleWav wav;
};

// One published generation; never changed after publication.
struct SampleSet {
    std::uint64_t generation = 0;
    std::vector<std::shared_ptr<const LoadedSample>> samples; // one per distinct reference, at most 8
};

class SampleBank {
public:
    SampleBank() = default;
    SampleBank(const SampleBank&) = delete;
    SampleBank& operator=(const SampleBank&) = delete;

    // Builds the set of `patch` and publishes it when it differs from the newest one; any thread but
    // the audio thread. Decoding happens under the bank's mutex.
    void load(const Patch& patch);

    // Audio thread, once per block before rendering: the newest set (null before the first one),
    // recorded as taken so the loader keeps it alive. No lock, no allocation.
    const SampleSet* take() {
        const SampleSet* set = current.load(std::memory_order_acquire);
        if (set) taken.store(set->generation, std::memory_order_release);
        return set;
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<SampleSet>> sets; // oldest first; guarded by `mutex`
    std::atomic<const SampleSet*> current{nullptr};
    std::atomic<std::uint64_t> taken{0};
    std::uint64_t counter = 0; // guarded by `mutex`
};

// The entry of `set` whose reference equals `reference` byte for byte, or null. No allocation.
const LoadedSample* find_sample(const SampleSet* set, const char* reference);

} // namespace velmorant::ui
