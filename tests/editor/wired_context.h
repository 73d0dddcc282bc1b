// An editor context wired as the plug-in wires one, over rings and a live block the test owns: a
// loaded patch reaches the engine's side of the live block with a new serial, the editor's own
// patch its side.
#pragma once

#include "editor/editor_context.h"

#include <mutex>

namespace velmorant::test {

inline ui::EditorContext wired_context(EditRing& edits, NoteRing& notes, ui::LiveState& live) {
    ui::EditorContext context;
    context.edits = &edits;
    context.notes = &notes;
    context.live = &live;
    context.load_patch = [shared = &live](ui::Patch const& patch, int) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->engine_patch = patch;
        shared->patch_serial.fetch_add(1);
    };
    context.set_patch = [shared = &live](ui::Patch const& patch) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->editor_patch = patch;
        shared->has_editor_patch = 1;
    };
    return context;
}

} // namespace velmorant::test
