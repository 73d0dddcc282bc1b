// An offscreen editor on its real page (keyboard included), wired as the plug-in wires one to rings
// and a live block the test owns: what the tool dialogs need to open (they refuse without a live
// block) and what their controls change. The host records every host parameter the editor sets;
// a `bake` hook records what it was asked for and answers with the test's audio; a window host
// records the baked keys handed to it for a drag-out. Presses go through the editor's routing, at
// the centre of a component found by id.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/bake_audio.h"
#include "editor/editor.h"
#include "engine/edit_ring.h"
#include "engine/live_state.h"
#include "engine/note_ring.h"
#include "pages/keyboard/piano.h"
#include "render/skin.h"
#include "tests/editor/editor_test_access.h"
#include "tests/editor/wired_context.h"
#include "tests/support/recording_renderer.h"
#include "widgets/field.h"
#include "widgets/painter.h"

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

struct DragHost : ui::EditorHost {
    struct Drag {
        int key = -1;
        int slot = -1;
        dsp::BakeAudio const* audio = nullptr;
    };
    std::vector<Drag> drags;
    void settings_changed(bool) override {}
    void scale_chosen() override {}
    void resize_to(ui::Size) override {}
    void resize_finished() override {}
    void drag_baked_key(int key, std::shared_ptr<dsp::BakeAudio const> audio, int slot) override {
        drags.push_back({key, slot, audio.get()});
    }
};

// Baked audio with the given slots filled.
inline std::shared_ptr<dsp::BakeAudio const> baked_audio(std::vector<int> const& slots) {
    auto audio = std::make_shared<dsp::BakeAudio>();
    audio->rate = 48000.0;
    audio->beat_frames = 250.0;
    for (int s : slots) audio->keys[std::size_t(s)] = std::make_shared<std::vector<float>>(2 * 1004, 0.25f);
    return audio;
}

// What the editor is given; each part can be left out to see the editor do without it.
struct ToolRigParts {
    bool live = true;
    bool host = true;
    bool bake_hook = true;
};

struct ToolRig {
    std::unique_ptr<EditRing> edits = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<ui::LiveState> live = std::make_unique<ui::LiveState>();
    DragHost host;
    std::vector<HostValue> host_values;
    std::vector<ui::BakeBlock> bake_asked;
    std::shared_ptr<dsp::BakeAudio const> baked;
    std::unique_ptr<ui::Editor> editor;
    double clock = 1.0;

    explicit ToolRig(ToolRigParts parts = {}) {
        ui::EditorContext context = wired_context(*edits, *notes, *live);
        if (!parts.live) context.live = nullptr;
        context.set_parameter = [this](std::uint32_t id, double v) { host_values.push_back({id, v}); };
        if (parts.bake_hook)
            context.bake = [this](ui::Patch const&, ui::BakeBlock const& block) {
                bake_asked.push_back(block);
                return baked;
            };
        editor = std::make_unique<ui::Editor>(std::move(context), parts.host ? &host : nullptr);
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
    // Ticks past the dialogs' fades.
    void settle() {
        for (int i = 0; i < 12; ++i) tick();
    }

    template <typename T = ui::Component> T* find(std::string const& id) {
        return dynamic_cast<T*>(editor->find(id));
    }
    ui::Piano& piano() { return dynamic_cast<ui::Piano&>(*editor->find("piano")); }
    ui::NumberField& field(std::string const& id) {
        return dynamic_cast<ui::NumberField&>(*editor->find(id));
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
    // Moves the pointer over the middle of a key of the page's keyboard.
    void hover_key(int key) {
        ui::Rect const r = piano().key_rect(key);
        editor->move(r.x + r.w / 2.0, r.y + r.h * 0.3);
    }

    // Everything that reached the edit ring since the last call.
    std::vector<ui::Edit> ring_edits() {
        std::vector<ui::Edit> out;
        edits->drain([&](ui::Edit const& edit) { out.push_back(edit); });
        return out;
    }
    // Everything sent since the last call, held-back edits flushed first.
    std::vector<ui::Edit> sent() {
        editor->flush_edits();
        return ring_edits();
    }

    // The texts a component paints, with their colours.
    std::vector<RecordingRenderer::Call> texts_of(ui::Component& component) {
        RecordingRenderer recorder;
        std::shared_ptr<ui::Skin> skin = ui::flat_skin(ui::ThemeSpec{}, 100, editor->window());
        ui::Painter painter(recorder, *skin, true);
        component.paint(painter);
        std::vector<RecordingRenderer::Call> out;
        for (auto const& call : recorder.calls)
            if (call.op == "text") out.push_back(call);
        return out;
    }
};

} // namespace velmorant::test
