// What the graphs inside module cards share: the module with a stable id, looked up in the
// editor's patch on every use (a graph outlives its module until the page is rebuilt), and the
// exact bits of a parameter for redraw hashes. Editor thread only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "editor/editor_model.h"
#include "model/rack_edit.h"
#include "widgets/hash.h"

namespace velmorant::ui {

// The patch's module with the id, or null when the rack has none.
inline ModuleData const* module_of(EditorModel const& model, int id) {
    Rack const& rack = model.preset().rack;
    int const at = find_module(rack, id);
    return at < 0 ? nullptr : &rack.modules[static_cast<std::size_t>(at)];
}

// The parameter's raw 32-bit pattern, so every stored change redraws.
inline void hash_param(Hash& h, ModuleData const& module, int param) {
    h.i32(static_cast<std::int32_t>(
        std::bit_cast<std::uint32_t>(module.params[static_cast<std::size_t>(param)])));
}

} // namespace velmorant::ui
