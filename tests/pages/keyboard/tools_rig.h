// An offscreen editor on its real page, wired to rings and a live block the test owns, with a
// host that records every host parameter the editor sets: what the tool dialogs need to open
// (they refuse without a live block) and what their controls change. Presses go through the
// editor's routing, at the centre of a component found by id.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "engine/edit_ring.h"
#include "engine/live_state.h"
#include "engine/note_ring.h"
#include "tests/editor/editor_test_access.h"
#include "tests/editor/wired_context.h"

namespace velmorant::test {

// "x y w h", so that a rectangle compares and prints in one expectation.
inline std::string rect_text(ui::Rect const& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
           std::to_string(r.h);
}

struct HostValue {
    std::uint32_t id = 0;
    double normalised = 0.0;
};

struct ToolsRig {
    std::unique_ptr<EditRing> ring = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<ui::LiveState> live = std::make_unique<ui::LiveState>();
    std::vector<HostValue> host_values;
    std::unique_ptr<ui::Editor> editor;
    double clock = 1.0;

    explicit ToolsRig(bool with_live = true) {
        ui::EditorContext context = wired_context(*ring, *notes, *live);
        if (!with_live) context.live = nullptr;
        context.set_parameter = [this](std::uint32_t id, double v) { host_values.push_back({id, v}); };
        editor = std::make_unique<ui::Editor>(std::move(context), nullptr);
        tick();
    }

    ui::Editor& e() { return *editor; }
    ui::Patch& patch() { return ui::EditorTestAccess::patch(*editor); }
    std::string dialog_id() { return editor->dialog() ? editor->dialog()->id : std::string(); }
    bool dialog_closing() {
        ui::Modal const* const modal = ui::EditorTestAccess::dialog(*editor);
        return modal && modal->closing_at >= 0.0;
    }

    void tick(double step = 0.05) { editor->tick(clock += step); }
    // Ticks past the fade-in of a dialog.
    void settle() {
        for (int i = 0; i < 6; ++i) tick();
    }

    template <typename T = ui::Component> T* find(std::string const& id) {
        return dynamic_cast<T*>(editor->find(id));
    }
    // A primary click at the centre of the component; false when there is none.
    bool click(std::string const& id) {
        ui::Component const* const c = editor->find(id);
        EXPECT_NE(c, nullptr) << "no component " << id;
        if (!c) return false;
        double const x = c->rect.x + c->rect.w / 2.0;
        double const y = c->rect.y + c->rect.h / 2.0;
        editor->press(x, y, ui::MouseButton::primary, false, false, clock += 0.3);
        editor->release(x, y, ui::MouseButton::primary);
        return true;
    }
    bool escape() {
        ui::KeyEvent key;
        key.code = ui::KeyKind::escape;
        return editor->key(key);
    }
    // Everything that reached the edit ring since the last call.
    std::vector<ui::Edit> ring_edits() {
        std::vector<ui::Edit> out;
        ring->drain([&](ui::Edit const& edit) { out.push_back(edit); });
        return out;
    }
};

} // namespace velmorant::test
