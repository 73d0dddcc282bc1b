// One change of a patch, short of loading a whole patch: a kind, a few numbers and a payload.
// The editor applies it to its copy and queues the same record for the audio thread, which
// applies it again (`ui::apply_edit`), so it travels by value through the edit ring.
#pragma once

#include <array>
#include <cstdint>

#include "model/records.h"

namespace velmorant::ui {

inline constexpr int kEditKinds = 29;
inline constexpr int kEditRoutes = 64;

// A default-constructed edit is all zero except the empty-band and empty-module values of its
// `band` and `module` payloads.
struct Edit {
    uint8_t kind = 0;  // 0..28; any other value does nothing
    int32_t index = 0; // module id, oscillator slot, modulator, key or route source, by kind
    int32_t sub = 0;   // parameter, band, position, route target or sub-selector, by kind
    float value = 0.0f;
    BandData band{};                             // kind 1
    EnvShape shape{};                            // kind 4
    ShaperData shaper{};                         // kind 3
    EnvLinks links{};                            // kind 6; its first route is also the payload of kind 14
    int32_t route_count = 0;                     // kind 26
    std::array<RouteData, kEditRoutes> routes{}; // kind 26
    ModuleData module{};                         // kind 16
    char sample[kSampleRefBytes] = {};           // kind 8

    friend bool operator==(const Edit&, const Edit&) = default;
};

static_assert(detail::kPlainRecord<Edit>);
static_assert(sizeof(Edit) == 16 + 52 + 264 + 68 + 116 + 4 + 64 * 28 + 968 + 256);

} // namespace velmorant::ui
