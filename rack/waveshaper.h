// WAVESHAPER: the module's drawn curve, mixed with the dry signal by the stored DRY / WET; no
// state. process() runs on the audio thread and allocates nothing.
#pragma once

#include "rack/module.h"

namespace velmorant::rack {

class ShaperModule final : public Module {
public:
    void process(ui::ModuleData const& data, Frame& frame) override;
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;
};

} // namespace velmorant::rack
