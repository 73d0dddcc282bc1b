// A modulation target id decoded into what it drives, and a link strength read out in that
// destination's unit. Pure functions of their arguments; editor thread.
#pragma once

#include <cstdint>
#include <string>

#include "model/patch.h"

namespace velmorant::ui {

// What a target id names in one patch.
struct Destination {
    // 0 EQ band gain, 1 EQ band frequency, 2 EQ band Q, 3 module parameter (non-EQ module),
    // 4 oscillator level, 5 other oscillator parameter, 6 none (the id is not valid in the patch).
    std::uint8_t kind = 6;
    int slot = 0;   // the module's stable id for kinds 0..3, 0x10000 + n for kinds 4 and 5
    int band = -1;  // the EQ band for kinds 0..2
    int param = -1; // the parameter for kinds 3 and 5
    // The module parameter's `kModules` row for kind 3, the `kOscTargetInfo` row for kind 5.
    ParamInfo const* info = nullptr;
};

// Decodes by the rule of `valid_target`: the oscillator's own parameters first, then the rack.
Destination destination_of(Patch const& patch, int id);

// The change a link of strength `s` makes, in the destination's unit ("-12.0 dB", "x2.00",
// "3.90 ms", "50 %"). The sign of `s` is kept; callers pass magnitudes and add their own sign.
std::string strength_text(Destination const& d, float s);

} // namespace velmorant::ui
