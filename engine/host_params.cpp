/*
 * Maps a parameter change onto the engine. The value is first brought into 0..1, then the id picks
 * a conversion (a continuous range, a switch or a list entry) and a destination in HostValues, in
 * the live state or in both. The result tells the caller whether the id was handled here. The
 * master pitch settings can also be read and written as a whole array.
 */
#include "engine/host_params.h"

#include <algorithm>
#include <cmath>

namespace velmorant {

namespace {

std::uint8_t switch_on(double v) {
    // The boundary itself counts as on: 0.5 gives 1 and 0.49 gives 0.
    return v >= 0.5 ? 1 : 0;
}

constexpr auto kRelease = std::memory_order_release;

// The argument's type sets the precision and the result type: passing v works in double, passing c
// in float.
template <typename T> T value_of(ui::HostParamId id, T normalised) {
    return ui::to_value(ui::host_parameter(id), normalised);
}

// The entry a list parameter's normalised value selects: the nearest one, halves rounding up.
std::int32_t list_entry(ui::HostParamId id, double v) {
    const std::int32_t steps = ui::host_parameter(id).steps;
    // This has to come before the clamp, which lets a NaN through, and lround has no defined
    // result for one.
    if (std::isnan(v)) return 0;
    // The entries run from 0 to steps. With steps at 2, 0.24 gives 0.48 and entry 0, while 0.25
    // gives 0.5 and entry 1.
    return static_cast<std::int32_t>(std::lround(std::clamp(v, 0.0, 1.0) * steps));
}

bool set_master_pitch_setting(HostValues& values, ui::LiveState& live, ui::MasterPitchSetting which,
                              float value) {
    // The engine's copy and the live copy share one index, so both must keep the order of
    // MasterPitchSetting.
    values.master_pitch_settings[which] = value;
    live.pitch_settings[which].store(value, kRelease);
    return true;
}

} // namespace

// Each element is loaded on its own, so a copy taken during a write from another thread can mix
// old and new settings.
HostValues::PitchSettings HostValues::pitch_settings() const {
    PitchSettings out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = master_pitch_settings[i].load();
    return out;
}

// Writes the engine's values only; live.pitch_settings keeps what it had.
void HostValues::set_pitch_settings(PitchSettings const& settings) {
    for (std::size_t i = 0; i < settings.size(); ++i) master_pitch_settings[i] = settings[i];
}

bool set_host_value(HostValues& values, ui::LiveState& live, std::uint32_t id, double normalised) {
    // A host may send any double: one far outside 0..1 would make an infinite gain or pitch.
    double const v = std::isnan(normalised) ? 0.0 : std::clamp(normalised, 0.0, 1.0);
    float const c = static_cast<float>(v);
    switch (id) {
    case kParamMaster:
        values.master_gain_db = static_cast<float>(value_of(kParamMaster, v));
        // The live state gets the normalised value here, while the engine keeps decibels.
        live.master_value.store(c, kRelease);
        return true;
    case kParamTempo:
        values.tempo_param_bpm = value_of(kParamTempo, v);
        return true;
    case kParamMasterPitch:
        values.master_pitch_semitones = static_cast<float>(value_of(kParamMasterPitch, v));
        return true;
    case kParamKeyMappedPitch:
        values.key_mapped_pitch = switch_on(v);
        return true;
    // Both algorithm ids write the same field, each with its own step count, so whichever is
    // applied last wins.
    case kParamPitchAlgorithmLegacy:
        values.pitch_algorithm = list_entry(kParamPitchAlgorithmLegacy, v);
        return true;
    case kParamPitchAlgorithm:
        values.pitch_algorithm = list_entry(kParamPitchAlgorithm, v);
        return true;
    case kParamMasterPitchGrain:
        return set_master_pitch_setting(values, live, kGrainMs, value_of(kParamMasterPitchGrain, c));
    case kParamMasterPitchPhaseLock:
        return set_master_pitch_setting(values, live, kPhaseLock, value_of(kParamMasterPitchPhaseLock, c));
    case kParamMasterPitchTonality:
        return set_master_pitch_setting(values, live, kTonalityHz, value_of(kParamMasterPitchTonality, c));
    case kParamMasterPitchFormants:
        return set_master_pitch_setting(values, live, kFormantSemitones,
                                        value_of(kParamMasterPitchFormants, c));
    case kParamKeyTrackingGlide:
        values.key_glide_ms = value_of(kParamKeyTrackingGlide, c);
        return true;
    case kParamEnvelopeOverride:
        // The envelope override has no field in HostValues: the live state is its only store here.
        live.envelope_override_beats.store(value_of(kParamEnvelopeOverride, c), kRelease);
        return true;
    case kParamEnvelopeOverrideOn:
        live.envelope_override_on.store(switch_on(v), kRelease);
        return true;
    case kParamEnvelopeOverrideRestart:
        live.envelope_override_restart.store(switch_on(v), kRelease);
        return true;
    case kParamKeyTrackingLegato:
        values.key_legato = switch_on(v);
        live.key_legato.store(values.key_legato.load(), kRelease);
        return true;
    default:
        return false;
    }
}

} // namespace velmorant
