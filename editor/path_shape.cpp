// The structural hash of the patch: what decides which components the page tree holds. Values
// enter it only through whether the pitch block shows, so turning a knob never rebuilds the page.
#include <algorithm>

#include "editor/editor.h"
#include "widgets/hash.h"

namespace velmorant::ui {

namespace {

constexpr int kImpliedModulators = 11; // a patch without a modulator list shows 0..10

bool pitch_block_in_use(PitchData const& pitch) {
    if (pitch.amount == 0.0f) return false;
    if (pitch.envelope != 0) return true;
    int const count = std::clamp(pitch.count, 0, kPitchPoints);
    return std::any_of(pitch.points.begin(), pitch.points.begin() + count,
                       [](ShapePt const& p) { return p.y != 0.5f; });
}

} // namespace

std::uint64_t Editor::path_shape() const {
    Hash hash;
    int const modules = std::clamp(patch_.rack.count, 0, kRackSlots);
    for (int i = 0; i < modules; ++i) {
        ModuleData const& module = patch_.rack.modules[i];
        hash.i32(module.id);
        hash.byte(static_cast<std::uint8_t>(module.type));
        hash.i32(module.side);
        hash.i32(module.role);
    }
    int const oscillators = std::clamp(patch_.osc_order.count, 0, kOscillatorSlots);
    bool pitched_on = false;
    for (int i = 0; i < oscillators; ++i) {
        int const slot = patch_.osc_order.items[i];
        bool const valid = slot >= 0 && slot < kOscillatorSlots;
        OscKind const kind = valid ? patch_.oscillators[slot].kind : OscKind::Empty;
        hash.i32(slot);
        hash.i32(static_cast<std::int32_t>(kind));
        if (valid && patch_.oscillators[slot].on &&
            (kind == OscKind::Sub || kind == OscKind::Blend || kind == OscKind::Wavetable))
            pitched_on = true;
    }
    hash.i32(oscillators);
    bool const listed = patch_.mod_order.count >= 0;
    int const modulators = listed ? std::min(patch_.mod_order.count, kModulators) : kImpliedModulators;
    for (int i = 0; i < modulators; ++i) {
        int const m = listed ? patch_.mod_order.items[i] : i;
        hash.i32(m);
        hash.byte(m >= 0 && m < kModulators ? patch_.mod_is_macro[m] : 0);
    }
    hash.flag(pitched_on && pitch_block_in_use(patch_.pitch));
    hash.i32(modules);
    return hash.value;
}

} // namespace velmorant::ui
