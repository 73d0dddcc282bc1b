// The popup menu steps that tests pressing through an offscreen editor's cards share: the menu on
// show, its rows' labels, pressing a row by label, and what reached the edit ring.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "engine/edit_ring.h"
#include "tests/editor/editor_test_access.h"
#include "tests/pages/rack/rack_fixture.h"
#include "widgets/popup_menu.h"

namespace velmorant::test {

// The popup menu on show, null when none.
inline ui::PopupMenu* popup_of(ui::Editor& editor) {
    return ui::EditorTestAccess::popup(editor).get();
}

// The labels of the rows of the menu on show, empty when none is.
inline std::vector<std::string> menu_labels(ui::Editor& editor) {
    std::vector<std::string> out;
    if (ui::PopupMenu* popup = popup_of(editor))
        for (ui::MenuItem const& item : popup->items) out.push_back(item.label);
    return out;
}

// Presses and releases the row with the label; the menu must be placed (ticked) before.
inline void choose_in_menu(ui::Editor& editor, Pointer& pointer, std::string const& label) {
    ui::PopupMenu* const popup = popup_of(editor);
    ASSERT_NE(popup, nullptr);
    for (std::size_t i = 0; i < popup->items.size(); ++i)
        if (popup->items[i].label == label) {
            ui::Rect const r = popup->item_rect(i);
            pointer.press(r.x + r.w / 2.0, r.y + r.h / 2.0);
            pointer.release(r.x + r.w / 2.0, r.y + r.h / 2.0);
            return;
        }
    ADD_FAILURE() << "no menu item " << label;
}

// Everything that reached the edit ring since the last call.
inline std::vector<ui::Edit> drain_edits(EditRing& ring) {
    std::vector<ui::Edit> out;
    ring.drain([&](ui::Edit const& e) { out.push_back(e); });
    return out;
}

} // namespace velmorant::test
