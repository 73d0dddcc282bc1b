// The walks over a component tree that the editor runs every frame and for every input event, with
// one set of visibility and clip rules, and the pointer capture between a press and its release.
// Three kinds of walk: scene walks cull by the footprint against a clip, plain walks visit every
// visible component, point queries find the component under a point. None of them allocates
// (beyond the lists they append to). Editor thread only.
#pragma once

#include "widgets/component.h"

#include <vector>

namespace velmorant::ui {

// True when the clip has area and the two overlap with open bounds, so rectangles that only touch
// do not overlap. Only the clip's size is tested for being positive.
bool rects_overlap(const Rect& a, const Rect& clip);

// The clip a component hands its children: the incoming one (possibly none) when it does not clip
// them; else its rectangle, narrowed by the incoming clip (never below zero size), stored in `store`.
const Rect* child_clip(const Component& c, const Rect* clip, Rect& store);

// How far outside the clip a footprint may lie and still be visited by scene walks: glows and
// shadows reach that far past what a component reports.
inline constexpr double kCullMargin = 24.0;

// Scene walks: a component whose footprint, grown by kCullMargin, misses the clip is skipped with
// its subtree; without a clip (null) every visible component is visited. Parents before children.
void scene_hash(const Component& c, Hash& hash, const Rect* clip);
void scene_live_hash(const Component& c, Hash& hash, const Rect* clip);
void scene_paint_overlay(Component& c, const Painter& painter, const Rect* clip);
// With a clip, each rectangle a component adds is replaced by its intersection with the clip.
void scene_live_rects(const Component& c, std::vector<Rect>& rects, const Rect* clip);
// Clears `none_overlaying` when a visited component is overlaying; leaves it alone otherwise.
void scene_overlay_check(const Component& c, bool& none_overlaying, const Rect* clip);
// With a clip, the targets a component adds whose centre lies outside it (half-open) are dropped.
void collect_link_targets(const Component& c, std::vector<LinkTarget>& targets, const Rect* clip);

// Plain walks: every visible component, parents before children, children in order.
void paint_subtree(Component& c, const Painter& painter);
void hash_subtree(const Component& c, Hash& hash);
void collect_sprite_needs(const Component& c, SpriteNeeds& needs);
void cancel_subtree(Component& c);
// `cancel()` on every visible component not usable while linking, as link mode starts.
void cancel_for_linking(Component& c);
void tick_subtree(Component& c, double now);
// Numbers the visible components in pre-order: each gets layer = counter + 1 and the counter
// counts on. Invisible subtrees keep their numbers.
void number_layers(Component& c, int& counter);

// Point queries: with a clip, a component whose rectangle (not grown) misses it is skipped with its
// subtree. Children are tried last first (the topmost first), those of a clipping component only
// when the point lies inside its rectangle; then the component itself.

// The interactive component under the point whose `hit` is true; in link mode only one usable while
// linking. Null when none.
Component* component_at(Component& c, double x, double y, bool linking, const Rect* clip);
// Offers the press to each candidate in turn until one takes it: a component that refuses passes
// the press to its earlier siblings and its parent. In link mode only components usable while
// linking or clipping their children (scroll views) are candidates. The taker, or null.
Component* press_at(Component& c, const MouseEvent& event, bool linking, const Rect* clip);
// As press_at with `wheel`; in link mode only components that clip their children take it.
Component* wheel_at(Component& c, const WheelEvent& event, bool linking, const Rect* clip);

// The pointer between a press and its release: the component that took the press holds it and
// receives every drag and the release of the same button, whatever lies under the pointer. Also the
// double click: a primary press within 0.4 s and 6 units (Euclidean) of the previous one counts 2
// clicks and starts the count again, so a third press is a single click.
class PointerCapture {
public:
    // The record of a press at `time` seconds, with its click count; remembers the press.
    MouseEvent press_event(double x, double y, MouseButton button, bool shift, bool ctrl, double time);

    // The component that took the press (null: none) and the press's button.
    void hold(Component* taker, MouseButton button);
    void clear() { holder_ = nullptr; }
    Component* holder() const { return holder_; }
    MouseButton held_button() const { return button_; }

    // Sends `drag` to the holder with the held button, the current modifiers and clicks 1; returns
    // the holder, null when nothing is held.
    Component* drag(double x, double y, bool shift, bool ctrl);
    // Only for the held button: drops the hold, then sends `release` (no modifiers, clicks 1) to
    // the former holder and returns it. Null, and nothing sent, otherwise.
    Component* release(double x, double y, MouseButton button);
    // Drops the hold when the holder is `subtree` or lies below it, visible or not, before the
    // subtree is destroyed. True when it did.
    bool release_within(const Component& subtree);

private:
    Component* holder_ = nullptr;
    MouseButton button_ = MouseButton::primary;
    double last_press_time_ = -10.0; // -10: no press to pair with
    double last_press_x_ = 0.0;
    double last_press_y_ = 0.0;
};

// True when `c` is `root` or lies below it, visible or not.
bool in_subtree(const Component& root, const Component* c);

} // namespace velmorant::ui
