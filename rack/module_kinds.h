// Which class implements each module kind: one table row per ui::ModuleType. Adding a kind is
// its file pair plus its row here.
#pragma once

#include <memory>

#include "model/records.h"
#include "rack/module.h"

namespace velmorant::rack {

// A new instance of kind `type` (0..13), constructed with its kind's defaults. Allocates: the
// chain calls it only while it is being constructed.
std::unique_ptr<Module> build_module(ui::ModuleType type);

} // namespace velmorant::rack
