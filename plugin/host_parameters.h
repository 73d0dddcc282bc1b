// The 21 host parameters: one table, registered in its order by `initialize`. Ids 0, 17 and 18
// are lists; ids 1, 16, 20, 25, 26 and 28 are plain 0..1 values; the others are ranges.
#pragma once

#include <array>
#include <cstdint>

#include "vst3/parameters.h"

namespace velmorant {

enum class HostParamKind : std::uint8_t { Plain, Range, List };

struct HostParameter {
    Steinberg::Vst::ParamID id;
    const char16_t* title;
    const char16_t* units;
    HostParamKind kind;
    double min_plain;
    double max_plain;
    double default_value;  // plain for ranges, normalised for plain parameters; lists start at entry 0
    std::int32_t steps;    // plain parameters only; a list's steps follow from its entries
    std::array<const char16_t*, 3> entries;
};

inline constexpr int kHostParameterCount = 21;

// The table; rows 7 to 9 take their ids and maxima from `ui::kHostBinding`, rows 18 to 21 their
// ids and defaults from `ui::kMasterSettingIds` and `ui::kMasterSettingDefaults`.
const std::array<HostParameter, kHostParameterCount>& host_parameters();

// Adds every parameter of the table to a controller's container, in table order.
void register_host_parameters(Steinberg::Vst::ParameterContainer& container);

} // namespace velmorant
