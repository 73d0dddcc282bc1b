#include "model/routes.h"

#include "model/modules.h"
#include "model/numeric.h"
#include "model/rack_edit.h"

namespace velmorant::ui {

using detail::clamp;
using detail::finite;

namespace {

// A list that was never materialised implies these modulators.
constexpr int32_t kImpliedModulators = 11;
// Routes past this index are stored only with an explicit modulator list.
constexpr int32_t kRoutesWithoutList = 35;

bool osc_target_valid(const Patch& patch, int32_t slot_id, int32_t param) {
    const int32_t n = slot_id - kOscSlotBase;
    if (n < 0 || n >= kOscillatorSlots || param >= kOscTargets) return false;
    switch (patch.oscillators[n].kind) {
        case OscKind::Empty: return false;
        case OscKind::Sampler: return param <= 3;
        case OscKind::Sub: return param <= 5;
        case OscKind::Blend: return param <= 4 || param == 6;
        case OscKind::Wavetable: return param <= 4 || param == 7;
    }
    return param <= 4;
}

int32_t used_routes(const Patch& patch) { return clamp(patch.routes.count, 0, kMaxRoutes); }

} // namespace

bool route_target_valid(const Patch& patch, int32_t target) {
    if (target <= 0) return false;
    const int32_t slot_id = target_slot_id(target);
    const int32_t param = target_param(target);
    if (osc_target_valid(patch, slot_id, param)) return true;
    const int32_t at = find_module(patch.rack, slot_id);
    if (at < 0) return false;
    const ModuleData& module = patch.rack.modules[at];
    if (module.type == ModuleType::Eq) {
        if (module.band_count < 0) return false;
        return param < 3 * (module.band_count < kEqBands ? module.band_count : kEqBands);
    }
    if (!valid_module_type(module.type)) return false;
    const ModuleInfo& info = module_info(module.type);
    return param < info.param_count && info.params[param].span != 0.0;
}

bool modulator_listed(const Patch& patch, int32_t modulator) {
    if (modulator < 0 || modulator >= kModulators) return false;
    if (patch.mod_order.count == -1) return modulator < kImpliedModulators;
    const int32_t count = clamp(patch.mod_order.count, 0, kModulators);
    for (int32_t i = 0; i < count; ++i) {
        if (patch.mod_order.items[i] == modulator) return true;
    }
    return false;
}

void materialise_mod_order(Patch& patch) {
    patch.mod_order.count = kImpliedModulators;
    for (int32_t i = 0; i < kModulators; ++i) patch.mod_order.items[i] = i < kImpliedModulators ? i : 0;
}

bool sanitize_route_values(RouteData& route) {
    if (!finite(route.depth)) return false;
    route.depth = clamp(route.depth, -16.0f, 16.0f);
    route.offset = detail::repair(route.offset, 0.0f, -16.0f, 16.0f);
    route.curve = detail::repair(route.curve, 0.0f, -1.0f, 1.0f);
    route.bipolar = route.bipolar != 0 ? 1 : 0;
    if (route.range != 0) {
        // A level link keeps its whole swing inside 0..1.5 of the oscillator's level.
        const double o = clamp(static_cast<double>(route.offset), 0.0, 1.5);
        const double e = clamp(static_cast<double>(route.depth) + static_cast<double>(route.offset), 0.0, 1.5);
        route.offset = static_cast<float>(o);
        route.depth = static_cast<float>(e - o);
        route.bipolar = 0;
    }
    return true;
}

void sanitize_routes(Patch& patch) {
    const int32_t count = used_routes(patch);
    auto& items = patch.routes.items;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        RouteData route = items[i];
        if (static_cast<uint32_t>(route.source) >= static_cast<uint32_t>(kModulators)) continue;
        if (!modulator_listed(patch, route.source)) continue;
        if (!route_target_valid(patch, route.target)) continue;
        if (!sanitize_route_values(route)) continue;
        items[kept++] = route;
    }
    for (int32_t i = kept; i < kMaxRoutes; ++i) items[i] = RouteData{};
    patch.routes.count = kept;
}

void write_links(Patch& patch, int32_t modulator, const EnvLinks& links) {
    if (!modulator_listed(patch, modulator)) return;
    RouteTable scratch;
    int32_t size = 0;
    auto append = [&](const RouteData& route) {
        if (size < kMaxRoutes) scratch.items[size++] = route;
    };
    auto insert_links = [&] {
        const int32_t n = clamp(links.count, 0, kLinksPerSet);
        for (int32_t i = 0; i < n; ++i) {
            RouteData route = links.routes[i];
            route.source = modulator;
            if (!route_target_valid(patch, route.target)) continue;
            if (!sanitize_route_values(route)) continue;
            append(route);
        }
    };
    bool inserted = false;
    const int32_t count = used_routes(patch);
    for (int32_t i = 0; i < count; ++i) {
        const RouteData& route = patch.routes.items[i];
        if (route.source != modulator) {
            append(route);
        } else if (!inserted) {
            insert_links();
            inserted = true;
        }
    }
    if (!inserted) insert_links();
    scratch.count = size;
    patch.routes = scratch;
    if (size > kRoutesWithoutList && patch.mod_order.count == -1) materialise_mod_order(patch);
}

} // namespace velmorant::ui
