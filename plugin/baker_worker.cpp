/*
 * Starts the pitch baker with this module's render function and a callback that keeps the log
 * alive.
 */
#include "plugin/baker_worker.h"

#include "plugin/bake_render.h"

namespace velmorant {

bool BakerWorker::start(std::shared_ptr<ui::DiagnosticLog> log) {
    return baker_.start(render_bake_key,
                        [log = std::move(log)](char const* line) { ui::diagnostic_log(log, line); });
}

} // namespace velmorant
