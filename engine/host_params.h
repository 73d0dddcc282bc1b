// The host parameters that set engine values directly, and how a normalised value 0..1 maps to
// each. The rack-bound parameters, "Preset" and "Pitch Bend" are handled by the audio block.
#pragma once

#include <array>
#include <atomic>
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

// Engine values that follow host parameters; the defaults are those of a new synth. The audio
// thread sets them from parameter changes and reads them while it renders, and the host's state
// calls read and write them on another thread, so each one is an atomic of its own.
struct HostValues {
    using PitchSettings = std::array<float, 4>;

    std::atomic<float> master_gain_db{0.0f};
    std::atomic<double> tempo_param_bpm{120.0}; // the tempo parameter; the host's tempo overrides it while given
    std::atomic<float> master_pitch_semitones{0.0f};
    std::atomic<std::uint8_t> key_mapped_pitch{1};
    std::atomic<std::uint8_t> key_legato{0};
    std::atomic<std::int32_t> pitch_algorithm{0}; // 0 Granular, 1 Phase vocoder, 2 Signalsmith
    // The master pitch stage's grain (ms), phase lock (on at 0.5 and above), tonality limit (Hz)
    // and formant shift (semitones), in the order of the host parameters 19 to 22.
    std::array<std::atomic<float>, 4> master_pitch_settings{40.0f, 1.0f, 0.0f, 0.0f};
    std::atomic<float> key_glide_ms{0.0f};

    PitchSettings pitch_settings() const;
    void set_pitch_settings(PitchSettings const& settings);
};
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<double>::is_always_lock_free,
              "the audio thread must never wait on a host value");

// Applies one parameter's last value (normalised; clamped to 0..1 here, not a number counts as 0).
// Ids it does not know change nothing and give false. The live state receives the values the
// editor shows.
bool set_host_value(HostValues& values, ui::LiveState& live, std::uint32_t id, double normalised);

} // namespace velmorant
