/*
 * Edits the effect rack in place, addressing modules by id and keeping those in use without gaps
 * at the front of the array. Each edit returns false and leaves the rack as it was when it
 * refuses. For an id already present, insert_module replaces the data and lets move_module set the
 * position.
 */
#include "model/rack_edit.h"

#include <algorithm>

#include "model/modules.h"
#include "model/numeric.h"

namespace velmorant::ui {

namespace {

// Modules in use, also for a count that was never valid.
int32_t used(const Rack& rack) {
    return detail::clamp(rack.count, 0, kRackSlots);
}

} // namespace

int32_t find_module(const Rack& rack, int32_t id) {
    const int32_t count = used(rack);
    for (int32_t i = 0; i < count; ++i) {
        if (rack.modules[i].id == id) return i;
    }
    return -1;
}

bool move_module(Rack& rack, int32_t id, int32_t position) {
    const int32_t from = find_module(rack, id);
    if (from < 0) return false;
    const int32_t to = position < 0 ? 0 : std::min(position, used(rack) - 1);
    auto* modules = rack.modules.data();
    // Rotating keeps the order of the others: moving the first of ids 4, 5, 6, 7 to position 2
    // gives 5, 6, 4, 7.
    if (from < to) {
        std::rotate(modules + from, modules + from + 1, modules + to + 1);
    } else if (to < from) {
        std::rotate(modules + to, modules + from, modules + from + 1);
    }
    return true;
}

bool insert_module(Rack& rack, const ModuleData& module, int32_t position) {
    if (module.id <= 0 || !valid_module_type(module.type)) return false;
    const int32_t existing = find_module(rack, module.id);
    if (existing >= 0) {
        if (rack.modules[existing].type != module.type) return false;
        rack.modules[existing] = module;
        return move_module(rack, module.id, position);
    }
    const int32_t count = used(rack);
    if (count >= kRackSlots) return false;
    int32_t same_kind = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (rack.modules[i].type == module.type) ++same_kind;
    }
    if (same_kind >= module_info(module.type).limit) return false;
    const int32_t at = detail::clamp(position, 0, count);
    // Copies from the back so that no module is overwritten before it has moved up.
    for (int32_t i = count; i > at; --i) rack.modules[i] = rack.modules[i - 1];
    rack.modules[at] = module;
    rack.count = count + 1;
    return true;
}

bool remove_module(Rack& rack, int32_t id) {
    const int32_t at = find_module(rack, id);
    if (at < 0) return false;
    const int32_t count = used(rack);
    for (int32_t i = at; i + 1 < count; ++i) rack.modules[i] = rack.modules[i + 1];
    // Clears the vacated slot, which would otherwise keep a stale module beyond the count.
    rack.modules[count - 1] = ModuleData{};
    rack.count = count - 1;
    return true;
}

} // namespace velmorant::ui
