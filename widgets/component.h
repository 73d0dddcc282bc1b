// The widget base: a node of the editor's tree that is laid out, ticked, drawn, hashed and hit-tested
// on the editor thread, with the input records it receives, the dialog base and the easing step the
// animated widgets share. Redraws are decided by comparing hashes between frames, never by
// invalidation: a component only describes what it draws.
#pragma once

#include "widgets/geometry.h"
#include "widgets/hash.h"
#include "widgets/link_target.h"
#include "widgets/sprite_needs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::ui {

struct Painter;

enum class MouseButton : std::uint8_t { primary = 0, secondary = 1 };

// Logical pixels. Drags carry the press's button, the current modifiers and clicks 1; a release
// carries the press's button, no modifiers and clicks 1.
struct MouseEvent {
    double x = 0.0;
    double y = 0.0;
    MouseButton button = MouseButton::primary;
    bool shift = false;
    bool ctrl = false;
    int clicks = 1; // 2 for the second primary press of a double click
};

struct WheelEvent {
    double x = 0.0;
    double y = 0.0;
    double delta = 0.0; // +1 per notch up or right, -1 per notch down or left; never 0
    bool shift = false;
    bool ctrl = false;
    bool across = false; // the horizontal wheel
};

enum class KeyKind : std::uint8_t {
    character = 1, // `character` holds the code point; space arrives as 32
    paste = 2,     // `text` holds the pasted text
    enter = 3,
    escape = 4,
    backspace = 5,
    forward_delete = 6,
    left = 7,
    right = 8,
    up = 9,
    down = 10,
    home = 11,
    end = 12,
    tab = 13, // shift set for a backward tab
    page_up = 14,
    page_down = 15,
};

struct KeyEvent {
    KeyKind code = KeyKind::character;
    int character = 0;
    bool shift = false;
    bool command = false;
    std::string text;
};

// A parent owns its children; nothing outside the tree owns a component. Editor thread only.
class Component {
public:
    std::string id;      // dotted identifier ("scroll.rack") by which layout code finds the component
    int layer = 0;       // pre-order number the editor gives it; the cache id of its painter layer
    bool visible = true; // false skips the component and its subtree in every walk
    Rect rect;
    bool hovered = false;
    std::vector<std::unique_ptr<Component>> children; // in drawing order

    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    // Children are destroyed first to last, then the members.
    virtual ~Component();

    // The area it may draw into, which can exceed `rect` (a knob's readout hangs below it).
    virtual Rect footprint() const { return rect; }
    // Called after `rect` changed; places the children.
    virtual void on_layout() {}
    // Children are clipped to `rect`; walks narrow the clip for them.
    virtual bool clips_children() const { return false; }
    // Still cards and wells that the baked page background must contain.
    virtual void scene(StaticScene&) const {}
    // Static decoration, baked with the page background or run live without one.
    virtual void decorate(const Painter&) const {}
    // The sprite sizes this component will ask the skin for.
    virtual void sprite_needs(SpriteNeeds&) const {}
    // Children are painted after their parent, in order.
    virtual void paint(const Painter&) {}
    virtual void paint_overlay(const Painter&) {}
    // While any visible component is overlaying the editor repaints whole frames.
    virtual bool overlaying() const { return false; }
    // Everything that decides the picture apart from `rect`, the tree position and the children.
    virtual void hash(Hash&) const {}
    // Only the values the engine changes continuously.
    virtual void live_hash(Hash&) const {}
    // The rectangles a change of the live values repaints.
    virtual void live_rects(std::vector<Rect>&) const {}
    // Advances animations to the editor clock, in seconds.
    virtual void tick(double) {}
    virtual bool interactive() const { return false; }
    virtual bool hit(double x, double y) const { return rect.contains(x, y); }
    // True shows the hand cursor.
    virtual bool pointer_cursor(double, double) const { return interactive(); }
    // True takes the press: the component then holds the pointer until the release.
    virtual bool press(const MouseEvent&) { return false; }
    virtual void drag(const MouseEvent&) {}
    virtual void release(const MouseEvent&) {}
    virtual bool wheel(const WheelEvent&) { return false; }
    virtual void hover(double, double) { hovered = true; }
    virtual void leave() { hovered = false; }
    virtual void link_targets(std::vector<LinkTarget>&) const {}
    virtual bool usable_while_linking() const { return false; }
    // Abandons a press or drag in progress without applying more changes.
    virtual void cancel() { hovered = false; }
    // The rack-parameter key (module stable id × 64 + parameter index) a drag is changing, -1 none;
    // host automation does not overwrite that parameter while it is held.
    virtual int held_key() const { return -1; }
    // A drag that Escape may abandon is under way.
    virtual bool dragging() const { return false; }

    // This component or the first descendant in pre-order (parent first, children first to last)
    // whose id equals `wanted`, visible or not; nullptr when none.
    Component* find(const std::string& wanted);
    const Component* find(const std::string& wanted) const;

    // Appends a new T built from the arguments and returns it.
    template <typename T, typename... Args> T& add(Args&&... args) {
        auto child = std::make_unique<T>(std::forward<Args>(args)...);
        T& made = *child;
        children.push_back(std::move(child));
        return made;
    }
};

// The base of every dialog. It swallows every press and wheel step that none of its children takes,
// so nothing behind it receives input; the editor fades it in after `opened_at` and out after
// `closing_at`, and destroys it. It never destroys itself.
class Modal : public Component {
public:
    double opened_at = -1.0;  // the time of the first tick
    double closing_at = -1.0; // set by the editor when it starts closing the dialog
    double now = 0.0;         // the time of the latest tick

    void tick(double t) override;
    bool interactive() const override { return true; }
    bool press(const MouseEvent&) override { return true; }
    bool wheel(const WheelEvent&) override { return true; }
};

// The easing step of the animated widgets. Each keeps one clock and eases its quantities with the
// clock's dt: a long gap between ticks moves values only by one 0.1 s step.
struct EaseClock {
    double previous = -1.0; // the time of the previous tick, -1 before the first

    // 0 on the first tick, else min(0.1, now - previous); remembers now.
    double step(double now);
};

// Snaps `value` to `target` within `tolerance`; otherwise, when dt > 0, moves it by
// (target - value)(1 - exp(-rate·dt)).
void ease(double& value, double target, double rate, double dt, double tolerance);

// The drawn value of a knob or slider, `shown` in 0..1 and -1 before the first tick: it jumps to
// `target` on the first tick and while dragged, so the control stays under the pointer, and eases
// there otherwise.
void follow_value(double& shown, double target, bool dragging, double dt);

// A provider's value as a knob or slider takes it: clamped to 0..1, and NaN counts as 0, so it
// cannot stick in the eased value.
double unit_value(double v);

// A knob's or slider's live hash from its provider of the engine's modulated value: the value at
// kLiveResolution, a mark of its own while the engine has none, nothing without a provider.
void hash_live_value(Hash& h, const std::function<bool(double&)>& live);

} // namespace velmorant::ui
