/*
 * Builds and draws the card for placing a bake block, with three number fields that edit one draft
 * held by the editor. Each field's getter reads that draft afresh, and its setter copies it,
 * alters one part and submits the whole block, so a change to one field is judged together with
 * the other two. The answer goes back to the field and also into the text that the status well
 * shows. Painting and hashing read the draft and the engine's atomics anew on each call, which
 * leaves no second copy of the draft to keep in step.
 */
#include "pages/keyboard/pitch_baker_dialog.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "editor/editor.h"
#include "model/bake_block.h"
#include "pages/keyboard/dialog_card.h"
#include "pages/keyboard/piano.h"
#include "pages/keyboard/tool_dialogs.h"
#include "pages/keyboard/tools_dialog.h"
#include "render/theme.h"
#include "widgets/button.h"
#include "widgets/field.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kPanelWidth = 620.0;
constexpr double kPanelHeight = 196.0;
constexpr double kPanelAboveKeyboard = 206.0; // the card's bottom sits 10 above the keyboard
constexpr int kDraftSize = 5;                 // keys below and above of a proposed draft
constexpr int kOffsetReach = 24;              // the offset field's range either way
constexpr int kPreferredOffset = 12;

// The page keyboard's rectangle, or where it would be.
Rect keyboard_rect(Editor const& editor, Size window) {
    // A missing root and a root without a piano both fall through to the fallback, a strip 72 high
    // with margins of 12 at the sides and below.
    if (Component const* const root = editor.root())
        if (Component const* const piano = root->find("piano")) return piano->rect;
    return {12.0, double(window.height) - 84.0, double(window.width) - 24.0, 72.0};
}

std::string status_line(Patch const& patch, BakeBlock const& draft) {
    // A negative key has two causes, told apart by the ideal note. Past this point the key is
    // valid, so the note arithmetic below is too: root 72 with 5 below and 5 above spans 67 to 77.
    if (draft.key < 0)
        return patch.ideal_note < 0 ? "Set an ideal note first." : "There is no room for the keys.";
    return "Keys " + note_name(draft.key - draft.below) + " to " + note_name(draft.key + draft.above) +
           " - " + note_name(draft.key) + " plays " + note_name(patch.ideal_note) +
           ", each key a semitone apart";
}

} // namespace

BakeBlock first_bake_draft(Patch const& patch) {
    int const ideal = patch.ideal_note;
    if (ideal < 0) return BakeBlock{-1, kDraftSize, kDraftSize};
    // A null result means the block has no problem, so a usable block from the patch wins over any
    // search.
    if (bake_block_problem(patch, patch.bake) == nullptr) return patch.bake;
    // Upward while the root stays within the offset's reach, downward as far as it reaches.
    for (int n = 0; n <= kOffsetReach + kPreferredOffset; ++n) {
        // The root starts 12 above the ideal note and moves outward one key at a time, trying the
        // higher candidate first. With ideal 60 the order is 72, 73, 71, 74, 70. The upward side
        // stops at n = 12 (root 84, offset 24) and then yields -1, while the downward side runs on
        // to n = 36 (root 36, offset -24).
        int const roots[2] = {n <= kOffsetReach - kPreferredOffset ? ideal + kPreferredOffset + n : -1,
                              ideal + kPreferredOffset - n};
        for (int root : roots) {
            BakeBlock const block{root, kDraftSize, kDraftSize};
            // Skips both the -1 placeholder and roots that fall below key 0 when the ideal note is
            // low.
            if (root >= 0 && bake_block_problem(patch, block) == nullptr) return block;
        }
    }
    return BakeBlock{-1, kDraftSize, kDraftSize};
}

int baked_slots(LiveState const& live, BakeBlock const& draft) {
    if (draft.key < 0) return 0;
    int done = 0;
    // Slots are counted relative to the root at slot 12, so 5 below and 5 above cover slots 7 to
    // 17. The clamps keep a wider draft inside the array.
    int const first = std::max(0, kPianoBakeSlots / 2 - draft.below);
    int const last = std::min(kPianoBakeSlots - 1, kPianoBakeSlots / 2 + draft.above);
    for (int s = first; s <= last; ++s)
        if (live.bake_progress[std::size_t(s)].load(std::memory_order_relaxed) >= 1.0f) ++done;
    return done;
}

PitchBakeDialog::PitchBakeDialog(Editor& owner, Size window) : editor(owner) {
    id = kBakerDialogId;
    rect = {0.0, 0.0, double(window.width), double(window.height)};
    // Taken once, here; the card and this dialog's own keyboard are both placed from it.
    Rect const keys = keyboard_rect(editor, window);
    double const width = std::min(double(window.width) - 24.0, kPanelWidth);
    panel = {std::floor((double(window.width) - width) / 2.0), keys.y - kPanelAboveKeyboard, width,
             kPanelHeight};
    Rect const& p = panel;
    // The 60 is two side margins of 18 plus two gaps of 12 between the three fields.
    double const n = (p.w - 60.0) / 3.0;

    // Each set takes the current draft, changes one part and keeps the answer for the status well.
    auto change = [this](auto edit) {
        // The returned closure holds the edit by value because it outlives this constructor's
        // locals; it also holds the dialog's pointer. An empty return means the change was
        // accepted.
        return [this, edit](int v) {
            BakeBlock draft = editor.pitch_baker_draft();
            edit(draft, v);
            problem = editor.set_pitch_baker_draft(draft);
            return problem;
        };
    };
    Editor* const e = &editor;
    struct FieldRow {
        char const* caption;
        char const* name;
        int min;
        int max;
        bool sign;
        std::function<int()> get;
        std::function<std::string(int)> set;
    };
    FieldRow const rows[] = {
        {"OFFSET FROM IDEAL", "velm.baker.offset", -kOffsetReach, kOffsetReach, true,
         [e] {
             BakeBlock const d = e->pitch_baker_draft();
             // Without a root the field shows 0, since subtracting from the -1 marker would give a
             // meaningless offset.
             return d.key < 0 ? 0 : d.key - e->preset().ideal_note;
         },
         change([e](BakeBlock& d, int v) {
             int const ideal = e->preset().ideal_note;
             // The offset is relative, so with no ideal note the key stays at -1 instead of
             // becoming a small absolute key.
             d.key = ideal < 0 ? -1 : ideal + v;
         })},
        {"KEYS BELOW", "velm.baker.below", 0, 12, false, [e] { return e->pitch_baker_draft().below; },
         change([](BakeBlock& d, int v) { d.below = v; })},
        {"KEYS ABOVE", "velm.baker.above", 0, 12, false, [e] { return e->pitch_baker_draft().above; },
         change([](BakeBlock& d, int v) { d.above = v; })},
    };
    double x = p.x + 18.0;
    for (FieldRow const& row : rows) {
        NumberField& field = add<NumberField>(row.caption, row.min, row.max, row.get, row.set, row.sign);
        field.id = row.name;
        field.minus->id = std::string(row.name) + ".down";
        field.plus->id = std::string(row.name) + ".up";
        field.rect = {x, p.y + 70.0, n, 34.0};
        field.on_layout();
        x += n + 12.0;
    }

    add_tool_dialog_buttons(*this, editor, p, p.y + 150.0, "velm.baker");

    Piano& piano = add<Piano>(editor);
    piano.id = "velm.baker.piano";
    piano.rect = keys;
    piano.on_layout();
}

void PitchBakeDialog::paint(Painter const& painter) {
    Theme const& t = painter.theme;
    Renderer& out = painter.renderer;
    Rect const& p = panel;
    paint_dialog_card(painter, p, CardShadow::drop);

    tool_text(painter, p.x + 18.0, p.y + 25.0, "PITCH BAKER", 13.0, 1, 0, t.text);
    tool_text(painter, p.x + 18.0, p.y + 48.0,
              "Play the keys to hear them. Each holds for 4 beats, then repeats the 4th.", 11.0, 0, 0,
              t.text_dim);

    Rect const well{p.x + 18.0, p.y + 112.0, p.w - 36.0, 30.0};
    out.fill(well, 6.0, t.well);
    Patch const& patch = editor.preset();
    BakeBlock const draft = editor.pitch_baker_draft();
    Color colour = draft.key >= 0 ? t.primary : t.text_dim;
    // A refusal takes over both colour and text of the well until a later change is accepted.
    if (!problem.empty()) colour = kBakerErrorColor;
    tool_text(painter, well.x + 10.0, well.y + 20.0, problem.empty() ? status_line(patch, draft) : problem,
              10.5, 1, 0, colour);

    LiveState const* const live = editor.live();
    // Progress needs both a placed root and a live engine state; otherwise the line is left out.
    if (draft.key < 0 || !live) return;
    std::string progress;
    // Busy is tested before ready, so a running bake shows its count even if ready is also set.
    // The total adds 1 for the root: 5 below and 5 above make 11.
    if (live->bake_busy.load(std::memory_order_acquire))
        progress = "Baking " + std::to_string(baked_slots(*live, draft)) + " / " +
                   std::to_string(draft.below + draft.above + 1);
    else
        progress =
            live->bake_ready.load(std::memory_order_acquire) ? "Samples ready." : "Waiting for audio...";
    tool_text(painter, p.x + 18.0, p.y + 165.0, progress, 10.0, 0, 0, t.text_dim);
}

void PitchBakeDialog::hash(Hash& h) const {
    BakeBlock const draft = editor.pitch_baker_draft();
    h.i32(draft.key);
    h.i32(draft.below);
    h.i32(draft.above);
    LiveState const* const live = editor.live();
    h.flag(live && live->bake_ready.load(std::memory_order_acquire));
    h.flag(live && live->bake_busy.load(std::memory_order_acquire));
    // Hashing the finished count, not the raw progress values, changes the hash when a slot
    // completes and not on every small advance.
    h.i32(live ? baked_slots(*live, draft) : 0);
    h.text(problem);
}

} // namespace velmorant::ui
