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

#include "model/host_parameters.h"
#include "model/patch.h"
#include "vst3/stream.h"

namespace velmorant {

inline constexpr std::size_t kStateNameBytes = 128;   // at most 127 bytes of text, zero-padded
inline constexpr std::size_t kStateAuthorBytes = 129; // at most 128 bytes of text, zero-padded
// What a restore accepts; the writer never produces more.
inline constexpr std::int32_t kMaxStateBlobBytes = 65536;
inline constexpr std::uint32_t kMaxStateBlockBytes = 1048576;

// Ranges of the values a restore repairs: those of the host parameters they mirror.
namespace detail {
constexpr float host_min(ui::HostParamId id) {
    return float(ui::host_parameter(id).min);
}
constexpr float host_max(ui::HostParamId id) {
    return float(ui::host_parameter(id).max);
}
constexpr float host_default(ui::HostParamId id) {
    return float(ui::host_parameter(id).default_value);
}
} // namespace detail
inline constexpr float kMinMasterGainDb = detail::host_min(ui::kParamMaster);
inline constexpr float kMaxMasterGainDb = detail::host_max(ui::kParamMaster);
inline constexpr float kDefaultMasterGainDb = detail::host_default(ui::kParamMaster);
inline constexpr float kMinTempoBpm = detail::host_min(ui::kParamTempo);
inline constexpr float kMaxTempoBpm = detail::host_max(ui::kParamTempo);
inline constexpr float kDefaultTempoBpm = detail::host_default(ui::kParamTempo);
inline constexpr float kMaxMasterPitchSemitones = detail::host_max(ui::kParamMasterPitch);
static_assert(detail::host_min(ui::kParamMasterPitch) == -kMaxMasterPitchSemitones);
inline constexpr float kMaxKeyGlideMs = detail::host_max(ui::kParamKeyTrackingGlide);
inline constexpr std::array<float, 4> kMinPitchSettings = {
    detail::host_min(ui::kParamMasterPitchGrain), detail::host_min(ui::kParamMasterPitchPhaseLock),
    detail::host_min(ui::kParamMasterPitchTonality), detail::host_min(ui::kParamMasterPitchFormants)};
inline constexpr std::array<float, 4> kMaxPitchSettings = {
    detail::host_max(ui::kParamMasterPitchGrain), detail::host_max(ui::kParamMasterPitchPhaseLock),
    detail::host_max(ui::kParamMasterPitchTonality), detail::host_max(ui::kParamMasterPitchFormants)};
static_assert(ui::kMasterSettingIds ==
                  std::array<std::uint32_t, 4>{ui::kParamMasterPitchGrain, ui::kParamMasterPitchPhaseLock,
                                               ui::kParamMasterPitchTonality, ui::kParamMasterPitchFormants},
              "the state's pitch settings are the master pitch settings, in their order");

// The engine-side values the state carries besides its patches.
struct StateValues {
    std::int32_t program = 0;
    float master_gain_db = kDefaultMasterGainDb;
    float tempo_bpm = kDefaultTempoBpm;
    float master_pitch_semitones = detail::host_default(ui::kParamMasterPitch);
    std::int32_t key_mapped_pitch = std::int32_t(detail::host_default(ui::kParamKeyMappedPitch));
    std::int32_t pitch_algorithm = 0; // 0 Granular, 1 Phase vocoder, 2 Signalsmith
    std::array<float, ui::kMasterSettingIds.size()> pitch_settings =
        ui::kMasterSettingDefaults; // grain ms, phase lock, tonality Hz, formants st
    std::int32_t ab_slot = 0;
    float key_glide_ms = detail::host_default(ui::kParamKeyTrackingGlide);
    std::int32_t key_legato = std::int32_t(detail::host_default(ui::kParamKeyTrackingLegato));
};

// A state ready to be written: the patches already encoded, so the writer needs no lock.
struct StateBytes {
    StateValues values;
    std::vector<std::uint8_t> blob;
    std::array<char, kStateNameBytes> name{};
    std::array<char, kStateAuthorBytes> author{};
    std::vector<std::uint8_t> editor; // empty: no editor copy
    std::array<char, kStateNameBytes> editor_name{};
    std::vector<std::uint8_t> other; // empty: the other slot has no patch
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
