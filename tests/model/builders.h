// Small patch builders for the model tests: a patch with chosen oscillators and modules.
#pragma once

#include <initializer_list>

#include "model/make_module.h"
#include "model/patch.h"

namespace velmorant::ui::test {

inline Patch with_oscillators(std::initializer_list<OscKind> kinds) {
    Patch patch;
    int slot = 0;
    for (OscKind kind : kinds) {
        patch.oscillators[slot].kind = kind;
        // Empty kinds still use up a slot but stay out of the order, so a list of Empty followed
        // by one real kind gives a count of 1 with items[0] equal to 1.
        if (kind != OscKind::Empty) patch.osc_order.items[patch.osc_order.count++] = slot;
        ++slot;
    }
    return patch;
}

inline void add_module(Patch& patch, ModuleType type, int32_t id) {
    // The post-increment writes at the old count, so modules sit in call order.
    patch.rack.modules[patch.rack.count++] = make_module(type, id, 0);
}

inline RouteData route(int32_t source, int32_t target, float depth = 0.5f) {
    RouteData r;
    r.source = source;
    r.target = target;
    r.depth = depth;
    return r;
}

// Appends without checking for duplicates, so adding the same route twice stores two entries.
inline void add_route(Patch& patch, const RouteData& r) {
    patch.routes.items[patch.routes.count++] = r;
}

} // namespace velmorant::ui::test
