// The editor's link mode (targets over the page, the bar, the folded-module menu and the popover's
// life), its link inspectors and macro recording, which turns the knob moves of a recording into
// the macro's links.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "editor/editor.h"
#include "model/band_types.h"
#include "model/modules.h"
#include "model/routes.h"
#include "model/targets.h"
#include "pages/linking/modulation_targets.h"
#include "pages/linking/source_links.h"
#include "render/color.h"
#include "render/color_alpha.h"
#include "widgets/knob.h"
#include "widgets/painter.h"
#include "widgets/scroll_view.h"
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
    // Stopping destroys the link bar, and the bar owns this very callback. Deferring lets the
    // click return before the bar goes away.
    return [&editor] { editor.defer([&editor] { editor.stop_linking(); }); };
}

namespace {

bool linked_to(EnvLinks const& links, int id) {
    // Looks at the first `count` entries; whatever lies behind them in the array is not part of
    // the set.
    return std::any_of(links.routes.begin(), links.routes.begin() + links.count,
                       [id](RouteData const& route) { return route.target == id; });
}

// What the link-mode overlay needs of one card or panel: where it is and the clip and fade in force.
struct SceneRecord {
    Rect rect;
    Rect clip;
    bool has_clip = false;
    Rect fade;
    bool has_fade = false;
};

// Walks the tree depth first and records each card with the clip and fade that apply to it. A
// hidden node drops its whole subtree, and so does a node whose footprint, grown by the cull
// margin, misses the clip. `scratch` is shared by the whole recursion to avoid a new scene per
// node.
void collect_scene(Component const& node, Rect const* clip, Rect const* fade, StaticScene& scratch,
                   std::vector<SceneRecord>& out) {
    if (!node.visible) return;
    if (clip) {
        Rect const f = node.footprint();
        Rect const grown{f.x - kCullMargin, f.y - kCullMargin, f.w + 2 * kCullMargin, f.h + 2 * kCullMargin};
        if (!rects_overlap(grown, *clip)) return;
    }
    // Emptied for every node, and copied to `out` before the children are visited, since they
    // reuse the same lists.
    scratch.cards.clear();
    scratch.wells.clear();
    node.scene(scratch);
    for (Rect const& r : scratch.cards)
        out.push_back({r, clip ? *clip : Rect{}, clip != nullptr, fade ? *fade : Rect{}, fade != nullptr});
    Rect store;
    Rect const* const inner = child_clip(node, clip, store);
    Rect fade_store;
    Rect const* inner_fade = fade;
    if (node.clips_children()) {
        auto const* view = dynamic_cast<ScrollView const*>(&node);
        // A vertical scroll view replaces the inherited fade with one over its own rectangle; for
        // other nodes the children keep the fade passed in.
        if (view && !view->horizontal) {
            fade_store = node.rect;
            inner_fade = &fade_store;
        }
    }
    // A copy in this frame, which stays alive and unchanged while the children hold a pointer to
    // it.
    Rect const clip_copy = inner ? *inner : Rect{};
    for (auto const& child : node.children)
        if (child) collect_scene(*child, inner ? &clip_copy : nullptr, inner_fade, scratch, out);
}

} // namespace

// Choosing the current source again turns link mode off, another valid source switches to it, and
// an index out of range just ends it. An open popover is committed and an open menu told to close
// in all of these cases.
void Editor::toggle_linking(int source) {
    // Read before `stop_linking` resets the source to -1; afterwards the second click on the same
    // source could not be told from a first one.
    bool const was = linking_source_ == source;
    close_popover();
    if (PopupMenu* const menu = popup_.get()) menu->closing = true;
    stop_linking();
    if (source < 0 || source >= kModulators || was) return;
    // Link mode's edits would be dropped while a macro records: LINK does nothing then.
    if (macro_snapshot_) return;
    linking_source_ = source;
    make_link_bar();
    if (root_ && root_->visible) cancel_for_linking(*root_);
}

// Harmless when link mode is already off. Pointers into the bar are released while it still
// exists, then it is destroyed.
void Editor::stop_linking() {
    if (link_bar_) release_pointers(*link_bar_);
    link_bar_.reset();
    linking_source_ = -1;
}

// Also replaces an existing bar, keeping the source. The new one starts from the stored
// coordinates, so a position the bar was moved to carries over.
void Editor::make_link_bar() {
    if (linking_source_ < 0) return;
    if (link_bar_) release_pointers(*link_bar_);
    LinkBar::Actions actions;
    actions.choose = [this](int target, double x, double y) { edit_link(target, x, y); };
    actions.more = [this](double x, double y) { open_more(x, y); };
    actions.stop = defer_stop_linking(*this);
    actions.moved = [this](double x, double y) { place_link_bar(x, y); };
    auto bar = std::make_unique<LinkBar>(*this, linking_source_, std::move(actions));
    // After the swap the member holds the new bar, and the old one is destroyed through the local
    // pointer.
    std::swap(link_bar_, bar);
    bar.reset();
    place_link_bar(link_bar_x_, link_bar_y_);
}

void Editor::place_link_bar(double x, double y) {
    if (!link_bar_) return;
    // The bar is 212 narrower than the window, so x may range over 0..212 in a window wider than
    // that. At 1200 by 800 the bar is 988 wide and y is limited to 0..756.
    double const bw = double(window_.width) - 212.0;
    double const max_x = std::max(0.0, double(window_.width) - bw);
    double const max_y = std::max(0.0, double(window_.height) - 44.0);
    x = std::clamp(x, 0.0, max_x);
    y = std::clamp(y, 0.0, max_y);
    // The limited position is stored, not the requested one, so a later bar starts from where this
    // one was really shown.
    link_bar_x_ = x;
    link_bar_y_ = y;
    link_bar_->rect = {x, y, bw, 44.0};
    link_bar_->on_layout();
}

// Turns a clicked target id into what the popover offers. An oscillator or ordinary module
// parameter gives one choice, an EQ parameter gives the three of its band. The popover still
// receives the exact id that was clicked. An id that is not valid in the patch, or whose module
// cannot be found, opens nothing.
void Editor::edit_link(int target, double x, double y) {
    if (!valid_target(patch_, target)) return;
    int const slot = target_slot_id(target);
    int const p = target_param(target);
    LinkChoice choice;
    if (slot >= kOscSlotBase) {
        Oscillator const& osc = patch_.oscillators[std::size_t(slot - kOscSlotBase)];
        // A switched-off oscillator can still be linked; the note just tells the user about it, as
        // the one for a bypassed module does below.
        choice = {destination_name(patch_, target), {target}, {true}, osc.on ? "" : "this oscillator is off"};
    } else {
        ModuleData const* module = nullptr;
        for (int i = 0; i < patch_.rack.count && !module; ++i)
            if (patch_.rack.modules[std::size_t(i)].id == slot) module = &patch_.rack.modules[std::size_t(i)];
        if (!module) return;
        std::string note = module->enabled ? "" : "this module is bypassed";
        if (module->type != ModuleType::Eq) {
            choice = {destination_name(patch_, target), {target}, {true}, std::move(note)};
        } else {
            // EQ parameters come in threes per band: gain, frequency, Q. For module 5 and
            // parameter 7 the band is 2 and its first id is 320 + 6 = 326, so the choice holds
            // 326, 327 and 328 under the band number 3.
            int const b = p / 3;
            int const g = (module->id << 6) + 3 * b;
            int const type = module->bands[std::size_t(b)].type;
            // Which band types pass the gain flag as true. Frequency's flag is true for every
            // type, and Q's for all but `kComb`.
            bool const gain = type == 1 || type == 2 || type == 4 || type == 6 || type == 8;
            bool const q = type != kComb;
            choice = {module_short_name(patch_.rack, module->id) + " " + std::to_string(b + 1),
                      {g, g + 1, g + 2},
                      {gain, true, q},
                      std::move(note)};
        }
    }
    open_popover(std::move(choice), target, x, y);
}

// Lists the targets of modules whose fold choice is set, one item per parameter, or one per
// switched-on band for an EQ. Linked ones are checked. The coordinates matter just for where the
// popover opens when an item is chosen.
std::vector<MenuItem> Editor::folded_targets(double x, double y) {
    std::vector<MenuItem> items;
    if (linking_source_ < 0) return items;
    EnvLinks const links = source_links(patch_, linking_source_);
    for (int i = 0; i < patch_.rack.count; ++i) {
        ModuleData const& module = patch_.rack.modules[std::size_t(i)];
        // A find, not `choice`: asking must not add the key.
        auto const fold = choices_.find("fold." + std::to_string(module.id));
        if (fold == choices_.end() || fold->second == 0) continue;
        bool first = true;
        auto add = [&](std::string label, bool checked, int action_target) {
            MenuItem item;
            item.label = std::move(label);
            item.current = checked;
            // `first` starts anew for each module, so a separator precedes each module's first
            // item unless the list is still empty.
            item.separator = first && !items.empty();
            first = false;
            item.action = [this, action_target, x, y] { edit_link(action_target, x + 80.0, y + 60.0); };
            items.push_back(std::move(item));
        };
        if (module.type != ModuleType::Eq) {
            ModuleInfo const& info = kModules[std::size_t(module.type)];
            for (int k = 0; k < info.param_count; ++k) {
                // A parameter with span 0 is left out here, and macro recording skips it as well
                // because it divides by the span.
                if (info.params[std::size_t(k)].span == 0.0) continue;
                int const id = (module.id << 6) + k;
                add(destination_name(patch_, id), linked_to(links, id), id);
            }
        } else if (module.band_count >= 0) {
            int const bands = std::min(module.band_count, 16);
            for (int b = 0; b < bands; ++b) {
                if (!module.bands[std::size_t(b)].on) continue;
                int const g = (module.id << 6) + 3 * b;
                int chosen = g;
                // The last match wins, so the order runs from Q down to gain. With frequency and Q
                // linked the item opens frequency; with no link it stays at gain.
                for (int id : {g + 2, g + 1, g})
                    if (linked_to(links, id)) chosen = id;
                bool const checked =
                    linked_to(links, g) || linked_to(links, g + 1) || linked_to(links, g + 2);
                add(module_short_name(patch_.rack, module.id) + " BAND " + std::to_string(b + 1), checked,
                    chosen);
            }
        }
    }
    return items;
}

void Editor::open_more(double x, double y) {
    if (linking_source_ < 0) return;
    open_menu(folded_targets(x, y), "FOLDED MODULES", x, y);
}

// An open popover is committed and closed before the new one takes its place. Outside link mode
// nothing happens, and the choice is dropped.
void Editor::open_popover(LinkChoice link_choice, int target, double x, double y) {
    if (target < 0 || linking_source_ < 0) return;
    close_popover();
    // The component under the pointer is told that the pointer left, as the popover now takes
    // over, and the pointer to it is cleared.
    if (hovered_) {
        hovered_->leave();
        hovered_ = nullptr;
    }
    auto popover = std::make_unique<LinkPopover>(*this, linking_source_, std::move(link_choice), target, x, y,
                                                 window_, now_);
    std::swap(link_popover_, popover);
    popover.reset();
    // Runs after the member is set, so anything `begin` reaches through the editor finds the new
    // popover in place.
    link_popover_->begin();
}

void Editor::close_popover() {
    if (!link_popover_) return;
    // DONE semantics, but link mode stays: a rebuild closes the popover and keeps the mode.
    link_popover_->commit();
    release_pointers(*link_popover_);
    link_popover_.reset();
}

// Acts once the popover has settled on an outcome. Cancel goes back to choosing targets, while any
// other outcome ends link mode too. Nothing is committed here, unlike in `close_popover`.
void Editor::finish_popover() {
    if (!link_popover_ || link_popover_->outcome == LinkPopover::Outcome::open) return;
    // Taken before the popover is destroyed, since the outcome lives inside it.
    bool const leave = link_popover_->outcome != LinkPopover::Outcome::cancel;
    release_pointers(*link_popover_);
    link_popover_.reset();
    if (leave) stop_linking();
}

std::vector<LinkTarget> Editor::link_targets() {
    std::vector<LinkTarget> targets;
    if (root_) collect_link_targets(*root_, targets, nullptr);
    return targets;
}

// Picks the nearest active target within 18 of the point, or null. The result points into the
// caller's vector and is valid just as long as that vector is left alone. At equal distance the
// later target wins.
LinkTarget const* Editor::target_at(std::vector<LinkTarget> const& targets, double x, double y) const {
    LinkTarget const* best = nullptr;
    double best_distance = 18.0;
    for (LinkTarget const& target : targets) {
        if (!target.active) continue;
        double const d = std::hypot(x - target.x, y - target.y);
        if (d <= best_distance) {
            best = &target;
            best_distance = d;
        }
    }
    return best;
}

// Draws the overlay in layers: cards are outlined or dimmed first, then each target gets its ring,
// linked dot and hover label, and the bar goes on top. Targets and links are gathered anew on each
// call, and the bar's two flags are set from them before it is painted.
void Editor::paint_linking(Painter const& painter) {
    if (linking_source_ < 0 || !link_bar_) return;
    Theme const& theme = painter.theme;
    Renderer& out = painter.renderer;
    Color const c = theme.env(linking_source_);
    std::vector<LinkTarget> const targets = link_targets();

    std::vector<SceneRecord> records;
    if (root_) {
        StaticScene scratch;
        collect_scene(*root_, nullptr, nullptr, scratch, records);
    }
    Component const* const env = root_ ? root_->find("env." + std::to_string(linking_source_)) : nullptr;
    for (SceneRecord const& record : records) {
        // Clip and fade are opened per card and closed in reverse order at the end of the loop
        // body, so the overlay is cut off just as the card is inside its scroll view.
        if (record.has_clip) out.push_clip(&record.clip, 1);
        if (record.has_fade) out.begin_fade(record.fade, 15.0);
        Rect const& r = record.rect;
        // The source's own card is recognised by its top-left corner and outlined in the source's
        // colour. Any other card is dimmed unless it contains the centre of an active target.
        if (env && r.x == env->rect.x && r.y == env->rect.y) {
            out.stroke({r.x - 1.0, r.y - 1.0, r.w + 2.0, r.h + 2.0}, 17.0, with_alpha(c, 0.35), 5.0);
            out.stroke(r, 16.0, c, 1.8);
        } else if (std::none_of(targets.begin(), targets.end(), [&r](LinkTarget const& t) {
                       return t.active && r.x <= t.x && t.x < r.x + r.w && r.y <= t.y && t.y < r.y + r.h;
                   })) {
            out.fill(r, 16.0, with_alpha(theme.background, 0.58));
        }
        if (record.has_fade) out.end_fade();
        if (record.has_clip) out.pop_clip();
    }

    EnvLinks const links = source_links(patch_, linking_source_);
    // Swings between 0 and 1, completing 1.1 cycles per unit of `now_`.
    double const pulse = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 1.1 * now_);
    LinkTarget const* hovered = nullptr;
    PopupMenu const* const menu = popup_.get();
    // No target counts as hovered while a popover or a menu that is not closing is open.
    if (!link_popover_ && (!menu || menu->closing)) hovered = target_at(targets, pointer_.x, pointer_.y);
    for (LinkTarget const& t : targets) {
        if (!t.active) {
            out.circle(t.x, t.y, t.radius + 2.0, with_alpha(theme.well, 0.72));
            continue;
        }
        bool const is_hovered =
            hovered && hovered->x == t.x && hovered->y == t.y && hovered->label == t.label;
        bool const linked = std::any_of(t.targets.begin(), t.targets.end(),
                                        [&links](int id) { return linked_to(links, id); });
        // A hovered ring stands still at radius + 9. The others breathe between + 4 and + 7, and
        // their outline fades from 0.95 to 0.55 as they grow.
        double const R = is_hovered ? t.radius + 9.0 : t.radius + 4.0 + 3.0 * pulse;
        out.circle(t.x, t.y, R, with_alpha(c, is_hovered ? 0.28 : 0.1));
        out.arc(t.x, t.y, R, 0.0, 2.0 * std::numbers::pi,
                with_alpha(c, is_hovered ? 1.0 : 0.55 + 0.4 * (1.0 - pulse)), is_hovered ? 2.6 : 1.8);
        if (linked) {
            out.circle(t.x + t.radius, t.y - t.radius, 5.5, c);
            out.arc(t.x + t.radius, t.y - t.radius, 5.5, 0.0, 2.0 * std::numbers::pi, theme.text, 1.4);
        }
        if (is_hovered) {
            // The width is estimated from the label's length: 10 characters give 81. The label is
            // centred on the target and then kept 6 inside the window; in a window 1000 wide a
            // target at x = 980 would start it at 939.5, so it moves to 913.
            double const U = 6.5 * double(t.label.size()) + 16.0;
            double const px = std::min(double(window_.width) - 6.0 - U, std::max(6.0, t.x - U / 2.0));
            double const py = t.y - R - 24.0;
            out.fill({px, py, U, 20.0}, 6.0, c);
            TextStyle style;
            style.size = 10.0;
            style.weight = 1;
            style.align = 1;
            // Dark text where black stands out from the source's colour by a contrast above 4.5,
            // white text otherwise.
            style.color = contrast(Color{0.0, 0.0, 0.0, 1.0}, c) > 4.5
                              ? Color{11.0 / 255.0, 11.0 / 255.0, 16.0 / 255.0, 1.0}
                              : Color{1.0, 1.0, 1.0, 1.0};
            out.text(px + U / 2.0, py + 14.0, t.label.c_str(), style);
        }
    }

    link_bar_->targets_visible =
        std::any_of(targets.begin(), targets.end(), [](LinkTarget const& t) { return t.active; });
    // The list is built just to learn whether it is empty, so the coordinates are arbitrary.
    link_bar_->more_available = page() == Page::signal && !folded_targets(0.0, 0.0).empty();
    paint_subtree(*link_bar_, painter);
}

// Inspectors are kept out while a dialog or the preset browser is open, and while a macro records,
// when their edits would be dropped.
bool Editor::inspectors_refused() const {
    return dialog_ || preset_browser_ || recording_source_ >= 0;
}

// Opens an inspector for the knob or slider under the point and returns whether one was shown. The
// ids of all its active targets are gathered, and the first non-empty label becomes the title.
// Other components, and controls that offer no active target, give false.
bool Editor::open_inspector(double x, double y) {
    if (inspectors_refused() || (popup_ && !popup_->closing)) return false;
    Component* const root = overlay_root();
    Component* const hit = root ? component_at(*root, x, y, false, nullptr) : nullptr;
    // A cast of a null pointer gives null, so a point that hits nothing ends here too and `hit`
    // can be used below.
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
    // Pointers are released in a first pass, while the inspectors still exist; the erase then
    // destroys them.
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

// The back of the list is the top. Rotating moves one inspector there and keeps the order of the
// rest: raising A in A, B, C gives B, C, A. One that is not in the list changes nothing.
void Editor::raise_inspector(LinkInspector* inspector) {
    auto found =
        std::find_if(inspectors_.begin(), inspectors_.end(),
                     [&](std::unique_ptr<LinkInspector> const& open) { return open.get() == inspector; });
    if (found != inspectors_.end()) std::rotate(found, found + 1, inspectors_.end());
}

// The common end of both ways to open an inspector. Unpinned ones are closed first, even when the
// new one turns out to have nothing to show; pinned ones stay and the new one goes on top of them.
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

// Serves modulators that are macros; for others, or an index out of range, it does nothing. The
// title and the targets are passed empty, so the source alone says what to show, whereas
// `open_link_inspector` passes targets with source -1.
void Editor::open_macro_inspector(int source, double x, double y) {
    if (source < 0 || source >= kModulators || patch_.mod_is_macro[source] == 0 || inspectors_refused())
        return;
    push_inspector(std::string(), {}, source, x, y);
}

bool Editor::open_link_inspector(std::string const& title, std::vector<int> targets, double x, double y) {
    if (inspectors_refused()) return false;
    return push_inspector(title, std::move(targets), -1, x, y);
}

// Starts a recording by keeping a copy of the patch; `finish_macro` compares the edited patch with
// it and puts it back. While the copy exists a second recording cannot start and `toggle_linking`
// refuses a new source.
void Editor::record_macro(int source) {
    if (macro_snapshot_ || source < 0 || source >= kModulators) return;
    if (!modulator_listed(patch_, source) || patch_.mod_is_macro[source] == 0) return;
    // Closing the popover commits it, and this has to come before the copy is taken so that its
    // edit belongs to the starting state and not to the recording.
    close_popover();
    stop_linking();
    // An open inspector's edits would be dropped while recording.
    close_inspector();
    macro_snapshot_ = std::make_unique<Patch>(patch_);
    recording_source_ = source;
    rebuild_requested_ = true;
}

namespace {

// The links a recording makes: every modulatable value that moved, measured in its span.
struct MacroLinks {
    int source = 0;
    std::vector<RouteData> links;
    bool overflowed = false;

    void offer(int target, double d) {
        double const size = std::fabs(d);
        // Written with negated comparisons so that NaN, which fails both, is turned away together
        // with infinities. Changes of a millionth of the span or less count as not moved.
        if (!(size <= std::numeric_limits<double>::max()) || !(size > 0.000001)) return;
        if (links.size() >= std::size_t(kEditRoutes)) {
            // The list stops growing at the capacity of one edit, so its size alone could not tell
            // a full list from one that lost links. The flag does.
            overflowed = true;
            return;
        }
        RouteData route{};
        route.source = source;
        route.target = target;
        route.depth = float(d);
        links.push_back(route);
    }
};

double log2_ratio(float current, float before) {
    // The change in octaves: 1000 to 2000 gives 1. Zero values lead to an infinity or NaN, which
    // `offer` drops.
    return double(std::log2(current / before));
}

// Compares the patch before the recording, `s`, with the one after it, `c`, and offers each
// difference divided by its parameter's span, so a depth of 1 is one full span. The order of the
// offers is rack first, then oscillators, which decides which links fit when the list fills up.
MacroLinks diff_for_macro(Patch const& s, Patch const& c, int source) {
    MacroLinks found;
    found.source = source;
    for (int i = 0; i < s.rack.count; ++i) {
        ModuleData const& sm = s.rack.modules[std::size_t(i)];
        // Modules are paired by id and not by position, so moving one during the recording does no
        // harm. One that was removed is skipped, and one that was added is not looked at.
        ModuleData const* cm = nullptr;
        for (int j = 0; j < c.rack.count && !cm; ++j)
            if (c.rack.modules[std::size_t(j)].id == sm.id) cm = &c.rack.modules[std::size_t(j)];
        if (!cm) continue;
        int const base = sm.id << 6;
        if (sm.type != ModuleType::Eq) {
            ModuleInfo const& info = kModules[std::size_t(sm.type)];
            for (int k = 0; k < info.param_count; ++k) {
                double const span = info.params[std::size_t(k)].span;
                if (span == 0.0) continue;
                float const diff = cm->params[std::size_t(k)] - sm.params[std::size_t(k)];
                found.offer(base + k, double(diff) / span);
            }
        } else if (sm.band_count >= 0) {
            int const bands = std::min(sm.band_count, 16);
            for (int b = 0; b < bands; ++b) {
                BandData const& sb = sm.bands[std::size_t(b)];
                BandData const& cb = cm->bands[std::size_t(b)];
                if (!sb.on) continue;
                float const gain = cb.gain - sb.gain;
                // These divisors match the spans used to read out link strengths: 24 dB, 5 octaves
                // and 4 octaves. A gain from 0 to 6 dB gives 0.25, a frequency from 1000 to 2000
                // gives 0.2, and a Q from 1 to 4 gives 0.5.
                found.offer(base + 3 * b, double(gain) / 24.0);
                found.offer(base + 3 * b + 1, log2_ratio(cb.freq, sb.freq) / 5.0);
                found.offer(base + 3 * b + 2, log2_ratio(cb.q, sb.q) * 0.25);
            }
        }
    }
    for (int n = 0; n < 8; ++n) {
        Oscillator const& so = s.oscillators[std::size_t(n)];
        Oscillator const& co = c.oscillators[std::size_t(n)];
        // Position p in this table is parameter p in the target id below, so the order must not
        // change. Three semitones up give 3 / 12 = 0.25. Where the high cut does not apply, its
        // entry is 0 and `offer` drops it.
        double const d[8] = {
            double(co.level - so.level),
            double(co.octave - so.octave) / 3.0,
            double(co.semitone - so.semitone) / 12.0,
            double(co.fine - so.fine) / 100.0,
            double(co.phase - so.phase) / 360.0,
            so.kind == OscKind::Sub ? log2_ratio(co.high_cut, so.high_cut) / 5.0 : 0.0,
            double(co.blend - so.blend),
            double(co.wt_position - so.wt_position),
        };
        for (int p = 0; p < 8; ++p) {
            int const id = osc_target(n, p);
            // Validity is judged in the patch from before the recording, which is the one the
            // links will be added to.
            if (valid_target(s, id)) found.offer(id, d[p]);
        }
    }
    return found;
}

} // namespace

// Ends the recording either way by restoring the patch as it was. If the result is kept, the moves
// become links and are sent as one edit; too many links lead to a notice instead, and no moves at
// all leave the macro as it was.
void Editor::finish_macro(bool keep) {
    if (!macro_snapshot_) return;
    int const source = recording_source_;
    MacroLinks found;
    // Has to run before the restore below, which overwrites the moved values it measures.
    if (keep) found = diff_for_macro(*macro_snapshot_, patch_, source);
    // The engine never saw the recording's edits, so the restore sends nothing.
    patch_ = *macro_snapshot_;
    macro_snapshot_.reset();
    recording_source_ = -1;
    rebuild_requested_ = true;
    if (!keep) return;
    // Counts the links of the other sources, leaving out this macro's own because the recording is
    // meant to take their place. The sum with the new links has to fit into the patch's route
    // table.
    int others = 0;
    for (int i = 0; i < patch_.routes.count; ++i)
        if (patch_.routes.items[std::size_t(i)].source != source) ++others;
    if (found.overflowed || others + int(found.links.size()) > kMaxRoutes) {
        // The rebuild asked for above drops every popup, so the notice opens after it, at the next
        // tick; without it every knob would jump back without a word.
        defer([this] {
            if (rebuild_requested_) rebuild();
            open_notice("MACRO NOT RECORDED", "Too many modulation targets. The previous macro was kept.");
        });
        return;
    }
    if (found.links.empty()) return;
    Edit edit;
    edit.kind = static_cast<std::uint8_t>(EditKind::MacroRoutes);
    // The edit names the macro and carries the whole set of links. `found` cannot exceed the
    // edit's capacity, since `offer` stops at `kEditRoutes`.
    edit.index = source;
    edit.route_count = int(found.links.size());
    std::copy(found.links.begin(), found.links.end(), edit.routes.begin());
    send(edit);
}

} // namespace velmorant::ui
