// The block shared by the engine and the editor: copies of the engine's and the editor's patches
// (under `mutex`), request slots that the editor sets and the audio thread consumes, and values
// the audio thread publishes for display. One lives in each synth for as long as the synth.
//
// Every field that one thread writes and another reads without the mutex is an atomic: writers
// store with release order, readers load with acquire order (per-sample display values may use
// relaxed order; their counters are released after them). A reader accepts stale values.
// Lock order everywhere: the synth's patch mutex before `mutex`.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>

#include "model/host_binding.h"
#include "model/patch.h"
#include "rack/gate_display.h"
#include "rack/scope_tap.h"
#include "samples/preview_player.h"

namespace velmorant::ui {

inline constexpr int kScopeLength = 8192; // the scope keeps the last 8192 output samples
inline constexpr int kLiveModulators = 19;
inline constexpr int kLiveOscillators = 8;
inline constexpr int kLiveBoundParams = static_cast<int>(ui::kHostBinding.size());
inline constexpr int kLiveKeys = 128;
inline constexpr int kLiveBakeSlots = 25;

template <class T, std::size_t N> using SharedArray = std::array<std::atomic<T>, N>;

// A bake block in one word, so the engine and the keyboard never read a block made of two drafts:
// the key's 32 bits above the keys below and the keys above, 16 bits each. The sizes of a stored
// draft are 0..12; larger ones do not survive the packing.
constexpr std::uint64_t pack_bake_draft(BakeBlock const& block) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(block.key)) << 32) |
           (static_cast<std::uint64_t>(static_cast<std::uint16_t>(block.below)) << 16) |
           static_cast<std::uint16_t>(block.above);
}
constexpr BakeBlock unpack_bake_draft(std::uint64_t word) {
    return BakeBlock{static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32)),
                     static_cast<std::int16_t>(static_cast<std::uint16_t>(word >> 16)),
                     static_cast<std::int16_t>(static_cast<std::uint16_t>(word))};
}

struct LiveState {
    LiveState();
    LiveState(LiveState const&) = delete;
    LiveState& operator=(LiveState const&) = delete;

    std::atomic<std::int32_t> program{0};

    // Guards engine_patch, editor_patch and has_editor_patch.
    std::mutex mutex;
    Patch engine_patch{};
    Patch editor_patch{};
    std::uint8_t has_editor_patch = 0;
    std::atomic<std::int32_t> patch_serial{0}; // a change means: reread the patch copies

    // (left + right) / 2 of every output sample, at index scope_written & 8191.
    SharedArray<float, kScopeLength> scope{};
    std::atomic<std::uint64_t> scope_written{0};
    // Spectrum taps of the effect chain; about 2 MB, so it lives on the heap.
    std::unique_ptr<rack::ScopeTap[]> scope_taps;
    std::array<rack::GateDisplay, rack::kGateDisplayCount> gate_displays{};

    std::atomic<float> master_value{0.8f};
    std::atomic<float> master_pitch_value{0.5f};    // (master pitch semitones + 24) / 48
    std::atomic<float> effective_pitch_value{0.5f}; // (pitch in effect + 24) / 48
    std::atomic<std::uint8_t> key_mapped_pitch{1};
    std::atomic<std::uint8_t> key_legato{0};
    std::atomic<float> key_glide_seconds{0.0f};
    std::atomic<std::int32_t> pitch_algorithm{0};
    // Grain ms, phase lock, tonality Hz, formant semitones.
    SharedArray<float, ui::kMasterSettingIds.size()> pitch_settings{
        ui::kMasterSettingDefaults[0], ui::kMasterSettingDefaults[1], ui::kMasterSettingDefaults[2],
        ui::kMasterSettingDefaults[3]};

    std::atomic<std::uint8_t> envelope_override_on{0};
    std::atomic<float> envelope_override_beats{0.0f};
    std::atomic<std::uint8_t> envelope_override_restart{0};

    SharedArray<float, kLiveModulators> modulator_values{};
    SharedArray<float, kLiveModulators> modulator_positions{};
    std::atomic<std::int32_t> preview_modulator{-1}; // -1: none
    std::atomic<std::uint8_t> key_held{0};

    SharedArray<float, kLiveOscillators> sample_levels{};
    SharedArray<float, kLiveOscillators> sample_positions{}; // -1: no sample playing
    // Host-bound rack parameters, one per host-binding row: value, and the module's stable id.
    SharedArray<float, kLiveBoundParams> bound_values{};
    SharedArray<std::int32_t, kLiveBoundParams> bound_ids{};

    SharedArray<std::uint8_t, kLiveKeys> keys_down{};
    std::atomic<std::int32_t> voice_key{-1};

    // -2 idle; the editor arms it with -1 and the first note-on swaps in its key.
    std::atomic<std::int32_t> captured_note{-2};

    std::atomic<std::int32_t> tool_mode{0}; // 0 none, 2 envelope freezer
    std::atomic<std::int32_t> freezer_pattern{0};
    std::atomic<std::int32_t> freezer_rejected_key{-1};
    std::atomic<std::uint8_t> freezer_key_set{0};
    std::atomic<float> freezer_beat{0.0f};
    // The chosen beat and freeze key + 1 in one word; see pack_freezer_choice.
    std::atomic<std::uint64_t> freezer_choice{0};

    // The pitch baker dialog's draft block, packed by pack_bake_draft; key -1: no draft. Only the
    // editor writes it.
    std::atomic<std::uint64_t> bake_draft{pack_bake_draft(BakeBlock{})};
    std::atomic<std::uint8_t> bake_ready{0};
    std::atomic<std::uint8_t> bake_busy{0};
    SharedArray<float, kLiveBakeSlots> bake_progress{};

    std::atomic<float> host_tempo{0.0f};         // 0 when the host gives none
    std::atomic<std::int32_t> latency_serial{0}; // a change means: the latency changed

    std::atomic<std::int32_t> ab_switch_request{-1}; // slot 0 or 1; the engine clears it to -1
    std::atomic<std::int32_t> ab_active{0};
    std::atomic<std::int32_t> ab_copy_request{-1}; // source slot; the engine clears it to -1

    std::atomic<std::int32_t> preview_key{-1};
    std::atomic<std::int32_t> preview_tempo{150};
    std::atomic<std::int32_t> preview_serial{0}; // +1 starts a sound preview

    // The browser's preset-preview clip, mixed into real-time output after each block.
    PreviewPlayer preview;
};

// The draft as one load sees it.
inline BakeBlock bake_draft_of(LiveState const& live) {
    return unpack_bake_draft(live.bake_draft.load(std::memory_order_acquire));
}
// Ends the draft: its key becomes -1 and its sizes stay, in one read-modify-write, since two views of
// one plug-in may write it from two editor threads.
inline void end_bake_draft(LiveState& live) {
    std::uint64_t word = live.bake_draft.load(std::memory_order_acquire);
    BakeBlock ended = unpack_bake_draft(word);
    ended.key = -1;
    while (!live.bake_draft.compare_exchange_weak(word, pack_bake_draft(ended), std::memory_order_acq_rel)) {
        ended = unpack_bake_draft(word);
        ended.key = -1;
    }
}

// freezer_choice holds the beat's float bits in the low word and freeze key + 1 in the high word,
// so a reader always sees a beat and a key that belong together.
constexpr std::uint64_t pack_freezer_choice(float beat, std::int32_t key_plus_one) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key_plus_one)) << 32) |
           std::bit_cast<std::uint32_t>(beat);
}
constexpr float freezer_choice_beat(std::uint64_t choice) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(choice & 0xFFFFFFFFu));
}
constexpr std::int32_t freezer_choice_key_plus_one(std::uint64_t choice) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(choice >> 32));
}

} // namespace velmorant::ui
