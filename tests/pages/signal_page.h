// An offscreen editor with a live block and a recording host-parameter hook, showing a patch on the
// signal page of the column layout: the tests press at the centres of widgets found by id and
// drag and release through the editor's own routing, then read the edit ring, the hook calls, the
// live block, the editor's choices and the menu it opened.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "engine/edit_ring.h"
#include "engine/live_state.h"
#include "engine/note_ring.h"
#include "model/apply_edit.h"
#include "tests/editor/editor_test_access.h"
#include "widgets/popup_menu.h"

namespace velmorant::test {

struct SignalPage {
    struct HostValue {
        std::uint32_t id = 0;
        double normalised = 0.0;
    };

    std::unique_ptr<EditRing> ring = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<ui::LiveState> live = std::make_unique<ui::LiveState>();
    std::vector<HostValue> host_values;
    std::unique_ptr<ui::Editor> editor;
    double time = 10.0; // of the latest press; presses are a second apart, never a double click
    ui::Point last_press;
    ui::MouseButton last_button = ui::MouseButton::primary;

    SignalPage() {
        ui::EditorContext context;
        context.edits = ring.get();
        context.notes = notes.get();
        context.live = live.get();
        context.set_parameter = [this](std::uint32_t id, double v) { host_values.push_back({id, v}); };
        editor = std::make_unique<ui::Editor>(std::move(context), nullptr);
        editor->tick(time);
    }

    ui::Editor& e() { return *editor; }
    ui::Patch const& patch() const { return editor->preset(); }

    // Puts the patch into the editor and rebuilds its page at once.
    void show(ui::Patch const& patch) {
        ui::EditorTestAccess::patch(*editor) = patch;
        rebuild();
    }
    void rebuild() {
        editor->relayout();
        editor->finish_page_motion();
    }

    template <typename T> T& widget(std::string const& id) {
        auto* found = dynamic_cast<T*>(editor->find(id));
        if (!found) ADD_FAILURE() << "no " << id << " of that type";
        return *found;
    }
    ui::Component* find(std::string const& id) { return editor->find(id); }
    ui::Rect rect(std::string const& id) {
        ui::Component* const found = editor->find(id);
        EXPECT_NE(found, nullptr) << "no component " << id;
        return found ? found->rect : ui::Rect{};
    }
    ui::Point centre(std::string const& id) {
        ui::Rect const r = rect(id);
        return {r.x + r.w / 2.0, r.y + r.h / 2.0};
    }
    // The label a button shows now.
    std::string label(std::string const& id) {
        auto& button = widget<ui::Button>(id);
        return button.label_fn ? button.label_fn() : button.label;
    }

    // What holds the pointer after the press: the taker, or the popup it opened; null for none.
    ui::Component* press(double x, double y, ui::MouseButton button = ui::MouseButton::primary) {
        time += 1.0;
        last_press = {x, y};
        last_button = button;
        editor->press(x, y, button, false, false, time);
        return editor->captured();
    }
    ui::Component* press(std::string const& id, ui::MouseButton button = ui::MouseButton::primary) {
        ui::Point const c = centre(id);
        return press(c.x, c.y, button);
    }
    void drag(double x, double y) { editor->drag(x, y, false, false); }
    void release(double x, double y, ui::MouseButton button = ui::MouseButton::primary) {
        editor->release(x, y, button);
    }
    // A press and its release at the centre of the widget.
    void click(std::string const& id) {
        ui::Point const c = centre(id);
        press(c.x, c.y);
        release(c.x, c.y);
    }

    ui::PopupMenu* menu() { return ui::EditorTestAccess::popup(*editor).get(); }
    std::vector<std::string> menu_labels() {
        std::vector<std::string> out;
        if (ui::PopupMenu* m = menu())
            for (ui::MenuItem const& item : m->items) out.push_back(item.label);
        return out;
    }
    // The labels of the open menu's rows marked as the current choice.
    std::vector<std::string> marked() {
        std::vector<std::string> out;
        if (ui::PopupMenu* m = menu())
            for (ui::MenuItem const& item : m->items)
                if (item.current) out.push_back(item.label);
        return out;
    }
    // Chooses the open menu's row with that label as the user does: the press that opened the menu
    // comes up where it went down, then the row is pressed and released.
    void choose(std::string const& label) {
        ui::PopupMenu* const m = menu();
        ASSERT_NE(m, nullptr) << "no menu open";
        if (editor->captured() == m) release(last_press.x, last_press.y, last_button);
        editor->tick(time + 0.5); // the menu opens
        std::size_t row = m->items.size();
        for (std::size_t i = 0; i < m->items.size(); ++i)
            if (m->items[i].label == label) row = i;
        ASSERT_LT(row, m->items.size()) << "no row " << label;
        ui::Rect const r = m->item_rect(row);
        press(r.x + r.w / 2.0, r.y + r.h / 2.0);
        release(r.x + r.w / 2.0, r.y + r.h / 2.0);
    }

    // Everything that reached the edit ring since the last call.
    std::vector<ui::Edit> edits() {
        std::vector<ui::Edit> out;
        ring->drain([&](ui::Edit const& edit) { out.push_back(edit); });
        return out;
    }
};

// A patch with an edit applied, as the engine and the editor apply it.
inline ui::Patch with(ui::Patch patch, ui::EditKind kind, int index, int sub = 0, float value = 0.0f) {
    ui::Edit edit;
    edit.kind = ui::kind_of(kind);
    edit.index = index;
    edit.sub = sub;
    edit.value = value;
    ui::apply_edit(patch, edit);
    return patch;
}

// A patch whose modulator list is exactly these envelopes, in this order.
inline ui::Patch listing(std::vector<int> const& envelopes) {
    ui::Patch patch;
    patch.mod_order.count = static_cast<int>(envelopes.size());
    for (std::size_t i = 0; i < envelopes.size(); ++i) patch.mod_order.items[i] = envelopes[i];
    return patch;
}

} // namespace velmorant::test
