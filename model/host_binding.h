// The three rack parameters mirrored to host parameters. The bound module of a row is the first
// module of its type in rack order; the host value is the module parameter divided by the row's
// maximum, which is the host parameter's own maximum.
#pragma once

#include <array>
#include <cstdint>

#include "model/host_parameters.h"
#include "model/patch.h"

namespace velmorant::ui {

struct HostBinding {
    std::int32_t host_param_id;
    ModuleType module_type;
    std::int32_t param_index;
    float maximum;
};

inline constexpr std::array<HostBinding, 3> kHostBinding = {{
    {kParamSpaceAmount, ModuleType::Space, 0, 100.0f},
    {kParamSideLowCut, ModuleType::Space, 5, 400.0f},
    {kParamDryWet, ModuleType::Waveshaper, 0, 1.0f},
}};

constexpr bool binding_matches_host_parameters() {
    for (const HostBinding& row : kHostBinding) {
        const HostParameter& parameter = host_parameter(static_cast<uint32_t>(row.host_param_id));
        if (parameter.id != static_cast<uint32_t>(row.host_param_id) || parameter.min != 0.0 ||
            parameter.max != double(row.maximum))
            return false;
    }
    return true;
}
static_assert(binding_matches_host_parameters(), "a bound host parameter's range is its module parameter's");

} // namespace velmorant::ui
