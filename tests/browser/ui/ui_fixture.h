// What the browser page tests start from: the browser model's fixture (temporary home, recording
// host, fake transport), a skin with the default theme, a recorder that keeps every polyline's
// points, a widget-test editor model and helpers to paint a widget or a whole tree.
#pragma once

#include "browser/ui/chip.h"
#include "tests/browser/model/browser_fixture.h"
#include "tests/widgets/test_editor_model.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/painter.h"
#include "widgets/tree_walk.h"

#include <string>
#include <vector>

namespace velmorant::test {

// The widget recorder, also keeping the points of every polyline.
struct UiRecorder : WidgetRecorder {
    std::vector<std::vector<ui::Point>> lines;

    void polyline(const ui::Point* points, std::size_t count, const ui::Color& colour,
                  double width) override {
        WidgetRecorder::polyline(points, count, colour, width);
        lines.emplace_back(points, points + count);
    }
    void clear_all() {
        reset();
        lines.clear();
    }
    // The recorded text calls whose text is `wanted`.
    std::vector<Call> texts_of(const std::string& wanted) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == "text" && c.text == wanted) out.push_back(c);
        return out;
    }
};

// A skin with the default theme and a recorder drawing with it.
struct Canvas {
    ui::Skin skin;
    UiRecorder r;

    Canvas() {
        skin.theme = ui::derive_theme(ui::ThemeSpec{});
        r.skin = &skin;
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const ui::Theme& theme() const { return skin.theme; }
    void paint(ui::Component& c) {
        const ui::Painter painter(r, skin);
        c.paint(painter);
    }
    void paint_tree(ui::Component& c) {
        const ui::Painter painter(r, skin);
        ui::paint_subtree(c, painter);
    }
};

struct PaintFixture : testing::Test, Canvas {};

struct UiFixture : BrowserFixture, Canvas {
    TestEditorModel editor;
};

// A Rect as text, so tests compare and print whole boxes.
inline std::string box(const ui::Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + ")";
}

inline ui::MouseEvent clicks_at(double x, double y, int clicks) {
    ui::MouseEvent e = at(x, y);
    e.clicks = clicks;
    return e;
}

} // namespace velmorant::test
