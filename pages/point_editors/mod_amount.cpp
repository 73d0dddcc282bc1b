/*
 * Adds up one target's modulation in a single pass over the patch's route table, shaping each
 * running source's value before scaling it.
 */
#include "pages/point_editors/mod_amount.h"

#include <algorithm>
#include <cmath>

namespace velmorant::ui {

float mod_amount(Patch const& patch, float const (&sources)[kModulators], int target) {
    float sum = 0.0f;
    int const count = std::clamp(patch.routes.count, 0, kMaxRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData const& route = patch.routes.items[i];
        if (route.target != target || route.source < 0 || route.source >= kModulators) continue;
        float v = sources[route.source];
        if (v < 0.0f) continue;
        // The exponent is 2^(2 * curve), so a curve of 0.5 squares the value and turns 0.5 into
        // 0.25.
        if (route.curve != 0.0f) v = std::pow(std::min(v, 1.0f), std::exp2(2.0f * route.curve));
        bool const on = patch.envelopes[route.source].on != 0;
        if (patch.mod_is_macro[route.source] != 0) {
            if (!on) continue;
            float const input = route.bipolar ? v - 0.5f : v;
            // A macro's depth scales the route's offset as well as its input.
            sum += (route.offset + input * route.depth) * patch.macros[route.source].depth;
        } else if (route.bipolar) {
            if (!on) continue;
            sum += (v - 0.5f) * route.depth + route.offset;
        } else {
            sum += v * route.depth + route.offset;
        }
    }
    return sum;
}

} // namespace velmorant::ui
