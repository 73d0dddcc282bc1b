// The page tree: building and rebuilding it, finding components by id, resizing and the short
// slide of the cards when the classic layout changes page.
#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

namespace {

constexpr double kPageMotionSeconds = 0.3;
constexpr double kPageMotionOffset = 42.0; // units the incoming cards start to the side
constexpr int kFirstMovingChild = 2;       // the header and the bottom row stay where they are

Rect between(Rect const& from, Rect const& to, double e) {
    return {from.x + (to.x - from.x) * e, from.y + (to.y - from.y) * e, from.w + (to.w - from.w) * e,
            from.h + (to.h - from.h) * e};
}

void place(Component& component, Rect const& rect) {
    component.rect = rect;
    component.on_layout();
}

} // namespace

void Editor::rebuild() {
    if (!page_motion_.pending) {
        page_motion_.entries.clear();
        page_motion_.active = false;
    }
    std::map<int, Rect> positions;
    positions.swap(card_positions_);

    // Nothing may keep pointing into the tree that is about to go.
    close_popover();
    close_inspector();
    drop_input();

    rebuild_requested_ = false;
    wheel_latch_ = nullptr;
    shape_at_rebuild_ = path_shape();

    root_ = std::make_unique<Component>();
    root_->id = "page";
    root_->rect = {0.0, 0.0, double(window_.width), double(window_.height)};
    root_->on_layout();
    build_page(*root_, *this, page(), window_);

    if (page_motion_.pending) {
        page_motion_.entries.clear();
        for (std::size_t i = kFirstMovingChild; i < root_->children.size(); ++i) {
            Component* const child = root_->children[i].get();
            if (!child) continue;
            Rect from = child->rect;
            from.x += kPageMotionOffset * page_motion_.direction;
            page_motion_.entries.push_back({child, from, child->rect});
            place(*child, from);
        }
        page_motion_.pending = false;
        page_motion_.active = !page_motion_.entries.empty();
        page_motion_.started_at = now_;
    }
    if (!positions.empty())
        if (auto* column = dynamic_cast<RackColumn*>(root_->find("scroll.rack")))
            column->animate_move_from(positions, now_);

    settings_drawer_ = std::make_unique<SettingsDrawer>(drawer_links());
    settings_drawer_->rect = {double(window_.width) - 372.0, 8.0, 364.0, double(window_.height) - 16.0};
    settings_drawer_->on_layout();
    settings_drawer_->reset_closed();
    if (settings_open_) settings_drawer_->set_open(true, now_); // an open drawer slides in again

    int serial = 0;
    number_layers(*root_, serial);
    if (linking_source_ >= 0) make_link_bar();
    if (preset_browser_ && browser_model_) ++browser_model_->changes; // the browser shows the new tree
}

DrawerLinks Editor::drawer_links() {
    DrawerLinks links;
    links.theme = &theme_editor_;
    links.settings_changed = [this](bool save) {
        if (host_) host_->settings_changed(save);
    };
    links.scale_chosen = [this] {
        if (host_) host_->scale_chosen();
    };
    links.close = [this] { set_settings_open(false); };
    links.scale_fits = [this](int scale) { return !host_ || host_->scale_fits(scale); };
    links.status_text = [this] { return status_text_; };
    links.backdrop_key = [this] { return backdrop_key(); };
    links.window_size = [this] { return window_; };
    return links;
}

void Editor::follow_path() {
    if (path_shape() != shape_at_rebuild_) rebuild();
}

void Editor::set_size(Size size) {
    Size const clamped = clamp_size(size);
    if (clamped.width == window_.width && clamped.height == window_.height) return;
    window_ = clamped;
    // Ideal-note capture goes on across a resize: its notice is kept out of the rebuild, which
    // drops every other popup, and then follows the new keyboard (or the middle of the window).
    std::unique_ptr<PopupMenu> notice;
    if (capture_armed_ && popup_ && !popup_->closing) notice = popup_.take();
    rebuild();
    if (!notice) return;
    Component const* const piano = preset_browser_ ? nullptr : root_->find("piano");
    if (piano) {
        notice->spotlight_keyboard(piano->rect, window_);
    } else {
        std::unique_ptr<PopupMenu> const centred =
            PopupMenu::notice(notice->title, notice->message, "", window_, now_);
        notice->rect = centred->rect;
        notice->anchor = centred->anchor;
        notice->backdrop = centred->backdrop;
        notice->spotlight = {};
        notice->dim = centred->dim;
        notice->bounds = window_;
    }
    popup_.replace(std::move(notice));
}

void Editor::finish_page_motion() {
    if (rebuild_requested_) rebuild();
    for (MotionEntry const& entry : page_motion_.entries)
        if (entry.component) place(*entry.component, entry.to);
    page_motion_.entries.clear();
    page_motion_.active = false;
}

// Cubic ease-out over 0.3 s from the time the rebuild started it.
void Editor::step_page_motion(double now) {
    if (!page_motion_.active) return;
    double const t = (now - page_motion_.started_at) / kPageMotionSeconds;
    double const e = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : 1.0 - std::pow(1.0 - t, 3.0);
    for (MotionEntry const& entry : page_motion_.entries)
        if (entry.component) place(*entry.component, between(entry.from, entry.to, e));
    if (t < 1.0) return;
    page_motion_.entries.clear();
    page_motion_.active = false;
}

Component* Editor::find(std::string const& id) {
    Component* const layers[] = {special_popup_.get(),  dialog_.get(),   preset_browser_.get(),
                                 link_popover_.get(),   link_bar_.get(), root_.get(),
                                 settings_drawer_.get()};
    for (Component* layer : layers)
        if (layer)
            if (Component* found = layer->find(id)) return found;
    // The popup answers for itself only: its entries are not the editor's to address.
    if (popup_ && popup_->id == id) return popup_.get();
    return nullptr;
}

} // namespace velmorant::ui
