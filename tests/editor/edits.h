// Edits as the editor sends them, for tests that push them through the queue, the rings or the
// plug-in: a module parameter, a module inserted into the rack.
#pragma once

#include "model/edit.h"
#include "model/edit_kinds.h"
#include "model/make_module.h"

namespace velmorant::test {

inline ui::Edit module_param(int id, int param, float value) {
    ui::Edit e;
    e.kind = ui::kind_of(ui::EditKind::ModuleParam);
    e.index = id;
    e.sub = param;
    e.value = value;
    return e;
}

// A new module of the type with the stable id, at the rack position.
inline ui::Edit insert(ui::ModuleType type, int id, int position = 0) {
    ui::Edit e;
    e.kind = ui::kind_of(ui::EditKind::InsertModule);
    e.module = ui::make_module(type, id, 0);
    e.sub = position;
    return e;
}

} // namespace velmorant::test
