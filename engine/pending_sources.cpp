// Stand-in for the pitch baker until it is built: the render loop runs through it and no key is
// baked. Audio thread; nothing here allocates.
#include "engine/engine.h"

namespace velmorant {

ui::BakeBlock Engine::request_bake(ui::Patch const&, bool, double, double) {
    bake_audio = nullptr;
    return ui::BakeBlock{-1, 5, 5};
}

} // namespace velmorant
