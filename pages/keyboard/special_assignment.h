// The keys that carry a performance tool: a freeze key of the envelope freezer or a key of the
// pitch baker's bake block, recomputed from the patch on every call; the provider that gives each
// kind its colour, its description and its controls; and the colour of the keyboard's key markers.
// Editor thread.
#pragma once

#include <cstdint>
#include <string>

#include "model/patch.h"
#include "render/color.h"
#include "widgets/geometry.h"

namespace velmorant::ui {

class Component;
class EditorModel;
struct Painter;
struct Theme;

enum class SpecialAssignmentKind : std::int32_t { ENVELOPE_FREEZE = 0, PITCH_BAKE = 1 };

struct SpecialAssignment {
    SpecialAssignmentKind kind = SpecialAssignmentKind::ENVELOPE_FREEZE;
    int key = -1;
};

// What the special-assignment popup shows for one kind. Stateless; one shared instance per kind.
class SpecialAssignmentProvider {
public:
    virtual ~SpecialAssignmentProvider() = default;
    virtual Color accent_color(Theme const& theme) const = 0;
    // The title, the key's name and two lines of description, inside `area`.
    virtual void paint_details(Painter const& painter, Rect const& area, SpecialAssignment const& assignment,
                               Patch const& patch) const = 0;
    // Adds the "EDIT" button, which opens the tool of the assignment through the model.
    virtual void add_controls(Component& parent, Rect const& area, SpecialAssignment const& assignment,
                              EditorModel& model) const = 0;
};

// The PITCH_BAKE provider for that kind, the ENVELOPE_FREEZE provider for any other value.
SpecialAssignmentProvider const& special_assignment_provider(SpecialAssignmentKind kind);

// Whether the key carries a tool, and which; a freeze key inside the bake block counts as a freeze
// key. False for a key outside 0..127. `out` is written only when the result is true.
bool special_assignment_at(Patch const& patch, int key, SpecialAssignment& out);

// The colour of the key's marker strip on the keyboard; false when it carries none. While the
// freezer dialog holds a pending key (>= 0), or a draft block (root >= 0) is shown, the patch's
// own freeze keys, or its own bake block, are not marked.
bool note_annotation_color(Patch const& patch, Theme const& theme, int key, int pending_freeze_key,
                           Color& out, BakeBlock const& shown_block);

// The key's name with sharps and its octave: 60 "C4", 61 "C#4", 0 "C-1", 127 "G9".
std::string note_label(int key);

} // namespace velmorant::ui
