// The plug-in's hold on its pitch baker's worker: started by setActive(true) with the render
// function of this module, stopped and joined by setActive(false), terminate and destruction.
#pragma once

#include "engine/pitch_baker.h"

namespace velmorant {

class BakerWorker {
public:
    explicit BakerWorker(ui::PitchBaker& baker) : baker_(baker) {}
    ~BakerWorker() { stop(); }
    BakerWorker(const BakerWorker&) = delete;
    BakerWorker& operator=(const BakerWorker&) = delete;

    bool running() const { return baker_.running(); }
    // Starts the worker with `render_bake_key`; a worker that already runs is left alone. False
    // when the thread cannot be started.
    bool start();
    // Sets the stop flag, wakes every waiter, joins the worker and clears the busy flag.
    void stop() { baker_.stop_worker(); }

private:
    ui::PitchBaker& baker_;
};

} // namespace velmorant
