// What the rack page tests share: an offscreen editor showing a given rack, racks built from module
// types, and a pointer that presses, drags and releases through the tree's own hit tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "editor/editor.h"
#include "model/make_module.h"
#include "model/rack_edit.h"
#include "pages/rack/rack_column.h"
#include "tests/editor/editor_test_access.h"
#include "tests/pages/expect_rect.h"

namespace velmorant::test {

// Modules of the types in order, with the ids given (1, 2, 3 ... when none are).
inline ui::Rack rack_of(std::initializer_list<ui::ModuleType> types, std::initializer_list<int> ids = {}) {
    ui::Rack rack;
    int n = 0;
    auto id = ids.begin();
    for (ui::ModuleType type : types) {
        int const given = id != ids.end() ? *id++ : n + 1;
        EXPECT_TRUE(ui::insert_module(rack, ui::make_module(type, given, 0), rack.count));
        ++n;
    }
    return rack;
}

// Puts the patch into the editor and rebuilds its page at once.
inline void show(ui::Editor& editor, ui::Patch const& patch) {
    ui::EditorTestAccess::patch(editor) = patch;
    editor.relayout();
    editor.finish_page_motion();
}

inline ui::RackColumn& rack_column(ui::Editor& editor) {
    auto* column = dynamic_cast<ui::RackColumn*>(editor.find("scroll.rack"));
    if (!column) ADD_FAILURE() << "no rack column";
    return *column;
}

inline ui::Rect rect_of(ui::Editor& editor, std::string const& id) {
    ui::Component* const found = editor.find(id);
    EXPECT_NE(found, nullptr) << id;
    return found ? found->rect : ui::Rect{};
}

// The mouse through the editor's own routing: a press goes to whatever takes it at the point, drags
// and the release to what holds the pointer. Presses are a second apart, never a double click.
struct Pointer {
    ui::Editor& editor;
    double time = 100.0; // of the latest press, which is also the editor's clock from then on

    // What holds the pointer after the press: the taker, or the popup it opened.
    ui::Component* press(double x, double y, ui::MouseButton button = ui::MouseButton::primary) {
        time += 1.0;
        editor.press(x, y, button, false, false, time);
        return editor.captured();
    }
    // At the centre of the component with the id.
    ui::Component* press_on(std::string const& id) {
        ui::Rect const r = rect_of(editor, id);
        return press(r.x + r.w / 2.0, r.y + r.h / 2.0);
    }
    void drag(double x, double y) { editor.drag(x, y, false, false); }
    void release(double x, double y, ui::MouseButton button = ui::MouseButton::primary) {
        editor.release(x, y, button);
    }
};

} // namespace velmorant::test
