#include "plugin/baker_worker.h"

#include "plugin/bake_render.h"

namespace velmorant {

bool BakerWorker::start() { return baker_.start(render_bake_key); }

} // namespace velmorant
