// The older preset model (three fixed oscillators, a fixed effect chain, eight modulators) and its
// conversion into a patch. An in-memory record only; it has no stored form of its own.
#pragma once

#include <array>
#include <cstdint>

#include "model/patch.h"

namespace velmorant::legacy {

// One of the three fixed oscillators, with its own amplitude envelope.
struct PresetOscillator {
    int32_t wave = 0;
    uint8_t on = 0;
    uint8_t adsr_on = 0;
    uint8_t adsr_mode = 0;
    float octave = 0.0f;
    float semitone = 0.0f;
    float fine = 0.0f;
    float level = 0.0f;
    float wt_position = 0.0f;
    float blend = 0.0f;
    float phase = 0.0f;
    float high_cut = 0.0f;
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
    float env_length = 0.0f; // beats
    int32_t env_count = 0;
    std::array<ShapePt, kPitchPoints> env_points{};
};

// A route of the older model; targets are fixed codes of the older chain.
struct PresetRoute {
    int32_t source = 0; // older modulator 0..7
    int32_t target_code = 0;
    float depth = 0.0f;
    int32_t bipolar = 0;
    float offset = 0.0f;
    float curve = 0.0f;
    uint8_t range = 0;
};

inline constexpr int kPresetOscillators = 3;
inline constexpr int kPresetEnvelopes = 8;
inline constexpr int kPresetRoutes = 32;
inline constexpr int kPresetShortEq = 8;

// A default-constructed record is all zero except for the ideal note (none).
struct PresetData {
    const char* name = nullptr;
    std::array<PresetOscillator, kPresetOscillators> oscillators{};
    PitchData pitch{};
    uint8_t shaper_on = 0;
    float shaper_mix = 0.0f;
    int32_t shaper_count = 0;
    std::array<float, kShaperPoints> shaper_x{};
    std::array<float, kShaperPoints> shaper_y{};
    std::array<BandData, kPresetShortEq> pre_clip_bands{};
    std::array<BandData, ui::kEqBands> main_bands{};
    std::array<BandData, kPresetShortEq> post_bands{};
    std::array<BandData, kPresetShortEq> side_bands{};
    std::array<BandData, kPresetShortEq> post_side_bands{};
    uint8_t pre_clip_on = 0;
    uint8_t main_on = 0;
    uint8_t post_on = 0;
    uint8_t side_on = 0;
    uint8_t post_side_on = 0;
    float clipper_drive = 0.0f;
    float clipper_ceiling = 0.0f;
    float drive = 0.0f; // first parameter of the drive slot
    float tube_drive = 0.0f;
    float clipper_knee = 0.0f;
    uint8_t clipper_off = 0;
    float level = 0.0f; // dB
    std::array<EnvData, kPresetEnvelopes> envelopes{};
    int32_t route_count = 0; // at most 32 are read
    std::array<PresetRoute, kPresetRoutes> routes{};
    uint8_t phase_sync = 0;
    int32_t retrigger = 0;
    float drive_mode = 0.0f; // saturator or hard clip in the drive slot
    float delay_on = 0.0f;   // the drive slot is a delay above 0.5
    float delay_time = 0.0f;
    float delay_feedback = 0.0f;
    uint8_t phaser_on = 0; // the drive slot is a phaser
    float phaser_depth = 0.0f;
    float phaser_feedback = 0.0f;
    float flanger_wet = 0.0f;
    float flanger_time = 0.0f;
    float flanger_feedback = 0.0f;
    uint8_t gate_on = 0;
    uint8_t gate_last = 0; // tail gate at the end of the chain, else right after the main EQ
    std::array<float, 4> gate{};
    std::array<float, 6> space{};
    uint8_t space_off = 0;
    int32_t ideal_note = -1;
};

static_assert(std::is_trivially_copyable_v<PresetData>);

// Values are carried over as the older model held them; the result keeps `p.name` as given.
ui::Patch from_preset(const PresetData& p);

} // namespace velmorant::legacy
