/*
 * Copies points between a patch's envelope and an editable shape, limiting the count to
 * 0..kEnvPoints both ways so the loops stay inside the arrays.
 */
#include "model/envelope.h"

namespace velmorant::ui {

EnvShape read_env(const Patch& patch, int32_t modulator) {
    const EnvData& env = patch.envelopes[modulator];
    EnvShape shape;
    shape.on = env.on;
    // A negative count yields no copied points; only the on flag carries over.
    if (env.count < 0) return shape;
    shape.count = env.count < kEnvPoints ? env.count : kEnvPoints;
    for (int i = 0; i < shape.count; ++i) shape.points[i] = env.points[i];
    return shape;
}

void write_env(Patch& patch, int32_t modulator, const EnvShape& shape) {
    EnvData& env = patch.envelopes[modulator];
    int32_t count = shape.count;
    if (count > kEnvPoints) {
        count = kEnvPoints;
        env.points = shape.points;
    } else if (count >= 1) {
        for (int i = 0; i < count; ++i) env.points[i] = shape.points[i];
        // Parked points hold the last level, so a reader that runs past the count sees no jump.
        const float last_y = shape.points[count - 1].y;
        // Three points ending at level 0.2 leave slots 3 to 15 at 0.2.
        for (int i = count; i < kEnvPoints; ++i) env.points[i] = {1.0f, last_y, 0.0f, 0};
    } else {
        count = 0;
        // With no last point to take a level from, every slot gets 0.5.
        for (ShapePt& p : env.points) p = {1.0f, 0.5f, 0.0f, 0};
    }
    env.on = shape.on;
    env.count = count;
}

} // namespace velmorant::ui
