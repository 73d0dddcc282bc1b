// One sound: a plain, fixed-size aggregate with no heap member, copied byte-wise between the
// editor, the audio thread, the A/B slots, the pitch baker and the stored forms. Including this
// header gives the whole patch model: records, module table, target ids and the edit record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/edit.h"
#include "model/modules.h"
#include "model/records.h"
#include "model/targets.h"

namespace velmorant::ui {

// A default-constructed patch equals the default patch "Init": no oscillator, no route, the
// modulator list never materialised (modulators 0..10 implied) and an empty rack.
struct Patch {
    // Both texts outlive every patch: static text or names interned by `fxp::detail::stable_name`.
    // The patch never owns them, which keeps it a plain value.
    const char* name = "Init";
    const char* author = "";
    int32_t ideal_note = -1; // MIDI key 0..127, -1 = none
    int32_t bpm = 0;         // 0 = none, else kMinRecommendedBpm..kMaxRecommendedBpm
    std::array<FreezeKey, kFreezeKeys> freeze_keys{};
    BakeBlock bake{};
    std::array<Oscillator, kOscillatorSlots> oscillators{};
    OscOrder osc_order{}; // slots in use, in display order
    PitchData pitch{};
    float level = 0.0f; // dB; the audio block limits it to -12..18
    uint8_t legacy_phase_sync = 0;
    int32_t legacy_retrigger = 0; // 0..2, read by key tracking
    std::array<EnvData, kModulators> envelopes{};
    ModOrder mod_order{-1, {}}; // count -1: never materialised, modulators 0..10 implied
    std::array<uint8_t, kModulators> mod_is_macro{};
    std::array<int32_t, kModulators> mod_mode{}; // 1 ONCE, 2 BEAT, 3 LOOP, else from EnvData::loop
    std::array<MacroData, kModulators> macros{};
    RouteTable routes{}; // count 0..547
    Rack rack{};

    friend bool operator==(const Patch&, const Patch&) = default;
};

static_assert(detail::kPlainRecord<Patch>);
static_assert(offsetof(Patch, oscillators) == 100 && offsetof(Patch, envelopes) == 3160);
static_assert(offsetof(Patch, routes) == 8656 && offsetof(Patch, rack) == 23976);
static_assert(sizeof(Patch) == 54960);

} // namespace velmorant::ui
