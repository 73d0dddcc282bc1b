// The names of what an edit does: its kind, and the sub-selectors the kinds read from `sub`.
// Editors, the engine and the tools write these names, never the numbers; the numbers are part of
// the queued and stored edits and never change.
#pragma once

#include <cstdint>

namespace velmorant::ui {

enum class EditKind : uint8_t {
    ModuleParam = 0,       // `index` module id, `sub` parameter, `value`
    EqBand = 1,            // `index` EQ module id, `sub` band, the `band` payload
    ModuleEnabled = 2,     // `index` module id, `value` > 0.5 on
    ShaperCurve = 3,       // `index` WAVESHAPER module id, the `shaper` payload
    EnvelopeShape = 4,     // `index` modulator, the `shape` payload
    EnvelopeLength = 5,    // `index` modulator, `value` beats
    EnvelopeLinks = 6,     // `index` modulator, the `links` payload
    OscMember = 7,         // `index` slot, `sub` an OscMember, `value`
    OscSample = 8,         // `index` SAMPLER slot, the `sample` text
    LegacyTiming = 9,      // `sub` a TimingMember of the patch-wide legacy flags, `value`
    IdealNote = 10,        // `value` key, below -1 none
    Bpm = 11,              // `value` BPM, below 1 none
    SetFreezeKey = 12,     // `index` key, `sub` a FreezeKeyAction, `value` position in beats
    SetBakeBlock = 13,     // `index` key (-1 clears), `sub` keys below, `value` keys above
    Route = 14,            // `index` source, `sub` target, `value` > 0.5 deletes, else `links.routes[0]`
    Macro = 15,            // `index` macro modulator, `sub` a MacroMember, `value`
    InsertModule = 16,     // the `module` payload at rack position `sub`
    RemoveModule = 17,     // `index` module id
    MoveModule = 18,       // `index` module id to rack position `sub`
    ResetRack = 19,        // the default rack; routes to oscillator levels stay
    AddOscillator = 20,    // `index` slot, `sub` its OscKind
    RemoveOscillator = 21, // `index` slot
    AddModulator = 22,     // `index` the next free modulator, `sub` non-zero for a macro
    RemoveModulator = 23,  // `index` modulator
    MoveModulator = 24,    // `index` modulator to display position `sub`
    ModulatorMode = 25,    // `index` modulator, `sub` a Timing
    MacroRoutes = 26,      // `index` macro modulator, `route_count` of the `routes` payload
    OscTiming = 27,        // `index` slot, `sub` a TimingMember, `value`
    PitchOn = 28,          // `value` > 0.5 on
};
inline constexpr int kEditKinds = 29;
static_assert(static_cast<int>(EditKind::PitchOn) + 1 == kEditKinds);

// The stored byte of a kind (`Edit::kind`).
constexpr uint8_t kind_of(EditKind kind) {
    return static_cast<uint8_t>(kind);
}

// Kind OscMember: the oscillator member by `sub`; the last five apply to SAMPLER oscillators only.
enum class OscMember : int32_t {
    On = 0,
    Wave = 1,
    HighCut = 2,
    Blend = 3,
    WtPosition = 4,
    Octave = 5,
    Semitone = 6,
    Fine = 7,
    Phase = 8,
    Level = 9,
    SampleRoute = 10,
    SamplePitch = 11,
    RootKey = 12,
    SampleTrigger = 13,
    SampleLength = 14,
};

// Kinds LegacyTiming and OscTiming: the phase-sync flag or the retrigger mode.
enum class TimingMember : int32_t { PhaseSync = 0, Retrigger = 1 };

// Kind Macro: the macro's depth, its value or its manual flag.
enum class MacroMember : int32_t { Depth = 0, Value = 1, Manual = 2 };

// Kind SetFreezeKey: adds or moves the key's freeze position, or removes the key.
enum class FreezeKeyAction : int32_t { Set = 0, Remove = 1 };

// The `sub` of a sub-selector.
template <typename Member> constexpr int32_t sub_of(Member member) {
    return static_cast<int32_t>(member);
}

} // namespace velmorant::ui
