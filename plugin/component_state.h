// The component state: the byte stream a host keeps in its project and hands back on reopening.
// A header block (tag, program, master gain, tempo, the patch blob, name and author, the editor's
// copy as preset bytes and its name) is followed by the tagged sections "PITC", "MPGS", "1SBA",
// "GLD1" and "LEG1", always in this order. The older headers "0LVA" and "0LVB" are read too.
// Everything here runs on a host thread and allocates; nothing touches the plug-in object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/patch.h"
#include "vst3/stream.h"

namespace velmorant {

inline constexpr std::size_t kStateNameBytes = 128;   // at most 127 bytes of text, zero-padded
inline constexpr std::size_t kStateAuthorBytes = 129; // at most 128 bytes of text, zero-padded
// What a restore accepts; the writer never produces more.
inline constexpr std::int32_t kMaxStateBlobBytes = 65536;
inline constexpr std::uint32_t kMaxStateBlockBytes = 1048576;

// Ranges of the values a restore repairs: those of the host parameters they mirror.
inline constexpr float kMinMasterGainDb = -24.0f, kMaxMasterGainDb = 6.0f, kDefaultMasterGainDb = 0.0f;
inline constexpr float kMinTempoBpm = 40.0f, kMaxTempoBpm = 300.0f, kDefaultTempoBpm = 120.0f;
inline constexpr float kMaxMasterPitchSemitones = 24.0f;
inline constexpr float kMaxKeyGlideMs = 1000.0f;
inline constexpr std::array<float, 4> kMinPitchSettings = {10.0f, 0.0f, 0.0f, -12.0f};
inline constexpr std::array<float, 4> kMaxPitchSettings = {40.0f, 1.0f, 20000.0f, 12.0f};

// The engine-side values the state carries besides its patches.
struct StateValues {
    std::int32_t program = 0;
    float master_gain_db = kDefaultMasterGainDb;
    float tempo_bpm = kDefaultTempoBpm;
    float master_pitch_semitones = 0.0f;
    std::int32_t key_mapped_pitch = 1;
    std::int32_t pitch_algorithm = 0; // 0 Granular, 1 Phase vocoder, 2 Signalsmith
    std::array<float, 4> pitch_settings{40.0f, 1.0f, 0.0f, 0.0f}; // grain ms, phase lock, tonality Hz, formants st
    std::int32_t ab_slot = 0;
    float key_glide_ms = 0.0f;
    std::int32_t key_legato = 0;
};

// A state ready to be written: the patches already encoded, so the writer needs no lock.
struct StateBytes {
    StateValues values;
    std::vector<std::uint8_t> blob;
    std::array<char, kStateNameBytes> name{};
    std::array<char, kStateAuthorBytes> author{};
    std::vector<std::uint8_t> editor;      // empty: no editor copy
    std::array<char, kStateNameBytes> editor_name{};
    std::vector<std::uint8_t> other;       // empty: the other slot has no patch
    std::vector<std::uint8_t> other_editor;
};

// Encodes the current patch and the editor copy (null: none). False when memory ran out, so a
// caller never saves a state with a patch silently missing.
bool pack_current(StateBytes& out, const ui::Patch& patch, const ui::Patch* editor);
// Encodes the other A/B slot's patch (with its program) and editor copy; null pointers are absent.
bool pack_other_slot(StateBytes& out, const ui::Patch* other, std::int32_t other_program,
                     const ui::Patch* other_editor);
// Writes the whole stream. False at the first write the stream refuses or completes short; the
// bytes already written stay in the stream.
bool write_component_state(Steinberg::IBStream& stream, const StateBytes& bytes);

// A restored state, every value repaired to its range. The other slot's patch and the second
// block's editor copy are present only when they decoded.
struct RestoredState {
    StateValues values;
    std::unique_ptr<ui::Patch> patch;
    std::unique_ptr<ui::Patch> editor;       // null: no editor copy
    std::unique_ptr<ui::Patch> other;        // null: no usable "1SBA" section
    std::int32_t other_program = 0;          // 0..11, meaningful with `other`
    std::unique_ptr<ui::Patch> other_editor; // the second "1SBA" block when it decoded
};

// Reads a stream written by write_component_state or by an older version. Null when the stream is
// refused (unknown header, damaged header block or patches, or no memory); the sections after the
// header block never refuse: what is missing or damaged there keeps its default.
std::unique_ptr<RestoredState> read_component_state(Steinberg::IBStream& stream);

} // namespace velmorant
