// An offscreen editor with a component of the test's own on top of its page: the test presses at
// the centre of a widget found by id, drags and releases through the editor's pointer routing and
// capture, ticks the editor, and then reads the editor's patch, what reached the edit ring and
// what the plug-in's hooks were asked for. No live block: an editor without an engine.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "engine/edit_ring.h"
#include "engine/note_ring.h"
#include "tests/editor/editor_test_access.h"
#include "widgets/popup_menu.h"

namespace velmorant::test {

class EditorPage {
public:
    struct HostValue {
        std::uint32_t id = 0;
        double normalised = 0.0;
    };

    std::unique_ptr<EditRing> ring = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::vector<HostValue> host_values; // set_parameter calls
    std::vector<ui::Patch> loaded;      // load_patch calls
    std::unique_ptr<ui::Editor> editor;
    double clock = 0.0;

    EditorPage() {
        ui::EditorContext context;
        context.edits = ring.get();
        context.notes = notes.get();
        context.set_parameter = [this](std::uint32_t id, double v) { host_values.push_back({id, v}); };
        context.load_patch = [this](ui::Patch const& patch, int) { loaded.push_back(patch); };
        editor = std::make_unique<ui::Editor>(std::move(context), nullptr);
        tick(0.0);
    }

    ui::EditorModel& model() { return *editor; }
    ui::Patch const& patch() const { return editor->preset(); }

    // Puts the component on top of the page at `rect`, under `id`; the page owns it from then on.
    template <typename T> T& place(std::unique_ptr<T> component, std::string id, ui::Rect rect) {
        T& placed = *component;
        placed.id = std::move(id);
        placed.rect = rect;
        placed.on_layout();
        editor->root()->children.push_back(std::move(component));
        return placed;
    }

    // The editor's time moves on and its frame work runs, the pending edits going into the ring.
    void tick(double now) {
        clock = now;
        editor->tick(now);
    }

    ui::Component& widget(std::string const& id) {
        ui::Component* found = editor->find(id);
        EXPECT_NE(found, nullptr) << "no component " << id;
        static ui::Component none;
        return found ? *found : none;
    }
    ui::Point centre(std::string const& id) {
        ui::Rect const r = widget(id).rect;
        return {r.x + r.w / 2.0, r.y + r.h / 2.0};
    }

    // Through the editor's routing, from the top overlay layer down to the page. Each returns the
    // component that holds the pointer afterwards (for the release: the one that got it), null
    // for none.
    ui::Component* press(double x, double y, ui::MouseButton button = ui::MouseButton::primary,
                         bool shift = false, bool ctrl = false) {
        editor->press(x, y, button, shift, ctrl, clock);
        return held();
    }
    ui::Component* press(std::string const& id, ui::MouseButton button = ui::MouseButton::primary) {
        ui::Point const c = centre(id);
        return press(c.x, c.y, button);
    }
    ui::Component* drag(double x, double y, bool shift = false, bool ctrl = false) {
        editor->drag(x, y, shift, ctrl);
        return held();
    }
    ui::Component* release(double x, double y, ui::MouseButton button = ui::MouseButton::primary) {
        ui::Component* const holder = held();
        editor->release(x, y, button);
        return holder;
    }
    // Motion without a button; the component now under the pointer.
    ui::Component* move(double x, double y) {
        editor->move(x, y);
        return editor->hover_target(x, y);
    }
    ui::Component* held() { return ui::EditorTestAccess::captured(*editor); }
    // The popup menu on show, null when none.
    ui::PopupMenu* popup() { return ui::EditorTestAccess::popup(*editor).get(); }

    // Everything that reached the edit ring since the last call.
    std::vector<ui::Edit> ring_edits() {
        std::vector<ui::Edit> out;
        ring->drain([&](ui::Edit const& e) { out.push_back(e); });
        return out;
    }
};

} // namespace velmorant::test
