// The value text of a module parameter, as every card control and readout shows it: the number
// with the row's decimals and unit ("4.00 ms", "x1.00", "100.0 %" for a 0..1 fraction). Pure,
// locale-free; editor thread.
#pragma once

#include <string>

#include "model/modules.h"

namespace velmorant::ui {

// At most 47 characters.
std::string param_value_text(ParamInfo const& row, double value);

} // namespace velmorant::ui
