// The host parameters that set engine values directly, and how a normalised value 0..1 maps to
// each. The rack-bound parameters, "Preset" and "Pitch Bend" are handled by the audio block.
#pragma once

#include <array>
#include <cstdint>

#include "engine/live_state.h"

namespace velmorant {

// Host parameter ids the engine reads.
enum MasterPitchSetting { kGrainMs = 0, kPhaseLock, kTonalityHz, kFormantSemitones };

enum HostParamId : std::uint32_t {
    kParamPreset = 0,
    kParamMaster = 1,
    kParamTempo = 2,
    kParamSpaceAmount = 10,
    kParamSideLowCut = 11,
    kParamClipColour = 12,
    kParamDryWet = 13,
    kParamMasterPitch = 15,
    kParamKeyMappedPitch = 16,
    kParamPitchAlgorithmLegacy = 17,
    kParamPitchAlgorithm = 18,
    kParamMasterPitchGrain = 19,
    kParamMasterPitchPhaseLock = 20,
    kParamMasterPitchTonality = 21,
    kParamMasterPitchFormants = 22,
    kParamKeyTrackingGlide = 23,
    kParamEnvelopeOverride = 24,
    kParamEnvelopeOverrideOn = 25,
    kParamEnvelopeOverrideRestart = 26,
    kParamPitchBend = 27,
    kParamKeyTrackingLegato = 28,
};

// Engine values that follow host parameters; the defaults are those of a new synth.
struct HostValues {
    float master_gain_db = 0.0f;
    double tempo_param_bpm = 120.0; // the tempo parameter; the host's tempo overrides it while given
    float master_pitch_semitones = 0.0f;
    std::uint8_t key_mapped_pitch = 1;
    std::uint8_t key_legato = 0;
    std::int32_t pitch_algorithm = 0; // 0 Granular, 1 Phase vocoder, 2 Signalsmith
    // The master pitch stage's grain (ms), phase lock (on at 0.5 and above), tonality limit (Hz)
    // and formant shift (semitones), in the order of the host parameters 19 to 22.
    std::array<float, 4> master_pitch_settings{40.0f, 1.0f, 0.0f, 0.0f};
    float key_glide_ms = 0.0f;
};

// Applies one parameter's last value (normalised). Ids it does not know change nothing and give
// false. The live state receives the values the editor shows.
bool set_host_value(HostValues& values, ui::LiveState& live, std::uint32_t id, double v);

} // namespace velmorant
