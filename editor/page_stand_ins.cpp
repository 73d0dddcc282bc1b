#include "editor/page_stand_ins.h"

namespace velmorant::ui {

// The window frame's three regions, empty: the header, the bottom row and the content.
void build_page(Component& root, EditorModel& model, Page, Size window) {
    double const w = window.width;
    double const h = window.height;
    double const header = model.classic() ? 70.0 : 60.0;
    auto region = [&root](const char* id, Rect rect) {
        auto child = std::make_unique<Component>();
        child->id = id;
        child->rect = rect;
        root.children.push_back(std::move(child));
    };
    region("header", {0.0, 0.0, w, header});
    region("bottom", {0.0, h - 96.0, w, 72.0});
    region("content", {12.0, header, w - 24.0, h - 108.0 - header});
}

} // namespace velmorant::ui
