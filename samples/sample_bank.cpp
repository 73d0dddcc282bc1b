/*
 * Turns a patch into a set of decoded WAV files and hands it to the audio thread. The load method
 * walks the oscillators in patch order, resolves each reference, and either takes an entry over
 * from the newest set or has load_sample decode the file. A set that differs is published through
 * current, and older sets are then freed by the generation that take recorded. Entries are looked
 * up by reference with find_sample.
 */
#include "samples/sample_bank.h"

#include "samples/sample_folder.h"
#include "user/files.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace velmorant::ui {
namespace {

// The reference text of a sampler oscillator, or empty for any other oscillator.
std::string sampler_reference(const Oscillator& osc) {
    if (osc.kind != OscKind::Sampler || osc.sample[0] == '\0') return {};
    return std::string(osc.sample, strnlen(osc.sample, sizeof osc.sample));
}

bool same_entries(const SampleSet& a, const SampleSet& b) {
    // Entries compare as pointers, so a file decoded anew counts as a change, and so does another
    // order. The size test comes first because std::equal reads as many entries from b as a holds.
    return a.samples.size() == b.samples.size() &&
           std::equal(a.samples.begin(), a.samples.end(), b.samples.begin());
}

} // namespace

int load_sample(const std::string& reference, dsp::SampleWav* out) {
    if (reference.empty()) return kSampleNone;
    const std::filesystem::path path = resolve_sample_reference(reference);
    if (path.empty()) return kSampleMissing;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::status(path, ec)) || ec) return kSampleMissing;
    try {
        std::vector<std::uint8_t> bytes;
        if (!read_file(path, &bytes, kMaxSampleFileBytes)) return kSampleUnreadable;
        if (!dsp::decode_sample_wav(bytes, out)) return kSampleUnreadable;
    } catch (const std::bad_alloc&) {
        return kSampleUnreadable;
    }
    return kSampleLoaded;
}

void SampleBank::load(const Patch& patch) {
    std::lock_guard<std::mutex> lock(mutex);
    const SampleSet* prev = sets.empty() ? nullptr : sets.back().get();
    auto next = std::make_unique<SampleSet>();

    const int count = std::min<int>(patch.osc_order.count, kOscillatorSlots);
    for (int i = 0; i < count; ++i) {
        const int slot = patch.osc_order.items[static_cast<std::size_t>(i)];
        if (slot < 0 || slot >= kOscillatorSlots) continue;
        const std::string reference = sampler_reference(patch.oscillators[static_cast<std::size_t>(slot)]);
        if (reference.empty()) continue;
        const auto same_reference = [&](const std::shared_ptr<const LoadedSample>& s) {
            return s->reference == reference;
        };
        if (std::any_of(next->samples.begin(), next->samples.end(), same_reference)) continue;

        const std::filesystem::path path = resolve_sample_reference(reference);
        if (path.empty()) continue;
        // Size and time are read before decoding. If the file changes in between, the entry
        // carries the old stamp, so the next load finds a mismatch and decodes again.
        std::error_code size_ec, time_ec;
        const std::uintmax_t size = std::filesystem::file_size(path, size_ec);
        const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, time_ec);
        if (size_ec || time_ec) continue;

        if (prev) {
            auto reuse = std::find_if(prev->samples.begin(), prev->samples.end(), [&](const auto& s) {
                return s->reference == reference && s->file_size == size && s->modified == modified;
            });
            if (reuse != prev->samples.end()) {
                next->samples.push_back(*reuse);
                continue;
            }
        }
        auto sample = std::make_shared<LoadedSample>();
        sample->reference = reference;
        sample->file_size = size;
        sample->modified = modified;
        // A file that fails is left out of the set, so find_sample gives null for it and the next
        // load tries it again.
        if (load_sample(reference, &sample->wav) == kSampleLoaded) next->samples.push_back(std::move(sample));
    }

    // With no earlier set, a patch without loadable samples publishes nothing and current stays
    // null. After a set with samples, an empty one is published to replace it.
    if (prev ? same_entries(*next, *prev) : next->samples.empty()) return;

    // Generations start at 1, so a 0 in taken means no set was taken yet and nothing is erased
    // below.
    next->generation = ++counter;
    SampleSet* published = next.get();
    sets.push_back(std::move(next));
    current.store(published, std::memory_order_release);

    // The audio thread can no longer reach a set older than the one it last took.
    const std::uint64_t in_use = taken.load(std::memory_order_acquire);
    // With generations 3, 4 and 5 stored and 4 taken, only 3 goes. Samples it shares with 4 or 5
    // live on through their shared pointers.
    sets.erase(
        std::remove_if(sets.begin(), sets.end(),
                       [in_use](const std::unique_ptr<SampleSet>& s) { return s->generation < in_use; }),
        sets.end());
}

const LoadedSample* find_sample(const SampleSet* set, const char* reference) {
    if (!set || !reference || reference[0] == '\0') return nullptr;
    const std::size_t length = std::strlen(reference);
    for (const auto& sample : set->samples)
        if (sample->reference.size() == length &&
            std::memcmp(sample->reference.data(), reference, length) == 0)
            return sample.get();
    return nullptr;
}

} // namespace velmorant::ui
