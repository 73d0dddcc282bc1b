// The stand-in instance of a module kind whose DSP is not built yet: the chain plans it like any
// other module (pools, stable ids, fades, taps) and it passes the frame through untouched.
// Audio thread; allocates nothing.
#pragma once

#include "rack/module.h"

namespace velmorant::rack {

class PassModule final : public Module {
public:
    void process(ui::ModuleData const& /*data*/, Frame& /*frame*/) override {}
};

} // namespace velmorant::rack
