// An offscreen editor on real rings and a live block, as the plug-in wires one, with a `bake` hook
// that records what it was asked for and answers with the test's audio, and a window host that
// records the baked keys handed to it for a drag-out. The page is the real one, keyboard included.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/bake_audio.h"
#include "editor/editor.h"
#include "engine/edit_ring.h"
#include "engine/note_ring.h"
#include "pages/keyboard/piano.h"
#include "render/skin.h"
#include "tests/editor/editor_test_access.h"
#include "tests/editor/wired_context.h"
#include "tests/support/recording_renderer.h"
#include "widgets/field.h"
#include "widgets/painter.h"

namespace velmorant::test {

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

struct ToolRig {
    std::unique_ptr<EditRing> edits = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<ui::LiveState> live = std::make_unique<ui::LiveState>();
    DragHost host;
    std::vector<ui::BakeBlock> bake_asked;
    std::shared_ptr<dsp::BakeAudio const> baked;
    std::unique_ptr<ui::Editor> editor;
    double clock = 1.0;

    explicit ToolRig(bool with_host = true, bool with_hook = true) {
        ui::EditorContext context = wired_context(*edits, *notes, *live);
        if (with_hook)
            context.bake = [this](ui::Patch const&, ui::BakeBlock const& block) {
                bake_asked.push_back(block);
                return baked;
            };
        editor = std::make_unique<ui::Editor>(std::move(context), with_host ? &host : nullptr);
        tick();
    }

    ui::Editor& e() { return *editor; }
    ui::Patch& patch() { return ui::EditorTestAccess::patch(*editor); }
    void tick(double step = 0.05) { editor->tick(clock += step); }
    // Ticks past the dialogs' fades.
    void settle() {
        for (int i = 0; i < 12; ++i) tick();
    }
    ui::Piano& piano() { return dynamic_cast<ui::Piano&>(*editor->find("piano")); }
    ui::NumberField& field(std::string const& id) {
        return dynamic_cast<ui::NumberField&>(*editor->find(id));
    }
    // A primary click at the centre of the component with that id.
    void click(std::string const& id) {
        ui::Component* const target = editor->find(id);
        ASSERT_NE(target, nullptr) << id;
        ui::Rect const r = target->rect;
        double const x = r.x + r.w / 2.0;
        double const y = r.y + r.h / 2.0;
        editor->press(x, y, ui::MouseButton::primary, false, false, clock);
        editor->release(x, y, ui::MouseButton::primary);
    }
    // Moves the pointer over the middle of a key of the page's keyboard.
    void hover_key(int key) {
        ui::Rect const r = piano().key_rect(key);
        editor->move(r.x + r.w / 2.0, r.y + r.h * 0.3);
    }
    // Everything sent since the last call.
    std::vector<ui::Edit> sent() {
        editor->flush_edits();
        std::vector<ui::Edit> out;
        edits->drain([&](ui::Edit const& edit) { out.push_back(edit); });
        return out;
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
