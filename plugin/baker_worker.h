// The plug-in's hold on its pitch baker's worker: started by setActive(true) with the render
// function of this module, stopped and joined by setActive(false), terminate and destruction.
#pragma once

#include <memory>

#include "engine/pitch_baker.h"
#include "user/diagnostic_log.h"

namespace velmorant {

class BakerWorker {
public:
    explicit BakerWorker(ui::PitchBaker& baker) : baker_(baker) {}
    ~BakerWorker() { stop(); }
    BakerWorker(const BakerWorker&) = delete;
    BakerWorker& operator=(const BakerWorker&) = delete;

    bool running() const { return baker_.running(); }
    // Starts the worker with `render_bake_key`, its first failure of a run logged to `log` (may be
    // empty); a worker that already runs is left alone. False when the thread cannot be started.
    bool start(std::shared_ptr<ui::DiagnosticLog> log);
    // Sets the stop flag, wakes every waiter, joins the worker and clears the busy flag.
    void stop() { baker_.stop_worker(); }

private:
    ui::PitchBaker& baker_;
};

} // namespace velmorant
