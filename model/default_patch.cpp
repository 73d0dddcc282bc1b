#include "model/default_patch.h"

#include "model/make_module.h"

namespace velmorant {

namespace legacy {

// The patch record's own defaults are the default patch; value-initialising also zeroes padding,
// so copies compare equal byte for byte.
ui::Patch effects_init_patch() {
    return ui::Patch();
}

} // namespace legacy

namespace ui {

namespace {

constexpr ModuleData eq(int32_t id, int32_t role, int32_t side, uint8_t side_variant, int32_t band_count,
                        float gain_limit) {
    ModuleData m = make_module(ModuleType::Eq, id, side);
    m.role = role;
    m.side_variant = side_variant;
    m.band_count = band_count;
    m.gain_limit = gain_limit;
    return m;
}

constexpr ModuleData with_params(ModuleType type, int32_t id, uint8_t enabled, std::array<float, 6> values,
                                 int count) {
    ModuleData m = make_module(type, id, 0);
    m.enabled = enabled;
    for (int i = 0; i < count; ++i) m.params[i] = values[i];
    return m;
}

// The conversion of a default older preset, built directly: every module in its fixed place,
// the older chain's values where they differ from the table defaults.
constexpr Rack build_default_rack() {
    Rack rack;
    const ModuleData modules[] = {
        eq(1, 1, 0, 0, 7, 96.0f),
        with_params(ModuleType::Waveshaper, 3, 1, {1.0f}, 1),
        with_params(ModuleType::Flanger, 4, 1, {0.0f, 4.0f, 0.55f}, 3),
        with_params(ModuleType::Space, 5, 1, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 300.0f}, 6),
        eq(6, 4, 1, 1, 7, 96.0f),
        eq(7, 2, 0, 0, 7, 96.0f),
        with_params(ModuleType::Saturator, 8, 1, {0.0f}, 1),
        eq(9, 3, 0, 0, 5, 30.0f),
        eq(10, 5, 1, 0, 5, 30.0f),
        with_params(ModuleType::TubeSaturator, 11, 1, {0.0f}, 1),
        with_params(ModuleType::Clipper, 12, 1, {0.0f, 0.0f, 0.0f}, 3),
        with_params(ModuleType::TailGate, 2, 0, {-48.0f, 1.0f, 40.0f, 80.0f}, 4),
    };
    for (const ModuleData& m : modules) rack.modules[rack.count++] = m;
    return rack;
}

constexpr Rack kDefaultRack = build_default_rack();

} // namespace

Rack init_rack() {
    return kDefaultRack;
}

const Rack& default_rack() {
    return kDefaultRack;
}

} // namespace ui

} // namespace velmorant
