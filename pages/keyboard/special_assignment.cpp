/*
 * Answers which tool a key carries, what colour marks it and what its popup says, working from the
 * patch it is given. A lookup yields an assignment of kind and key, the kind selects one of two
 * shared stateless providers, and the provider paints text and adds the EDIT button. The
 * keyboard's marker colour goes through the same lookup and providers, after the dialogs' pending
 * key and draft block have had their turn. Key names for all of this come from one formatter,
 * which also copes with negative keys.
 */
#include "pages/keyboard/special_assignment.h"

#include <algorithm>
#include <cmath>

#include "editor/editor_model.h"
#include "pages/keyboard/dialog_card.h"
#include "render/theme.h"
#include "widgets/button.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr Color kFreezeAccent{66 / 255.0, 185 / 255.0, 255 / 255.0, 1.0};
constexpr Color kBakeAccent{94 / 255.0, 214 / 255.0, 122 / 255.0, 1.0};

constexpr double kTitleSize = 11.0;
constexpr double kLineSize = 10.0;
constexpr std::uint8_t kBold = 1;
constexpr std::uint8_t kRight = 2;

// A negative root means there is no block. Both ends are inclusive: root 60 with 12 below and 7
// above covers 48 to 67.
bool in_block(BakeBlock const& block, int key) {
    return block.key >= 0 && key >= block.key - block.below && key <= block.key + block.above;
}

// The title on the left and the key's name on the right of the first line.
void heading(Painter const& painter, Rect const& area, char const* title, int key) {
    tool_text(painter, area.x, area.y + 14, title, kTitleSize, kBold, 0, painter.theme.text);
    tool_text(painter, area.x + area.w, area.y + 14, note_label(key), kLineSize, kBold, kRight,
              painter.theme.primary);
}

void add_edit_button(Component& parent, Rect const& area, SpecialAssignment const& assignment,
                     EditorModel& model) {
    // The callback holds its own copy of the assignment, so the caller's may go away. The model is
    // held by reference and has to outlive the button.
    Button& edit =
        parent.add<Button>("EDIT", [&model, assignment] { model.edit_special_assignment(assignment); });
    edit.id = "special.assignment.edit";
    edit.rect = {area.x, area.y + 62, 72, 28};
    edit.on_layout();
}

class EnvelopeFreezeProvider final : public SpecialAssignmentProvider {
public:
    // The accent is fixed, so the theme is not consulted; the same holds for the bake accent.
    Color accent_color(Theme const&) const override { return kFreezeAccent; }

    // Finds the slot holding the key and splits its position into a whole beat and a percentage.
    // Position 2.5 gives beat 2 and duty 50, shown as "Beat 3 : 50%" because beats are counted
    // from 1 on screen. Without a matching slot the text reads "Beat 1 : 0%".
    void paint_details(Painter const& painter, Rect const& area, SpecialAssignment const& assignment,
                       Patch const& patch) const override {
        long long beat = 0;
        long long duty = 0;
        // Unused slots hold -1, so an assignment with key -1 would otherwise match one of them.
        if (assignment.key >= 0) {
            for (FreezeKey const& slot : patch.freeze_keys) {
                if (slot.key != assignment.key) continue;
                // Stored positions are finite beats of 0 or more; anything else reads as beat 1.
                double const position = std::isfinite(slot.position)
                                            ? std::clamp(static_cast<double>(slot.position), 0.0, 1e9)
                                            : 0.0;
                double const whole = std::floor(position);
                beat = static_cast<long long>(whole);
                // Rounding can reach 100, as for 2.999, whose fraction gives 99.9. The limit of 99
                // keeps the text from showing a full beat that the whole part has not counted.
                duty = std::clamp(std::llround((position - whole) * 100.0), 0LL, 99LL);
                break;
            }
        }
        Theme const& theme = painter.theme;
        heading(painter, area, "ENVELOPE FREEZER", assignment.key);
        tool_text(painter, area.x, area.y + 34, "Hold this key to freeze envelope", kLineSize, 0, 0,
                  theme.text_dim);
        tool_text(painter, area.x, area.y + 50,
                  "at Beat " + std::to_string(beat + 1) + " : " + std::to_string(duty) + "% duty cycle",
                  kLineSize, kBold, 0, theme.primary);
    }

    void add_controls(Component& parent, Rect const& area, SpecialAssignment const& assignment,
                      EditorModel& model) const override {
        add_edit_button(parent, area, assignment, model);
    }
};

class PitchBakeProvider final : public SpecialAssignmentProvider {
public:
    Color accent_color(Theme const&) const override { return kBakeAccent; }

    // The range and the root come from the patch at the time of painting; the assignment supplies
    // just the key. Without an ideal note the "Plays" line is left out and the other lines keep
    // their places.
    void paint_details(Painter const& painter, Rect const& area, SpecialAssignment const& assignment,
                       Patch const& patch) const override {
        Theme const& theme = painter.theme;
        BakeBlock const& block = patch.bake;
        heading(painter, area, "PITCH BAKER", assignment.key);
        if (patch.ideal_note >= 0) {
            // Distance in semitones from the block's root. With root 60, key 63 reads "+3 st" and
            // key 58 reads "-2 st"; the minus comes from the number itself, so just the plus is
            // added by hand.
            int const offset = assignment.key - block.key;
            tool_text(painter, area.x, area.y + 34,
                      "Plays " + note_label(patch.ideal_note) + (offset >= 0 ? " +" : " ") +
                          std::to_string(offset) + " st",
                      kLineSize, 0, 0, theme.text_dim);
        }
        tool_text(painter, area.x, area.y + 50,
                  "Keys " + note_label(block.key - block.below) + " to " +
                      note_label(block.key + block.above),
                  kLineSize, kBold, 0, theme.primary);
    }

    void add_controls(Component& parent, Rect const& area, SpecialAssignment const& assignment,
                      EditorModel& model) const override {
        add_edit_button(parent, area, assignment, model);
    }
};

} // namespace

SpecialAssignmentProvider const& special_assignment_provider(SpecialAssignmentKind kind) {
    // Function-local statics are built on the first call and live until the program ends, so
    // callers may keep a pointer to the result, as the popup does.
    static EnvelopeFreezeProvider const freeze;
    static PitchBakeProvider const bake;
    if (kind == SpecialAssignmentKind::PITCH_BAKE) return bake;
    return freeze;
}

bool special_assignment_at(Patch const& patch, int key, SpecialAssignment& out) {
    // Unused freeze slots hold -1, so the key range is checked before any slot is compared.
    if (key < 0 || key > 127) return false;
    // The freeze slots are searched before the block is tested; this order is what gives a freeze
    // key precedence inside the block.
    for (FreezeKey const& slot : patch.freeze_keys) {
        if (slot.key == key) {
            out = {SpecialAssignmentKind::ENVELOPE_FREEZE, key};
            return true;
        }
    }
    if (in_block(patch.bake, key)) {
        out = {SpecialAssignmentKind::PITCH_BAKE, key};
        return true;
    }
    return false;
}

// Tries the sources in order of precedence: the pending freeze key, the shown draft block, the
// patch's own assignment, then the ideal note. The first that applies decides the colour. `out`
// stays untouched when the result is false.
bool note_annotation_color(Patch const& patch, Theme const& theme, int key, int pending_freeze_key,
                           Color& out, BakeBlock const& shown_block) {
    if (key < 0 || key > 127) return false;
    if (pending_freeze_key >= 0 && pending_freeze_key == key) {
        out = special_assignment_provider(SpecialAssignmentKind::ENVELOPE_FREEZE).accent_color(theme);
        return true;
    }
    if (in_block(shown_block, key)) {
        out = special_assignment_provider(SpecialAssignmentKind::PITCH_BAKE).accent_color(theme);
        return true;
    }
    SpecialAssignment assignment;
    if (special_assignment_at(patch, key, assignment)) {
        bool const freeze = assignment.kind == SpecialAssignmentKind::ENVELOPE_FREEZE;
        // Each draft hides the stored assignments of its own kind. With pending key 40, a stored
        // freeze key 60 loses its freeze colour and falls through to the ideal note test below,
        // while stored bake keys stay marked.
        bool const hidden = freeze ? pending_freeze_key >= 0 : shown_block.key >= 0;
        if (!hidden) {
            out = special_assignment_provider(assignment.kind).accent_color(theme);
            return true;
        }
    }
    if (key == patch.ideal_note) {
        out = theme.primary;
        return true;
    }
    return false;
}

std::string note_label(int key) {
    static constexpr char const* kPitchClasses[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};
    // Floor division, so a key below 0 (a block reaching past the keyboard) still names a pitch class.
    int const octave = (key >= 0 ? key / 12 : (key - 11) / 12);
    int const pitch = key - 12 * octave;
    return std::string(kPitchClasses[pitch]) + std::to_string(octave - 1);
}

} // namespace velmorant::ui
