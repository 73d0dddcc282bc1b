#include "plugin/start_patch.h"

#include "model/apply_edit.h"
#include "model/default_patch.h"
#include "model/envelope.h"
#include "model/targets.h"

namespace velmorant {

namespace {

constexpr std::uint8_t kAddOscillatorEdit = 20;

} // namespace

ui::Patch fallback_start_patch() {
    ui::Patch patch = legacy::effects_init_patch();
    patch.rack = ui::init_rack();

    EnvData& shape = patch.envelopes[0];
    shape.on = 1;
    shape.loop = 1;
    shape.points[0].y = 1.0f;
    // One pass through the edited form fills the unused points the way every stored shape has them.
    ui::write_env(patch, 0, ui::read_env(patch, 0));

    // The add-oscillator edit makes the SUB oscillator exactly as the editor would, and refuses
    // when slot 0 is taken or the oscillators are full.
    ui::Edit add;
    add.kind = kAddOscillatorEdit;
    add.index = 0;
    add.sub = static_cast<std::int32_t>(ui::OscKind::Sub);
    ui::apply_edit(patch, add);

    if (patch.routes.count >= 0 && patch.routes.count < ui::kMaxRoutes) {
        RouteData& route = patch.routes.items[patch.routes.count++];
        route = RouteData{};
        route.source = 0;
        route.target = ui::osc_target(0, 0);
        route.depth = 1.0f;
        route.bipolar = 0;
    }
    return patch;
}

} // namespace velmorant
