#include "pages/rack/module_names.h"

#include <algorithm>
#include <cstring>

namespace velmorant::ui {
namespace {

constexpr const char* kRoles[6] = {"EQ", "MAIN EQ", "PRE-CLIP EQ", "POST EQ", "SIDE EQ", "POST SIDE EQ"};

} // namespace

const char* module_base_name(ModuleData const& module) {
    if (module.type != ModuleType::Eq)
        return valid_module_type(module.type) ? module_info(module.type).name : "";
    if (module.role >= 1 && module.role <= 5) return kRoles[module.role];
    return module.side == 1 ? "SIDE EQ" : "EQ";
}

std::string module_name(Rack const& rack, int id) {
    int const count = std::clamp<int>(rack.count, 0, kRackSlots);
    for (int i = 0; i < count; ++i) {
        if (rack.modules[i].id != id) continue;
        const char* const base = module_base_name(rack.modules[i]);
        // Compared as text, so an EQ in the SIDE EQ role and one with the side flag share a count.
        int n = 0;
        for (int j = 0; j <= i; ++j)
            if (std::strcmp(module_base_name(rack.modules[j]), base) == 0) ++n;
        return n == 1 ? std::string(base) : std::string(base) + " " + std::to_string(n);
    }
    return {};
}

} // namespace velmorant::ui
