/*
 * Adds the live modulation offset, scaled by the parameter's span, to the stored value and leaves
 * clamping to callers.
 */
#include "rack/module.h"

#include "model/patch.h"

namespace velmorant::rack {

double Module::modulated(ui::ModuleData const& data, int index) const {
    auto const i = static_cast<std::size_t>(index);
    double const span = ui::module_info(data.type).params[i].span;
    return static_cast<double>(data.params[i]) + static_cast<double>(modulation[i]) * span;
}

} // namespace velmorant::rack
