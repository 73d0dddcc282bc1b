// Keeping the engine's state in step with its copy of the patch: a whole patch applied, or one
// queued edit applied the way the editor applied it. Audio thread (or a host thread before
// processing starts); no lock, and no allocation beyond a module's own preparation.
#include <algorithm>

#include "engine/engine.h"
#include "model/apply_edit.h"
#include "model/default_patch.h"
#include "model/rack_edit.h"

namespace velmorant {

void Engine::apply_patch(int index) {
    program.store(index, std::memory_order_release);
    if (index != loaded_program) {
        *live_patch = legacy::effects_init_patch();
        loaded_program = index;
    }
    live.program.store(index, std::memory_order_release);
    chain.commit(*live_patch);
    for (SamplerSlot& slot : samplers) {
        slot.head.clear();
        slot.fade.clear();
    }
    bake_head = dsp::BakePlayer::Head{};
    bake_fade = dsp::BakePlayer::Head{};
    bake_fade_gain = 1.0;
    bake_dirty = 1;
    ++bake_token;
    control_counter = 0;
    chain.eq_routing_changed = true;
}

void Engine::apply_edit(ui::Edit const& edit) {
    ui::Patch& patch = *live_patch;
    ui::apply_edit(patch, edit);
    bake_dirty = 1;
    chain.set_routes(patch.routes);
    if (edit.kind <= 3) {
        int const index = ui::find_module(patch.rack, edit.index);
        if (index >= 0) chain.edit_module(patch.rack.modules[index]);
    } else if (edit.kind >= 16 && edit.kind <= 21) {
        chain.edit_rack(patch);
        chain.eq_routing_changed = true;
    }
    // Rack-shape edits change what the three host-bound parameters point at: tell the host.
    if (edit.kind >= 16) host_echo = 1;
}

} // namespace velmorant
