// CLIPPER: gain, exponential knee and output ceiling from the stored DRIVE, CEILING and KNEE; no
// state. process() runs on the audio thread and allocates nothing.
#pragma once

#include "rack/module.h"

namespace velmorant::rack {

class ClipperModule final : public Module {
public:
    void process(ui::ModuleData const& data, Frame& frame) override;
};

} // namespace velmorant::rack
