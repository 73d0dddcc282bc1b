// An offscreen editor with a component of the test's own on top of its page: the test presses at
// the centre of a widget found by id, drags and releases with the pointer held by whatever took
// the press, ticks the editor, and then reads the editor's patch, what reached the edit ring and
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
#include "widgets/tree_walk.h"

namespace velmorant::test {

// An editor that routes pointer events itself, through its overlay layers to the page.
template <typename E>
concept RoutesPointer = requires(E& e, double v, ui::MouseButton b, bool f) {
    e.press(v, v, b, f, f, v);
    e.drag(v, v, f, f);
    e.release(v, v, b);
};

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
    ui::PointerCapture pointer;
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

    // Through the editor's own routing where it has one; else down the page as its last layer
    // routes: the topmost component under the press that takes it holds the pointer for the drags
    // and the release. Each returns the component that got the event, null for none.
    ui::Component* press(double x, double y, ui::MouseButton button = ui::MouseButton::primary,
                         bool shift = false, bool ctrl = false) {
        return route_press(*editor, x, y, button, shift, ctrl);
    }
    ui::Component* press(std::string const& id, ui::MouseButton button = ui::MouseButton::primary) {
        ui::Point const c = centre(id);
        return press(c.x, c.y, button);
    }
    ui::Component* drag(double x, double y, bool shift = false, bool ctrl = false) {
        return route_drag(*editor, x, y, shift, ctrl);
    }
    ui::Component* release(double x, double y, ui::MouseButton button = ui::MouseButton::primary) {
        return route_release(*editor, x, y, button);
    }

    // Motion without a button: the component under the pointer is hovered, the one before left.
    ui::Component* move(double x, double y) { return route_move(*editor, x, y); }

    // Everything that reached the edit ring since the last call.
    std::vector<ui::Edit> ring_edits() {
        std::vector<ui::Edit> out;
        ring->drain([&](ui::Edit const& e) { out.push_back(e); });
        return out;
    }

private:
    ui::Component* hovered_ = nullptr; // the page walk's hover, without the editor's routing

    template <typename E>
    ui::Component* route_press(E& e, double x, double y, ui::MouseButton button, bool shift, bool ctrl) {
        if constexpr (RoutesPointer<E>) {
            e.press(x, y, button, shift, ctrl, clock);
            return ui::EditorTestAccess::captured(e);
        } else {
            ui::MouseEvent const event = pointer.press_event(x, y, button, shift, ctrl, clock);
            ui::Component* taker = ui::press_at(*e.root(), event, e.linking() >= 0, nullptr);
            pointer.hold(taker, button);
            return taker;
        }
    }
    template <typename E> ui::Component* route_drag(E& e, double x, double y, bool shift, bool ctrl) {
        if constexpr (RoutesPointer<E>) {
            ui::Component* const holder = ui::EditorTestAccess::captured(e);
            e.drag(x, y, shift, ctrl);
            return holder;
        } else {
            return pointer.drag(x, y, shift, ctrl);
        }
    }
    template <typename E> ui::Component* route_release(E& e, double x, double y, ui::MouseButton button) {
        if constexpr (RoutesPointer<E>) {
            ui::Component* const holder = ui::EditorTestAccess::captured(e);
            e.release(x, y, button);
            return holder;
        } else {
            return pointer.release(x, y, button);
        }
    }
    template <typename E> ui::Component* route_move(E& e, double x, double y) {
        if constexpr (requires { e.move(x, y), e.hover_target(x, y); }) {
            e.move(x, y);
            return e.hover_target(x, y);
        } else {
            ui::Component* const under = ui::component_at(*e.root(), x, y, e.linking() >= 0, nullptr);
            if (hovered_ && hovered_ != under && ui::in_subtree(*e.root(), hovered_)) hovered_->leave();
            hovered_ = under;
            if (under) under->hover(x, y);
            return under;
        }
    }
};

} // namespace velmorant::test
