// One EQ slot of the classic signal page: a panel showing one of a short list of EQ modules, chosen
// by stable id with a row of buttons in its top right corner. The choice is kept per view, so it
// survives rebuilds but is never saved with the patch.
#pragma once

#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "pages/panel.h"

namespace velmorant::ui {

struct EqChoice {
    const char* short_caption;
    const char* long_caption;
    int id; // stable id of the EQ module shown
};

inline const std::vector<EqChoice> kLeftEqChoices = {
    {"PRE", "PRE-CLIP EQ", 7}, {"MAIN", "MAIN EQ", 1}, {"MID-SIDE", "MID-SIDE EQ", 6}};
inline const std::vector<EqChoice> kRightEqChoices = {{"POST", "POST EQ", 9},
                                                      {"POST MID-SIDE", "POST MID-SIDE EQ", 10}};
inline constexpr int kLeftEqDefault = 1;
inline constexpr int kRightEqDefault = 0;

class EqSlot : public Panel {
public:
    EqSlot(EditorModel& editor, std::string slot_key, std::vector<EqChoice> entries, int fallback);
    ~EqSlot() override;

    // The long caption of the selected entry where a panel draws its title.
    void decorate(const Painter& painter) const override;

    // The stored choice v selects entry v - 1 (clamped); 0, nothing chosen yet, the default.
    int selected() const;

    EditorModel& model;
    std::string key;
    std::vector<EqChoice> choices;
    int default_index = 0;
};

// Adds one slot to the root at `rect`, with its chooser buttons and one editor per entry, only the
// selected one visible.
void eq_slot(Component& root, EditorModel& model, Rect rect, const std::string& key,
             const std::vector<EqChoice>& choices, int default_index);

} // namespace velmorant::ui
