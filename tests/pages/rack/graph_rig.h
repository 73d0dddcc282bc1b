// What the module-graph tests share: an offscreen editor (an edit ring, the host hook and, when
// asked, a live block) showing a patch, and a recording renderer that also keeps every polyline's
// points, so a test can read the curves a graph drew.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "engine/edit_ring.h"
#include "engine/live_state.h"
#include "render/skin.h"
#include "tests/pages/rack/rack_fixture.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace velmorant::test {

class PointRecorder : public RecordingRenderer {
public:
    struct Line {
        std::size_t call = 0; // index into `calls`
        std::vector<ui::Point> points;
        ui::Color color;
        double width = 0.0;
    };
    std::vector<Line> lines;

    void polyline(ui::Point const* points, std::size_t count, ui::Color const& color, double width) override {
        lines.push_back({calls.size(), std::vector<ui::Point>(points, points + count), color, width});
        RecordingRenderer::polyline(points, count, color, width);
    }
    // The polylines of exactly `count` points, in drawing order.
    std::vector<Line> lines_of(std::size_t count) const {
        std::vector<Line> out;
        for (Line const& line : lines)
            if (line.points.size() == count) out.push_back(line);
        return out;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (Call const& c : calls)
            if (c.op == "text") out.push_back(c.text);
        return out;
    }
    bool has_text(std::string const& wanted) const {
        for (Call const& c : calls)
            if (c.op == "text" && c.text == wanted) return true;
        return false;
    }
};

struct GraphRig {
    std::unique_ptr<EditRing> ring = std::make_unique<EditRing>();
    std::unique_ptr<ui::LiveState> live = std::make_unique<ui::LiveState>();
    std::vector<std::pair<std::uint32_t, double>> host;
    std::unique_ptr<ui::Editor> editor;
    std::shared_ptr<ui::Skin> skin = ui::flat_skin(ui::ThemeSpec{}, 100, ui::Size{1200, 800});

    explicit GraphRig(ui::Patch const& patch, bool with_live = false) {
        ui::EditorContext context;
        context.edits = ring.get();
        context.live = with_live ? live.get() : nullptr;
        context.set_parameter = [this](std::uint32_t id, double v) { host.emplace_back(id, v); };
        editor = std::make_unique<ui::Editor>(std::move(context), nullptr);
        // With a live block the first tick takes over the engine's patch; the test's comes after.
        editor->tick(0.0);
        show(*editor, patch);
    }

    ui::Theme const& theme() const { return skin->theme; }
    ui::Patch& patch() { return ui::EditorTestAccess::patch(*editor); }

    template <class T> T& get(std::string const& id) {
        auto* found = dynamic_cast<T*>(editor->find(id));
        if (!found) ADD_FAILURE() << "no " << id;
        return *found;
    }

    // Scrolls the rack column so that the module's card stands near the top of the view.
    void reveal(int module_id) {
        ui::RackColumn& column = rack_column(*editor);
        ui::Rect const r = rect_of(*editor, "module." + std::to_string(module_id));
        column.scroll_to(editor->choice("scroll.rack") + r.y - column.rect.y - 20.0);
    }

    // One paint of the component alone; `direct` as when the skin's baked pictures do not fit.
    PointRecorder paint(ui::Component& c, bool direct = true) {
        PointRecorder out;
        ui::Painter const painter(out, *skin, skin->theme, direct);
        c.paint(painter);
        return out;
    }

    // What reached the edit ring since the last call, after one tick flushed the pending ones.
    std::vector<ui::Edit> edits() {
        editor->tick(editor->now() + 0.02);
        std::vector<ui::Edit> out;
        ring->drain([&](ui::Edit const& e) { out.push_back(e); });
        return out;
    }
};

inline ui::Patch patch_with(ui::Rack const& rack) {
    ui::Patch patch;
    patch.rack = rack;
    return patch;
}

inline std::uint64_t hash_of(ui::Component const& c) {
    ui::Hash h;
    c.hash(h);
    return h.value;
}

inline std::uint64_t live_hash_of(ui::Component const& c) {
    ui::Hash h;
    c.live_hash(h);
    return h.value;
}

} // namespace velmorant::test
