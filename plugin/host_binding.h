// The three rack parameters mirrored to host parameters, and the host parameters of the four
// master-pitch settings. The bound module of a row is the first module of its type in rack order;
// the host value is the module parameter divided by the row's maximum.
#pragma once

#include <array>
#include <cstdint>

#include "model/patch.h"

namespace velmorant::ui {

struct HostBinding {
    std::int32_t host_param_id;
    ModuleType module_type;
    std::int32_t param_index;
    float maximum;
};

inline constexpr std::array<HostBinding, 3> kHostBinding = {{
    {10, ModuleType::Space, 0, 100.0f},     // "Space Amount"
    {11, ModuleType::Space, 5, 400.0f},     // "Side Low Cut"
    {13, ModuleType::Waveshaper, 0, 1.0f},  // "Dry/Wet"
}};

// Grain (ms), phase lock, tonality (Hz), formants (semitones).
inline constexpr std::array<std::int32_t, 4> kMasterSettingIds = {19, 20, 21, 22};
inline constexpr std::array<float, 4> kMasterSettingDefaults = {40.0f, 1.0f, 0.0f, 0.0f};

} // namespace velmorant::ui
