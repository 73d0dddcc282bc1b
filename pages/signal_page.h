// The classic layout's signal page: two EQ slots, envelopes 4 to 7, the waveshaper curve, a small
// STEREO panel, the signal path heading with the rack column, and the master pitch card. It reaches
// its modules by fixed stable ids and by type rather than by rack position.
#pragma once

#include <array>
#include <cstdint>

#include "editor/editor_model.h"
#include "model/records.h"
#include "widgets/component.h"

namespace velmorant::ui {

// One knob of the STEREO panel: a parameter of the first rack module of a type.
struct StereoSetting {
    std::uint8_t module_type;
    int parameter;
    const char* label;
    const char* unit;
    double readout_scale;
};

inline constexpr std::array<StereoSetting, 3> kStereoSettings = {{
    {static_cast<std::uint8_t>(ModuleType::Space), 0, "SPACE", "%", 1.0},
    {static_cast<std::uint8_t>(ModuleType::Space), 5, "SIDE LOW CUT", "Hz", 1.0},
    {static_cast<std::uint8_t>(ModuleType::Waveshaper), 0, "DRY / WET", "%", 100.0},
}};

// The stable id of the module the waveshaper panel edits.
inline constexpr int kClassicShaperId = 3;

// Builds the page into the content rect R the page builder passes.
void signal_page(Component& root, EditorModel& model, Rect content);

} // namespace velmorant::ui
