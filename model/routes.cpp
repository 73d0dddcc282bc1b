/*
 * Decides which modulation routes a patch may hold and edits its route table under those rules. A
 * target id splits into a slot id and a parameter number, and the parameter is tested against a
 * bit mask derived from the oscillator's kind or the rack module. The whole-table pass prepares
 * these masks once and compacts the table in place. Replacing one modulator's links checks each
 * link directly and rebuilds the table in a scratch copy. Both paths share the same value clamping
 * and the same modulator list test.
 */
#include "model/routes.h"

#include "model/modules.h"
#include "model/numeric.h"
#include "model/rack_edit.h"

namespace velmorant::ui {

using detail::clamp;
using detail::finite;

namespace {

// Valid target parameters as bit masks (bit p set: parameter p may be modulated), so a pass over
// the whole table tests each route with one lookup.
uint64_t osc_param_mask(OscKind kind) {
    switch (kind) {
    case OscKind::Empty:
        return 0;
    case OscKind::Sampler:
        return 0x0F; // 0..3
    case OscKind::Sub:
        return 0x3F; // 0..5
    case OscKind::Blend:
        return 0x5F; // 0..4, 6
    case OscKind::Wavetable:
        return 0x9F; // 0..4, 7
    }
    // A stored kind outside the enum gets only the parameters 0..4.
    return 0x1F;
}

uint64_t module_param_mask(const ModuleData& module) {
    if (module.type == ModuleType::Eq) {
        if (module.band_count < 0) return 0;
        // An EQ exposes three parameters per band, numbered band by band: a band count of 7 gives
        // 21 parameters, so bits 0..20 are set.
        const int32_t params = 3 * (module.band_count < kEqBands ? module.band_count : kEqBands);
        // Shifting a 64-bit value by 64 is undefined, hence the separate case; 16 bands need only
        // 48 bits.
        return params >= 64 ? ~uint64_t{0} : (uint64_t{1} << params) - 1;
    }
    // The type must be checked before the table lookup, because a stored byte can lie above the
    // last row.
    if (!valid_module_type(module.type)) return 0;
    const ModuleInfo& info = module_info(module.type);
    uint64_t mask = 0;
    for (int32_t p = 0; p < info.param_count; ++p) {
        if (info.params[p].span != 0.0) mask |= uint64_t{1} << p;
    }
    return mask;
}

bool has_param(uint64_t mask, int32_t param) {
    // The parameter must be 0..63 for the shift to be defined; target_param guarantees this with
    // its six-bit mask.
    return ((mask >> param) & 1) != 0;
}

// The oscillator slot a slot id names, or -1.
int32_t osc_slot(int32_t slot_id) {
    const int32_t n = slot_id - kOscSlotBase;
    return n >= 0 && n < kOscillatorSlots ? n : -1;
}

// What a pass over the whole route table asks for every route, prepared once: which modulators
// are listed, each oscillator's valid parameters, and the rack's modules by id with theirs. Ids
// are hashed by their low bits; the rare ids that share a bucket fall back to a rack scan.
class RouteChecker {
public:
    // The masks are a snapshot and the rack is held by reference, so the patch must outlive the
    // checker and its oscillators, rack and modulator list must not change meanwhile.
    explicit RouteChecker(const Patch& patch) : rack_(patch.rack) {
        for (int32_t m = 0; m < kModulators; ++m) listed_[m] = modulator_listed(patch, m);
        for (int32_t n = 0; n < kOscillatorSlots; ++n)
            osc_masks_[n] = osc_param_mask(patch.oscillators[n].kind);
        for (Bucket& bucket : buckets_) bucket.id = kEmptyBucket;
        const int32_t count = clamp(patch.rack.count, 0, kRackSlots);
        for (int32_t i = 0; i < count; ++i) {
            const ModuleData& module = patch.rack.modules[i];
            Bucket& bucket = buckets_[bucket_of(module.id)];
            if (bucket.id == kEmptyBucket) {
                // With duplicate ids the first module's mask stays, which agrees with find_module
                // returning the first match.
                bucket = {module.id, module_param_mask(module)};
            } else if (bucket.id != module.id) {
                // Ids 1 and 65 both land in bucket 1; once marked shared, the bucket stays so and
                // lookups scan the rack.
                bucket.id = kSharedBucket;
            }
        }
    }

    bool listed(int32_t m) const {
        // A negative index becomes a huge unsigned value, so one comparison rejects both ends
        // before the array is read.
        return static_cast<uint32_t>(m) < static_cast<uint32_t>(kModulators) && listed_[m];
    }

    bool valid(int32_t target) const {
        if (target <= 0) return false;
        // Target 4194305 is 65536 * 64 + 1, which decodes to oscillator slot 0, parameter 1.
        const int32_t slot_id = target_slot_id(target);
        const int32_t param = target_param(target);
        const int32_t n = osc_slot(slot_id);
        if (n >= 0 && has_param(osc_masks_[n], param)) return true;
        const Bucket& bucket = buckets_[bucket_of(slot_id)];
        if (bucket.id == slot_id) return has_param(bucket.mask, param);
        if (bucket.id != kSharedBucket) return false;
        const int32_t at = find_module(rack_, slot_id);
        return at >= 0 && has_param(module_param_mask(rack_.modules[at]), param);
    }

private:
    // Module ids are positive, so these never match one.
    static constexpr int32_t kEmptyBucket = -1;
    static constexpr int32_t kSharedBucket = -2;
    static constexpr int kBuckets = 64;
    static int bucket_of(int32_t id) { return id & (kBuckets - 1); }

    struct Bucket {
        int32_t id;
        uint64_t mask;
    };
    const Rack& rack_;
    bool listed_[kModulators] = {};
    uint64_t osc_masks_[kOscillatorSlots] = {};
    Bucket buckets_[kBuckets] = {};
};

// The value rules of one route; false when its depth is not finite.
inline bool clamp_route_values(RouteData& route) {
    // Tested before anything is written, so a refused route is left untouched.
    if (!finite(route.depth)) return false;
    route.depth = clamp(route.depth, -16.0f, 16.0f);
    route.offset = detail::repair(route.offset, 0.0f, -16.0f, 16.0f);
    route.curve = detail::repair(route.curve, 0.0f, -1.0f, 1.0f);
    route.bipolar = route.bipolar != 0 ? 1 : 0;
    if (route.range != 0) {
        // A level link keeps its whole swing inside 0..1.5 of the oscillator's level.
        const double o = clamp(static_cast<double>(route.offset), 0.0, 1.5);
        const double e =
            clamp(static_cast<double>(route.depth) + static_cast<double>(route.offset), 0.0, 1.5);
        // The swing runs from o at v = 0 to e at v = 1. Offset 0.8 with depth 1.0 ends at 1.8,
        // clamped to 1.5, so the depth becomes 0.7. Bipolar is cleared because v - 0.5 would move
        // the swing off these two ends.
        route.offset = static_cast<float>(o);
        route.depth = static_cast<float>(e - o);
        route.bipolar = 0;
    }
    return true;
}

int32_t used_routes(const Patch& patch) {
    return clamp(patch.routes.count, 0, kMaxRoutes);
}

} // namespace

// Must give the same answer as RouteChecker::valid; it suits a few lookups because it needs no
// prepared tables.
bool route_target_valid(const Patch& patch, int32_t target) {
    if (target <= 0) return false;
    const int32_t slot_id = target_slot_id(target);
    const int32_t param = target_param(target);
    const int32_t n = osc_slot(slot_id);
    if (n >= 0 && has_param(osc_param_mask(patch.oscillators[n].kind), param)) return true;
    const int32_t at = find_module(patch.rack, slot_id);
    return at >= 0 && has_param(module_param_mask(patch.rack.modules[at]), param);
}

bool modulator_listed(const Patch& patch, int32_t modulator) {
    if (modulator < 0 || modulator >= kModulators) return false;
    if (patch.mod_order.count == -1) return modulator < kImpliedModulators;
    // Only -1 means an implied list; another negative count is treated as an empty list.
    const int32_t count = clamp(patch.mod_order.count, 0, kModulators);
    for (int32_t i = 0; i < count; ++i) {
        if (patch.mod_order.items[i] == modulator) return true;
    }
    return false;
}

void materialise_mod_order(Patch& patch) {
    patch.mod_order.count = kImpliedModulators;
    // Entries past the implied ones are zeroed to keep the list's rule that the unused tail is
    // zero.
    for (int32_t i = 0; i < kModulators; ++i) patch.mod_order.items[i] = i < kImpliedModulators ? i : 0;
}

bool sanitize_route_values(RouteData& route) {
    return clamp_route_values(route);
}

void sanitize_routes(Patch& patch) {
    const RouteChecker checker(patch);
    const int32_t count = used_routes(patch);
    auto& items = patch.routes.items;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        RouteData route = items[i];
        if (!checker.listed(route.source)) continue;
        if (!checker.valid(route.target)) continue;
        if (!clamp_route_values(route)) continue;
        // Compaction is safe in place because kept never exceeds i, so no unread route is
        // overwritten.
        items[kept++] = route;
    }
    for (int32_t i = kept; i < kMaxRoutes; ++i) items[i] = RouteData{};
    patch.routes.count = kept;
}

EnvLinks read_links(const Patch& patch, int32_t modulator) {
    EnvLinks links;
    const int32_t count = used_routes(patch);
    for (int32_t i = 0; i < count && links.count < kLinksPerSet; ++i) {
        const RouteData& route = patch.routes.items[i];
        // Only the sign of the target is tested here, so a link whose target is no longer valid is
        // still returned.
        if (route.source == modulator && route.target > 0) links.routes[links.count++] = route;
    }
    return links;
}

void write_links(Patch& patch, int32_t modulator, const EnvLinks& links) {
    if (!modulator_listed(patch, modulator)) return;
    // A separate table is needed because up to four links may replace a single route, and writing
    // in place would overwrite routes not yet read.
    RouteTable scratch;
    int32_t size = 0;
    auto append = [&](const RouteData& route) {
        // Once the table is full, further routes are dropped, which can cost the last routes of
        // other modulators when the set grows.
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
            // The set goes in at the modulator's first route and its later routes are skipped:
            // sources 2, 5, 3, 5 with two valid links for 5 become 2, 5, 5, 3.
            insert_links();
            inserted = true;
        }
    }
    if (!inserted) insert_links();
    scratch.count = size;
    patch.routes = scratch;
    // The 36th route makes an implied list explicit; the listed modulators stay 0..10, so no route
    // loses its source.
    if (size > kRoutesWithoutModList && patch.mod_order.count == -1) materialise_mod_order(patch);
}

} // namespace velmorant::ui
