// The editor's side of the keys that carry a tool: the special-assignment popup over a hovered
// key, its EDIT and REMOVE, and dragging a baked key out of the window. Editor thread.
#include <algorithm>
#include <memory>
#include <utility>

#include "editor/editor.h"
#include "pages/keyboard/special_assignment_popup.h"
#include "pages/keyboard/tool_dialogs.h"
#include "widgets/popup_menu.h"

namespace velmorant::ui {

namespace {

constexpr double kPopupAboveKey = 118.0; // the card's top above the key's top

// The patch still carries this assignment, with the same kind.
bool still_assigned(Patch const& patch, SpecialAssignment const& assignment) {
    SpecialAssignment now;
    return special_assignment_at(patch, assignment.key, now) && now.kind == assignment.kind;
}

} // namespace

void Editor::hover_special_assignment(int key, Rect key_rect) {
    // Whatever covers the keyboard, or holds the pointer for its own work, keeps the popup as it is.
    if (dialog_ || preset_browser_ || (popup_ && !popup_->closing) || settings_open_ ||
        linking_source_ >= 0 || link_popover_)
        return;
    SpecialAssignment assignment;
    if (!special_assignment_at(patch_, key, assignment)) {
        drop_special_assignment_popup();
        return;
    }
    if (special_popup_ && special_key_ == key) return;
    drop_special_assignment_popup();
    double const x = std::clamp(key_rect.x + key_rect.w / 2.0 - kSpecialPopupWidth / 2.0, 0.0,
                                std::max(window_.width - kSpecialPopupWidth, 0.0));
    double y = key_rect.y - kPopupAboveKey;
    if (!(y > 0.0)) y = 0.0;
    special_key_ = key;
    special_key_rect_ = key_rect;
    special_popup_.replace(std::make_unique<SpecialAssignmentPopup>(
        *this, assignment, Rect{x, y, kSpecialPopupWidth, kSpecialPopupHeight}));
}

void Editor::edit_special_assignment(SpecialAssignment const& assignment) {
    if (!still_assigned(patch_, assignment)) return;
    // Deferred: the press runs inside the popup that the dialog drops.
    if (assignment.kind == SpecialAssignmentKind::ENVELOPE_FREEZE) {
        defer([this, key = assignment.key] {
            drop_special_assignment_popup();
            show_envelope_freezer(key); // that key pending, at its stored position
        });
    } else {
        defer([this] {
            drop_special_assignment_popup();
            show_pitch_baker();
        });
    }
}

void Editor::remove_special_assignment(SpecialAssignment const& assignment) {
    if (!still_assigned(patch_, assignment)) return;
    Edit edit;
    if (assignment.kind == SpecialAssignmentKind::ENVELOPE_FREEZE) {
        edit.kind = kind_of(EditKind::SetFreezeKey);
        edit.index = assignment.key;
        edit.sub = sub_of(FreezeKeyAction::Remove);
    } else {
        // The block goes whole, whichever of its keys was hovered.
        edit.kind = kind_of(EditKind::SetBakeBlock);
        edit.index = -1;
    }
    send(edit);
    defer([this] { drop_special_assignment_popup(); });
}

void Editor::drag_baked_key(int key) {
    // The patch's own block, not a draft: only stored keys are handed out.
    BakeBlock const& block = patch_.bake;
    if (!host_ || !context_.bake) return;
    if (block.key < 0 || key < block.key - block.below || key > block.key + block.above) return;
    std::shared_ptr<dsp::BakeAudio const> audio = context_.bake(patch_, block);
    int const slot = key - block.key + dsp::kBakeRootSlot;
    if (audio && slot >= 0 && slot < dsp::kBakeSlots && audio->keys[std::size_t(slot)] &&
        !audio->keys[std::size_t(slot)]->empty()) {
        host_->drag_baked_key(key, std::move(audio), slot);
        return;
    }
    status_text_ = "Baked sample is not ready yet.";
}

} // namespace velmorant::ui
