// One frame of the editor: the static layer, the page and the overlays in their fixed order, a
// partial frame limited to the live rectangles when only live values moved, the recursive painter
// every layer goes through and the resize grip. Editor thread.
#include "editor/editor.h"
#include "editor/layer_fade.h"
#include "render/renderer.h"
#include "render/skin.h"
#include "widgets/painter.h"
#include "widgets/scroll_view.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

namespace {

constexpr double kPopoverChildrenAppear = 0.35; // a link popover's children show past this
constexpr double kScrollFadeBand = 15.0;
constexpr double kScrollBarStrip = 10.0; // a vertical view's bar is not faded

Rect grown(Rect const& r, double by) {
    return {r.x - by, r.y - by, r.w + 2.0 * by, r.h + 2.0 * by};
}

bool fades_content(Component const& component) {
    auto const* view = dynamic_cast<ScrollView const*>(&component);
    return view && !view->horizontal;
}

} // namespace

void Editor::draw(Renderer& renderer, Skin const& skin, bool static_unchanged) {
    if (rebuild_requested_) rebuild();
    Painter const painter(renderer, skin, skin.theme, draws_directly(skin));

    // Only live values moved and nothing lies over the page: redraw just what they repaint.
    bool partial = false;
    bool const overlays = settings_open_ || popup_ || dialog_ || preset_browser_ || special_popup_ ||
                          !inspectors_.empty() || linking_source_ >= 0;
    if (static_unchanged && !overlays && root_) {
        bool none_overlaying = true;
        scene_overlay_check(*root_, none_overlaying, nullptr);
        if (none_overlaying) {
            frame_rects_.clear();
            scene_live_rects(*root_, frame_rects_, nullptr);
            if (frame_rects_.empty()) return;
            renderer.push_clip(frame_rects_.data(), frame_rects_.size());
            partial = true;
        }
    }

    paint_static_layer(painter);
    if (root_) paint_tree(*root_, painter, nullptr);

    if (settings_open_ && settings_drawer_)
        paint_subtree(*settings_drawer_, painter);
    else if (linking_source_ >= 0 && link_bar_)
        paint_linking(painter);
    else if (!preset_browser_ && root_)
        scene_paint_overlay(*root_, painter, nullptr);

    if (link_popover_) {
        link_popover_->paint(painter);
        if (link_popover_->appear > kPopoverChildrenAppear)
            for (auto const& child : link_popover_->children)
                if (child) paint_subtree(*child, painter);
    }
    for (auto const& inspector : inspectors_)
        if (inspector) inspector->paint(painter);

    // The special-assignment popup belongs to the keyboard: anything opened over it hides it.
    if (special_popup_ && !dialog_ && !popup_ && !preset_browser_)
        paint_tree(*special_popup_, painter, nullptr);

    if (preset_browser_) {
        double const opacity = browser_opacity();
        if (opacity < 1.0) {
            renderer.begin_opacity();
            paint_tree(*preset_browser_, painter, nullptr);
            renderer.end_opacity(opacity);
        } else {
            paint_tree(*preset_browser_, painter, nullptr);
        }
    }

    if (grip_available_) paint_grip(painter);
    if (dialog_) paint_tree(*dialog_, painter, nullptr);
    if (popup_) popup_->paint(painter);
    if (partial) renderer.pop_clip();
}

void Editor::paint_tree(Component& component, Painter const& painter, Rect const* clip) {
    if (!component.visible) return;
    if (clip && !rects_overlap(grown(component.footprint(), kCullMargin), *clip)) return;
    Renderer& renderer = painter.renderer;

    double alpha = 1.0;
    if (auto const* modal = dynamic_cast<Modal const*>(&component)) alpha = modal_fade(*modal);
    bool const group = alpha < 1.0;
    if (group) renderer.begin_opacity();

    // Below a scroll view the cards and decoration move with the content, so the baked background
    // cannot hold them: they are drawn here, every frame.
    if (clip) {
        StaticScene scene;
        component.scene(scene);
        for (Rect const& card : scene.cards) painter.card(card);
        for (Rect const& well : scene.wells) painter.well(well);
        component.decorate(painter);
    }
    component.paint(painter);

    if (component.clips_children()) {
        renderer.push_clip(&component.rect, 1);
        bool const fade = fades_content(component);
        if (fade) {
            Rect const& r = component.rect;
            renderer.begin_fade({r.x, r.y, r.w - kScrollBarStrip, r.h}, kScrollFadeBand);
        }
        Rect store;
        Rect const* const inner = child_clip(component, clip, store);
        for (auto const& child : component.children)
            if (child) paint_tree(*child, painter, inner);
        if (fade) renderer.end_fade();
        renderer.pop_clip();
    } else {
        for (auto const& child : component.children)
            if (child) paint_tree(*child, painter, clip);
    }

    if (group) renderer.end_opacity(alpha);
}

void Editor::paint_grip(Painter const& painter) const {
    Theme const& theme = painter.theme;
    Color colour = theme.primary;
    if (!grip_hovered_ && !resizing_) {
        colour = theme.text_dim;
        colour.a = 0.8;
    }
    double const cx = window_.width - 3.0;
    double const cy = window_.height - 3.0;
    for (int i = 1; i <= 3; ++i) {
        Point const stroke[2] = {{cx - 4.0 * i, cy}, {cx, cy - 4.0 * i}};
        painter.renderer.polyline(stroke, 2, colour, 1.4);
    }
}

} // namespace velmorant::ui
