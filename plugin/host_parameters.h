// Registers the host parameters of `ui::kHostParameters` with a controller, in table order.
#pragma once

#include "vst3/parameters.h"

namespace velmorant {

// Adds every parameter of the table to a controller's container, in table order.
void register_host_parameters(Steinberg::Vst::ParameterContainer& container);

} // namespace velmorant
