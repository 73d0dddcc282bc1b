// One change of a patch, short of loading a whole patch: a kind, a few numbers and a payload.
// The editor applies it to its copy and queues the same record for the audio thread, which
// applies it again (`ui::apply_edit`), so it travels by value through the edit ring.
#pragma once

#include <array>
#include <cstdint>

#include "model/edit_kinds.h"
#include "model/records.h"

namespace velmorant::ui {

inline constexpr int kEditRoutes = 64;

// A default-constructed edit is all zero except the empty-band and empty-module values of its
// `band` and `module` payloads.
struct Edit {
    uint8_t kind = 0;  // an EditKind (`kind_of`); any other value does nothing
    int32_t index = 0; // module id, oscillator slot, modulator, key or route source, by kind
    int32_t sub = 0;   // parameter, band, position, route target or sub-selector, by kind
    float value = 0.0f;
    BandData band{};                             // EqBand
    EnvShape shape{};                            // EnvelopeShape
    ShaperData shaper{};                         // ShaperCurve
    EnvLinks links{};                            // EnvelopeLinks; its first route is also Route's payload
    int32_t route_count = 0;                     // MacroRoutes
    std::array<RouteData, kEditRoutes> routes{}; // MacroRoutes
    ModuleData module{};                         // InsertModule
    char sample[kSampleRefBytes] = {};           // OscSample

    friend bool operator==(const Edit&, const Edit&) = default;
};

static_assert(detail::kPlainRecord<Edit>);
static_assert(sizeof(Edit) == 16 + 52 + 264 + 68 + 116 + 4 + 64 * 28 + 968 + 256);

} // namespace velmorant::ui
