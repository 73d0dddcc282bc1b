// The host parameters that set engine values directly, and how a normalised value 0..1 maps to
// each. The rack-bound parameters, "Preset" and "Pitch Bend" are handled by the audio block.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/live_state.h"
#include "model/host_parameters.h"

namespace velmorant {

// The host parameters' ids and the master pitch settings, by the model's names.
using enum ui::HostParamId;
using ui::MasterPitchSetting;
using enum ui::MasterPitchSetting;

// A host parameter's default in the type the engine keeps it in.
template <typename T> constexpr T default_of(ui::HostParamId id) {
    return static_cast<T>(ui::host_parameter(id).default_value);
}

// Engine values that follow host parameters; the defaults are those of a new synth. The audio
// thread sets them from parameter changes and reads them while it renders, and the host's state
// calls read and write them on another thread, so each one is an atomic of its own.
struct HostValues {
    using PitchSettings = std::array<float, ui::kMasterSettingIds.size()>;

    std::atomic<float> master_gain_db{default_of<float>(kParamMaster)};
    std::atomic<double> tempo_param_bpm{
        default_of<double>(kParamTempo)}; // the tempo parameter; the host's tempo overrides it while given
    std::atomic<float> master_pitch_semitones{default_of<float>(kParamMasterPitch)};
    std::atomic<std::uint8_t> key_mapped_pitch{default_of<std::uint8_t>(kParamKeyMappedPitch)};
    std::atomic<std::uint8_t> key_legato{default_of<std::uint8_t>(kParamKeyTrackingLegato)};
    std::atomic<std::int32_t> pitch_algorithm{0}; // 0 Granular, 1 Phase vocoder, 2 Signalsmith
    // The master pitch stage's grain (ms), phase lock (on at 0.5 and above), tonality limit (Hz)
    // and formant shift (semitones), in the order of the host parameters 19 to 22.
    std::array<std::atomic<float>, ui::kMasterSettingIds.size()> master_pitch_settings{
        ui::kMasterSettingDefaults[0], ui::kMasterSettingDefaults[1], ui::kMasterSettingDefaults[2],
        ui::kMasterSettingDefaults[3]};
    std::atomic<float> key_glide_ms{default_of<float>(kParamKeyTrackingGlide)};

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
