// Stand-ins for the oscillators, the modulators and the pitch baker until they are built: the
// render loop runs through them and they add no sound. Audio thread; nothing here allocates.
#include "engine/engine.h"

namespace velmorant {

double Engine::render_oscillator(Voice&, ui::Patch const&, double) { return 0.0; }

bool Engine::route_modulation(int slot, ui::Patch const& patch, double) {
    osc_level[slot] = patch.oscillators[slot].on ? double{patch.oscillators[slot].level} : 0.0;
    return patch.oscillators[slot].on != 0;
}

void Engine::update_oscillator_controls(ui::Patch const&, double) {}

double Engine::evaluate_modulator(EnvData const&, int, double& position, double) {
    position = 0.0;
    return 0.0;
}

ui::BakeBlock Engine::request_bake(ui::Patch const&, bool, double, double) {
    bake_audio = nullptr;
    return ui::BakeBlock{-1, 5, 5};
}

} // namespace velmorant
