/*
 * Walks the component tree for painting, hashing, input and upkeep, and keeps track of which
 * component holds the pointer. Scene walks carry a clip rectangle down and skip what lies outside
 * it; plain walks reach each visible component wherever it is. Both visit a parent before its
 * children, while pointer queries go the other way, so the component painted last is asked first.
 * Hidden components are skipped together with their subtrees in all three.
 */
#include "widgets/tree_walk.h"

#include <algorithm>
#include <cstddef>

namespace velmorant::ui {
namespace {

// Rectangles that do not meet give zero width or height, which rects_overlap() rejects as a clip,
// so nothing below such a clip is visited.
Rect intersection(const Rect& a, const Rect& b) {
    const double x = std::max(a.x, b.x);
    const double y = std::max(a.y, b.y);
    const double w = std::min(a.x + a.w, b.x + b.w) - x;
    const double h = std::min(a.y + a.h, b.y + b.h) - y;
    return {x, y, std::max(0.0, w), std::max(0.0, h)};
}

// The visitor gets the clip that applies to the component itself, not the narrower one for its
// children. A component culled here takes its whole subtree with it.
template <typename C, typename Visit> void scene_walk(C& c, const Rect* clip, Visit& visit) {
    if (!c.visible) return;
    if (clip) {
        const Rect f = c.footprint();
        const Rect grown{f.x - kCullMargin, f.y - kCullMargin, f.w + 2 * kCullMargin, f.h + 2 * kCullMargin};
        if (!rects_overlap(grown, *clip)) return;
    }
    visit(c, clip);
    // child_clip() may return a pointer to this local, so it has to live until the loop over the
    // children ends.
    Rect store;
    const Rect* inner = child_clip(c, clip, store);
    for (auto& child : c.children)
        if (child) scene_walk<C>(*child, inner, visit);
}

template <typename C, typename Visit> void plain_walk(C& c, Visit& visit) {
    if (!c.visible) return;
    visit(c);
    for (auto& child : c.children)
        if (child) plain_walk<C>(*child, visit);
}

// Children are tried from last to first, then the component itself. `accept` may act as well as
// test: when it refuses, the search goes on to the siblings beneath and then to the parent, and
// the first to accept ends it.
template <typename Accept>
Component* point_query(Component& c, double x, double y, const Rect* clip, Accept& accept) {
    if (!c.visible) return nullptr;
    if (clip && !rects_overlap(c.rect, *clip)) return nullptr;
    // Outside a clipping component its children cannot be hit, but the component itself is still
    // offered to `accept`.
    if (!c.clips_children() || c.rect.contains(x, y)) {
        Rect store;
        const Rect* inner = child_clip(c, clip, store);
        for (auto it = c.children.rbegin(); it != c.children.rend(); ++it) {
            if (!*it) continue;
            if (Component* found = point_query(**it, x, y, inner, accept)) return found;
        }
    }
    return accept(c) ? &c : nullptr;
}

} // namespace

bool rects_overlap(const Rect& a, const Rect& clip) {
    // The comparisons are strict, so touching edges do not count: a rectangle from 0 to 10 misses
    // a clip that starts at 10.
    return clip.w > 0.0 && clip.h > 0.0 && a.x < clip.x + clip.w && clip.x < a.x + a.w &&
           a.y < clip.y + clip.h && clip.y < a.y + a.h;
}

const Rect* child_clip(const Component& c, const Rect* clip, Rect& store) {
    if (!c.clips_children()) return clip;
    // Clips only narrow on the way down: a nested clipping component keeps just the part of its
    // rectangle inside the outer clip.
    store = clip ? intersection(c.rect, *clip) : c.rect;
    return &store;
}

void scene_hash(const Component& c, Hash& hash, const Rect* clip) {
    auto visit = [&hash](const Component& v, const Rect*) { v.hash(hash); };
    scene_walk<const Component>(c, clip, visit);
}

void scene_live_hash(const Component& c, Hash& hash, const Rect* clip) {
    auto visit = [&hash](const Component& v, const Rect*) { v.live_hash(hash); };
    scene_walk<const Component>(c, clip, visit);
}

void scene_paint_overlay(Component& c, const Painter& painter, const Rect* clip) {
    auto visit = [&painter](Component& v, const Rect*) { v.paint_overlay(painter); };
    scene_walk<Component>(c, clip, visit);
}

void scene_live_rects(const Component& c, std::vector<Rect>& rects, const Rect* clip) {
    auto visit = [&rects](const Component& v, const Rect* at) {
        // Only the rectangles this component adds are cut to its clip; earlier ones were cut by
        // their own. One wholly outside stays in the list with zero size.
        const std::size_t before = rects.size();
        v.live_rects(rects);
        if (!at) return;
        for (std::size_t i = before; i < rects.size(); ++i) rects[i] = intersection(rects[i], *at);
    };
    scene_walk<const Component>(c, clip, visit);
}

// The flag is only ever lowered, so the caller sets it to true first and can pass it through
// several trees.
void scene_overlay_check(const Component& c, bool& none_overlaying, const Rect* clip) {
    auto visit = [&none_overlaying](const Component& v, const Rect*) {
        if (none_overlaying && v.overlaying()) none_overlaying = false;
    };
    scene_walk<const Component>(c, clip, visit);
}

void collect_link_targets(const Component& c, std::vector<LinkTarget>& targets, const Rect* clip) {
    auto visit = [&targets](const Component& v, const Rect* at) {
        // Kept as an index, because adding targets may reallocate the vector and invalidate an
        // iterator.
        const auto before = static_cast<std::ptrdiff_t>(targets.size());
        v.link_targets(targets);
        if (!at) return;
        const auto outside = [at](const LinkTarget& t) { return !at->contains(t.x, t.y); };
        targets.erase(std::remove_if(targets.begin() + before, targets.end(), outside), targets.end());
    };
    scene_walk<const Component>(c, clip, visit);
}

void paint_subtree(Component& c, const Painter& painter) {
    auto visit = [&painter](Component& v) { v.paint(painter); };
    plain_walk<Component>(c, visit);
}

void hash_subtree(const Component& c, Hash& hash) {
    auto visit = [&hash](const Component& v) { v.hash(hash); };
    plain_walk<const Component>(c, visit);
}

void collect_sprite_needs(const Component& c, SpriteNeeds& needs) {
    auto visit = [&needs](const Component& v) { v.sprite_needs(needs); };
    plain_walk<const Component>(c, visit);
}

void cancel_subtree(Component& c) {
    auto visit = [](Component& v) { v.cancel(); };
    plain_walk<Component>(c, visit);
}

void cancel_for_linking(Component& c) {
    auto visit = [](Component& v) {
        if (!v.usable_while_linking()) v.cancel();
    };
    plain_walk<Component>(c, visit);
}

void tick_subtree(Component& c, double now) {
    auto visit = [now](Component& v) { v.tick(now); };
    plain_walk<Component>(c, visit);
}

// With the counter at 0 the root gets 1 and its first visible child 2, so a parent is always below
// its children. The counter is left at the last number given, ready for another tree.
void number_layers(Component& c, int& counter) {
    auto visit = [&counter](Component& v) { v.layer = ++counter; };
    plain_walk<Component>(c, visit);
}

Component* component_at(Component& c, double x, double y, bool linking, const Rect* clip) {
    auto accept = [&](Component& v) {
        return (!linking || v.usable_while_linking()) && v.interactive() && v.hit(x, y);
    };
    return point_query(c, x, y, clip, accept);
}

Component* press_at(Component& c, const MouseEvent& event, bool linking, const Rect* clip) {
    // Clipping components are let through while linking, so that a scroll view's bar still works.
    // press() must come last in the chain, since it acts on the event.
    auto accept = [&](Component& v) {
        return (!linking || v.usable_while_linking() || v.clips_children()) && v.interactive() &&
               v.hit(event.x, event.y) && v.press(event);
    };
    return point_query(c, event.x, event.y, clip, accept);
}

Component* wheel_at(Component& c, const WheelEvent& event, bool linking, const Rect* clip) {
    auto accept = [&](Component& v) {
        // While linking, only clipping components get the wheel. One that returns false passes it
        // on to what lies beneath or around it.
        return (!linking || v.clips_children()) && v.interactive() && v.hit(event.x, event.y) &&
               v.wheel(event);
    };
    return point_query(c, event.x, event.y, clip, accept);
}

MouseEvent PointerCapture::press_event(double x, double y, MouseButton button, bool shift, bool ctrl,
                                       double time) {
    MouseEvent event{x, y, button, shift, ctrl, 1};
    if (button != MouseButton::primary) {
        // Forgets the last primary press, so that one before and one after another button do not
        // pair up. -10 is more than 0.4 before any time from 0 on.
        last_press_time_ = -10.0;
        return event;
    }
    // A hair of slack so that presses a nominal 0.4 s or 6 units apart pair despite rounding of
    // the clock and of scaled coordinates.
    constexpr double kSlack = 1e-9;
    const double dx = x - last_press_x_;
    const double dy = y - last_press_y_;
    // Compares squared distances: a move of 3 by 5 gives 34 and pairs, 4 by 5 gives 41 and does
    // not.
    if (time - last_press_time_ <= 0.4 + kSlack && dx * dx + dy * dy <= 36.0 + kSlack) {
        event.clicks = 2;
        // A third quick press then starts a new pair, so the counts run 1, 2, 1.
        last_press_time_ = -10.0;
    } else {
        last_press_time_ = time;
    }
    last_press_x_ = x;
    last_press_y_ = y;
    return event;
}

// Replaces any earlier holder without a call to it; a null taker leaves nothing held.
void PointerCapture::hold(Component* taker, MouseButton button) {
    holder_ = taker;
    button_ = button;
}

Component* PointerCapture::drag(double x, double y, bool shift, bool ctrl) {
    if (!holder_) return nullptr;
    holder_->drag(MouseEvent{x, y, button_, shift, ctrl, 1});
    return holder_;
}

Component* PointerCapture::release(double x, double y, MouseButton button) {
    // Letting go of a button other than the one that began the capture does not end it.
    if (!holder_ || button != button_) return nullptr;
    Component* former = holder_;
    // Cleared before the call, so that code run by release() finds no capture, and one it sets is
    // not wiped afterwards.
    holder_ = nullptr;
    former->release(MouseEvent{x, y, button, false, false, 1});
    return former;
}

// Drops the capture without calling release() on the holder. The subtree must still exist, since
// it is searched.
bool PointerCapture::release_within(const Component& subtree) {
    if (!holder_ || !in_subtree(subtree, holder_)) return false;
    holder_ = nullptr;
    return true;
}

// Compares addresses only and never reads through `c`. Hidden components are searched too, so a
// holder that has been hidden is still found.
bool in_subtree(const Component& root, const Component* c) {
    if (!c) return false;
    if (&root == c) return true;
    for (const auto& child : root.children)
        if (child && in_subtree(*child, c)) return true;
    return false;
}

} // namespace velmorant::ui
