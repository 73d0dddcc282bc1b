// The 21 host parameters: id, name, units, kind, the range of the value the engine keeps, its
// default and its steps. One table, read by the parameter registration, the audio block's
// parameter changes, the state restore's repair and by every editor control of a host value;
// nothing else writes an id, a range or a default of a host parameter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmorant::ui {

enum HostParamId : uint32_t {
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

// Plain: the host sees 0..1 and the engine maps it to its range; Range: the host sees the range
// itself; List: the host sees named entries 0..steps.
enum class HostParamKind : uint8_t { Plain, Range, List };

struct HostParameter {
    uint32_t id = 0;
    const char* name = "";
    const char* units = nullptr; // none
    HostParamKind kind = HostParamKind::Plain;
    double min = 0.0;           // the engine value at normalised 0 (a list's first entry)
    double max = 1.0;           // the engine value at normalised 1 (a list's last entry)
    double default_value = 0.0; // in engine units
    int32_t steps = 0;          // 0 continuous, 1 a switch, a list's entries less one
    std::array<const char*, 3> entries{};
};

inline constexpr int kHostParameterCount = 21;

namespace host_table {

constexpr HostParameter plain(uint32_t id, const char* name, const char* units, double min, double max,
                              double default_value, int32_t steps) {
    return {id, name, units, HostParamKind::Plain, min, max, default_value, steps, {}};
}
constexpr HostParameter range(uint32_t id, const char* name, const char* units, double min, double max,
                              double default_value) {
    return {id, name, units, HostParamKind::Range, min, max, default_value, 0, {}};
}
constexpr HostParameter list(uint32_t id, const char* name, int32_t steps,
                             std::array<const char*, 3> entries) {
    return {id, name, nullptr, HostParamKind::List, 0.0, double(steps), 0.0, steps, entries};
}

} // namespace host_table

// In registration order. "Preset" has one entry, filled in from a fresh patch's name when it is
// registered. The three rack-bound rows take their ranges from the bound module parameters
// (`kHostBinding`); "Master" is a plain 0..1 value for the host and -24..6 dB for the engine.
inline constexpr std::array<HostParameter, kHostParameterCount> kHostParameters = {{
    host_table::list(kParamPreset, "Preset", 0, {}),
    host_table::plain(kParamMaster, "Master", "dB", -24.0, 6.0, 0.0, 0),
    host_table::range(kParamTempo, "Tempo", "BPM", 40.0, 300.0, 120.0),
    host_table::plain(kParamEnvelopeOverrideOn, "Envelope Override On", nullptr, 0.0, 1.0, 0.0, 1),
    host_table::plain(kParamEnvelopeOverrideRestart, "Envelope Override Restart", nullptr, 0.0, 1.0, 0.0, 1),
    host_table::range(kParamEnvelopeOverride, "Envelope Override", "bt", 0.0, 4.0, 0.0),
    host_table::range(kParamSpaceAmount, "Space Amount", "%", 0.0, 100.0, 35.0),
    host_table::range(kParamSideLowCut, "Side Low Cut", "Hz", 0.0, 400.0, 300.0),
    host_table::range(kParamDryWet, "Dry/Wet", "%", 0.0, 1.0, 1.0),
    host_table::range(kParamClipColour, "Clip Colour (unused)", nullptr, 0.0, 3.0, 0.0),
    host_table::range(kParamMasterPitch, "Master Pitch", "st", -24.0, 24.0, 0.0),
    host_table::range(kParamPitchBend, "Pitch Bend", "st", -2.0, 2.0, 0.0),
    host_table::plain(kParamKeyMappedPitch, "Key Mapped Pitch", nullptr, 0.0, 1.0, 1.0, 1),
    host_table::range(kParamKeyTrackingGlide, "Key Tracking Glide", "ms", 0.0, 1000.0, 0.0),
    host_table::plain(kParamKeyTrackingLegato, "Key Tracking Legato", nullptr, 0.0, 1.0, 0.0, 1),
    host_table::list(kParamPitchAlgorithmLegacy, "Pitch Algorithm (legacy)", 1,
                     {"Granular", "Phase vocoder", nullptr}),
    host_table::list(kParamPitchAlgorithm, "Pitch Algorithm", 2,
                     {"Granular", "Phase vocoder", "Signalsmith"}),
    host_table::range(kParamMasterPitchGrain, "Master Pitch Grain", "ms", 10.0, 40.0, 40.0),
    host_table::plain(kParamMasterPitchPhaseLock, "Master Pitch Phase Lock", nullptr, 0.0, 1.0, 1.0, 1),
    host_table::range(kParamMasterPitchTonality, "Master Pitch Tonality", "Hz", 0.0, 20000.0, 0.0),
    host_table::range(kParamMasterPitchFormants, "Master Pitch Formants", "st", -12.0, 12.0, 0.0),
}};

// The row of a host parameter id. Every id the table holds; any other id is a caller's fault and
// gives the "Preset" row, which no value maps onto.
constexpr const HostParameter& host_parameter(uint32_t id) {
    for (const HostParameter& row : kHostParameters)
        if (row.id == id) return row;
    return kHostParameters[0];
}

// Normalised 0..1 to the engine value, min + v x (max - min), worked out in the engine value's own
// type so a float value is exactly what float arithmetic gives.
template <typename T> constexpr T to_value(const HostParameter& row, T normalised) {
    const T min = static_cast<T>(row.min);
    const T span = static_cast<T>(row.max - row.min);
    // Adding a zero minimum would turn a negative zero into a positive one.
    return row.min == 0.0 ? span * normalised : min + span * normalised;
}

// The engine value back to normalised 0..1, unclamped; 0 for a row without a range.
template <typename T> constexpr T to_normalised(const HostParameter& row, T value) {
    const T span = static_cast<T>(row.max - row.min);
    return span == T(0) ? T(0) : (value - static_cast<T>(row.min)) / span;
}

// The default as the host's normalised value.
constexpr double default_normalised(const HostParameter& row) {
    return to_normalised(row, row.default_value);
}

// The master pitch stage's settings in the order the engine keeps them: grain (ms), phase lock
// (on at 0.5 and above), tonality limit (Hz), formant shift (semitones).
enum MasterPitchSetting { kGrainMs = 0, kPhaseLock, kTonalityHz, kFormantSemitones };
inline constexpr std::array<uint32_t, 4> kMasterSettingIds = {
    kParamMasterPitchGrain, kParamMasterPitchPhaseLock, kParamMasterPitchTonality, kParamMasterPitchFormants};
inline constexpr std::array<float, 4> kMasterSettingDefaults = {
    float(host_parameter(kParamMasterPitchGrain).default_value),
    float(host_parameter(kParamMasterPitchPhaseLock).default_value),
    float(host_parameter(kParamMasterPitchTonality).default_value),
    float(host_parameter(kParamMasterPitchFormants).default_value),
};

// Every id once.
constexpr bool host_ids_unique() {
    for (std::size_t i = 0; i < kHostParameters.size(); ++i)
        for (std::size_t j = i + 1; j < kHostParameters.size(); ++j)
            if (kHostParameters[i].id == kHostParameters[j].id) return false;
    return true;
}
static_assert(host_ids_unique());

} // namespace velmorant::ui
