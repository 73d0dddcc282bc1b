/*
 * Builds a panel holding a chooser button and an editor for each entry, then places them all at
 * once. A press stores the entry's index plus one under the slot's key and asks the model for a
 * relayout. Which editor is visible is settled while the slot is being built, from the choice
 * stored at that moment.
 */
#include "pages/eq_slot.h"

#include <algorithm>
#include <utility>

#include "pages/point_editors/eq_editor.h"
#include "widgets/button.h"
#include "widgets/painter.h"

namespace velmorant::ui {

EqSlot::EqSlot(EditorModel& editor, std::string slot_key, std::vector<EqChoice> entries, int fallback)
    : model(editor), key(std::move(slot_key)), choices(std::move(entries)), default_index(fallback) {}

EqSlot::~EqSlot() = default;

int EqSlot::selected() const {
    const int stored = model.choice(key);
    if (stored == 0) return default_index;
    const int count = static_cast<int>(choices.size());
    // With three entries, a stored 3 gives index 2 and a stored 9 is held to 2 as well. The inner
    // max keeps the upper bound at 0 for an empty list, since clamp needs it not to be below the
    // lower one.
    return std::clamp(stored - 1, 0, std::max(count - 1, 0));
}

void EqSlot::decorate(const Painter& painter) const {
    if (choices.empty()) return;
    TextStyle style;
    style.size = 12.0;
    style.weight = 1;
    style.color = painter.theme.text;
    const EqChoice& shown = choices[static_cast<std::size_t>(selected())];
    painter.renderer.text(rect.x + 16.0, rect.y + 23.0, shown.long_caption, style);
}

void eq_slot(Component& root, EditorModel& model, Rect rect, const std::string& key,
             const std::vector<EqChoice>& choices, int default_index) {
    EqSlot& slot = root.add<EqSlot>(model, key, choices, default_index);
    slot.rect = rect;
    const int selected = slot.selected();
    const int n = static_cast<int>(choices.size());
    // The row ends 16 before the right edge: three buttons take 3 * 92 + 2 * 4 = 284, so the first
    // starts 300 before it.
    const double first = rect.x + rect.w - 16.0 - 92.0 * n - 4.0 * (n - 1);
    for (int i = 0; i < n; ++i) {
        const EqChoice& entry = choices[static_cast<std::size_t>(i)];
        Button& button = slot.add<Button>(entry.short_caption, [&model, key, i] {
            model.choice(key) = i + 1;
            model.relayout();
        });
        button.id = "eq.select." + key + "." + std::to_string(i);
        button.rect = {first + 96.0 * i, rect.y + 8.0, 92.0, 22.0};
        EqSlot* owner = &slot;
        button.toggle = [owner, i] { return owner->selected() == i; };

        EqEditor& editor = slot.add<EqEditor>(model, entry.id);
        editor.id = "eq.shown." + key + "." + std::to_string(i);
        editor.rect = {rect.x + 12.0, rect.y + 34.0, rect.w - 24.0, rect.h - 46.0};
        editor.visible = i == selected;
        editor.on_layout();
    }
}

} // namespace velmorant::ui
