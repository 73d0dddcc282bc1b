// The editor's side of the pitch baker: opening its dialog with a first draft, the draft block the
// engine and the keyboards read while the dialog is open, and storing it into the patch. Editor
// thread.
#include <memory>
#include <string>

#include "editor/editor.h"
#include "model/bake_block.h"
#include "pages/keyboard/pitch_baker_dialog.h"
#include "pages/keyboard/tool_dialogs.h"

namespace velmorant::ui {

void Editor::start_pitch_baker() {
    if (!context_.live) return;
    // Deferred: the press that asked runs inside the tools dialog this replaces.
    defer([this] {
        // The tools dialog may have been closed, or asked to close, since the button was pressed.
        auto const* const tools = dynamic_cast<Modal const*>(dialog_.get());
        if (!tools || tools->id != kToolsDialogId || tools->closing_at >= 0.0 || close_dialog_) return;
        if (context_.live) show_pitch_baker();
    });
}

void Editor::show_pitch_baker() {
    LiveState* const live = context_.live;
    if (!live) return;
    live->tool_mode.exchange(0, std::memory_order_acq_rel);
    live->bake_draft.exchange(pack_bake_draft(first_bake_draft(patch_)), std::memory_order_acq_rel);
    show_dialog(std::make_unique<PitchBakeDialog>(*this, window_));
}

BakeBlock Editor::pitch_baker_draft() const {
    return context_.live ? bake_draft_of(*context_.live) : BakeBlock{-1, 5, 5};
}

std::string Editor::set_pitch_baker_draft(BakeBlock const& block) {
    if (char const* const problem = bake_block_problem(patch_, block)) return problem;
    if (context_.live) context_.live->bake_draft.exchange(pack_bake_draft(block), std::memory_order_acq_rel);
    return {};
}

void Editor::close_pitch_baker(bool okay) {
    if (!okay) {
        close_dialog_ = true;
        return;
    }
    BakeBlock const draft = pitch_baker_draft();
    // The patch may have changed under the draft (a new ideal note, a freeze key in the block):
    // closing then would look as if the block had been stored.
    if (char const* const problem = bake_block_problem(patch_, draft)) {
        if (auto* const baker = dynamic_cast<PitchBakeDialog*>(dialog_.get())) baker->problem = problem;
        return;
    }
    Edit edit;
    edit.kind = kind_of(EditKind::SetBakeBlock);
    edit.index = draft.key;
    edit.sub = draft.below;
    edit.value = static_cast<float>(draft.above);
    send(edit);
    close_dialog_ = true;
}

} // namespace velmorant::ui
