// The editor's link mode, link popover, inspector stack and macro recording. Link mode and the
// popover are the first steps of link editing (they open and close, and edit nothing yet);
// macro recording is complete apart from turning a kept recording into links.
#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/editor.h"
#include "model/routes.h"
#include "widgets/knob.h"
#include "widgets/slider.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

namespace {

template <class Visit> void walk_visible(Component& node, Visit&& visit) {
    if (!node.visible) return;
    visit(node);
    for (auto& child : node.children) walk_visible(*child, visit);
}

} // namespace

std::function<void()> defer_stop_linking(Editor& editor) {
    return [&editor] { editor.defer([&editor] { editor.stop_linking(); }); };
}

void Editor::toggle_linking(int source) {
    int const previous = linking_source_;
    close_popover();
    destroy_popup();
    stop_linking();
    if (source < 0 || source >= kModulators || source == previous) return;
    linking_source_ = source;
    make_link_bar();
    if (root_)
        walk_visible(*root_, [](Component& component) {
            if (!component.usable_while_linking()) component.cancel();
        });
}

void Editor::stop_linking() {
    if (link_bar_) release_pointers(*link_bar_);
    link_bar_.reset();
    linking_source_ = -1;
}

void Editor::make_link_bar() {
    if (linking_source_ < 0) return;
    LinkBar::Actions actions;
    actions.stop = defer_stop_linking(*this);
    link_bar_ = std::make_unique<LinkBar>(*this, linking_source_, std::move(actions));
    link_bar_->rect = {link_bar_x_, link_bar_y_, 0.0, 0.0};
    link_bar_->on_layout();
}

void Editor::open_popover(LinkChoice link_choice, int target, double x, double y) {
    if (target < 0) return;
    if (link_popover_) release_pointers(*link_popover_);
    link_popover_ = std::make_unique<LinkPopover>(*this, linking_source_, std::move(link_choice), target, x,
                                                  y, window_, now_);
    link_popover_->begin();
}

void Editor::close_popover() {
    if (!link_popover_) return;
    link_popover_->commit();
    release_pointers(*link_popover_);
    link_popover_.reset();
}

void Editor::finish_popover() {
    if (!link_popover_ || link_popover_->outcome == LinkPopover::Outcome::open) return;
    bool const leave = link_popover_->outcome != LinkPopover::Outcome::cancel;
    release_pointers(*link_popover_);
    link_popover_.reset();
    if (leave) stop_linking();
}

std::vector<LinkTarget> Editor::link_targets() {
    std::vector<LinkTarget> targets;
    if (root_) walk_visible(*root_, [&](Component& component) { component.link_targets(targets); });
    return targets;
}

LinkTarget const* Editor::target_at(std::vector<LinkTarget> const& targets, double x, double y) const {
    for (LinkTarget const& target : targets)
        if (target.active && std::hypot(target.x - x, target.y - y) <= target.radius) return &target;
    return nullptr;
}

void Editor::paint_linking(Painter const&) {}

bool Editor::inspectors_refused() const {
    return dialog_ || preset_browser_ || recording_source_ >= 0;
}

bool Editor::open_inspector(double x, double y) {
    if (inspectors_refused() || (popup_ && !popup_->closing)) return false;
    Component* const root = overlay_root();
    Component* const hit = root ? component_at(*root, x, y, false, nullptr) : nullptr;
    if (dynamic_cast<Knob*>(hit) == nullptr && dynamic_cast<Slider*>(hit) == nullptr) return false;
    std::vector<LinkTarget> offered;
    hit->link_targets(offered);
    std::string title;
    std::vector<int> ids;
    for (LinkTarget const& target : offered) {
        if (!target.active) continue;
        if (title.empty()) title = target.label;
        ids.insert(ids.end(), target.targets.begin(), target.targets.end());
    }
    if (ids.empty()) return false;
    return open_link_inspector(title, std::move(ids), x, y);
}

void Editor::close_inspector() {
    for (auto const& inspector : inspectors_) release_pointers(*inspector);
    inspectors_.clear();
}

void Editor::close_unpinned_inspectors() {
    for (auto const& inspector : inspectors_)
        if (!inspector->pinned) release_pointers(*inspector);
    std::erase_if(inspectors_,
                  [](std::unique_ptr<LinkInspector> const& inspector) { return !inspector->pinned; });
}

void Editor::close_top_inspector() {
    if (inspectors_.empty()) return;
    release_pointers(*inspectors_.back());
    inspectors_.pop_back();
}

void Editor::raise_inspector(LinkInspector* inspector) {
    auto found =
        std::find_if(inspectors_.begin(), inspectors_.end(),
                     [&](std::unique_ptr<LinkInspector> const& open) { return open.get() == inspector; });
    if (found != inspectors_.end()) std::rotate(found, found + 1, inspectors_.end());
}

bool Editor::push_inspector(std::string title, std::vector<int> targets, int source, double x, double y) {
    close_unpinned_inspectors();
    auto inspector = std::make_unique<LinkInspector>(*this, std::move(title), std::move(targets), source, x,
                                                     y, window(), now());
    // Nothing to show: never pushed, so it is never drawn or hit.
    if (inspector->closed) return false;
    if (hovered_) {
        hovered_->leave();
        hovered_ = nullptr;
    }
    inspectors_.push_back(std::move(inspector));
    return true;
}

void Editor::open_macro_inspector(int source, double x, double y) {
    if (source < 0 || source >= kModulators || patch_.mod_is_macro[source] == 0 || inspectors_refused())
        return;
    push_inspector(std::string(), {}, source, x, y);
}

bool Editor::open_link_inspector(std::string const& title, std::vector<int> targets, double x, double y) {
    if (inspectors_refused()) return false;
    return push_inspector(title, std::move(targets), -1, x, y);
}

void Editor::record_macro(int source) {
    if (macro_snapshot_ || source < 0 || source >= kModulators) return;
    if (!modulator_listed(patch_, source) || patch_.mod_is_macro[source] == 0) return;
    close_popover();
    stop_linking();
    macro_snapshot_ = std::make_unique<Patch>(patch_);
    recording_source_ = source;
    rebuild_requested_ = true;
}

// A kept recording still goes the way of a dropped one: the links it would make are not built
// yet, so the patch returns to the snapshot.
void Editor::finish_macro(bool) {
    if (!macro_snapshot_) return;
    patch_ = *macro_snapshot_;
    macro_snapshot_.reset();
    recording_source_ = -1;
    rebuild_requested_ = true;
}

} // namespace velmorant::ui
