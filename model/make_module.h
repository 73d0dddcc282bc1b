// A fresh effect module with the table defaults of its kind. Constant-evaluable, so the default
// rack can be built at compile time and copied on the audio thread without any work.
#pragma once

#include <cstdint>

#include "model/modules.h"
#include "model/records.h"

namespace velmorant::ui {

// The band a new EQ module starts with (every band off, flat at 1 kHz).
constexpr BandData default_band() {
    BandData band;
    band.type = 2;
    band.freq = 1000.0f;
    band.q = 1.0f;
    band.slope = 1.0f;
    band.spread = 0.35f;
    band.comb_feedback = 0.6f;
    band.comb_mix = 0.5f;
    return band;
}

// The type must be 0..13; an invalid type gets no parameters rather than reading past the table.
constexpr ModuleData make_module(ModuleType type, int32_t id, int32_t side) {
    ModuleData module;
    module.type = type;
    module.enabled = 1;
    module.id = id;
    module.side = side;
    if (valid_module_type(type)) {
        const ModuleInfo& info = module_info(type);
        for (int i = 0; i < info.param_count; ++i) module.params[i] = info.params[i].default_value;
    }
    for (BandData& band : module.bands) band = default_band();
    module.band_count = 7;
    module.gain_limit = 96.0f;
    module.shaper.count = 2;
    module.shaper.x[1] = 1.0f;
    module.shaper.y[1] = 1.0f;
    return module;
}

} // namespace velmorant::ui
