// The browser's pill button. It acts on the press, not on the release; an optional release action
// serves hold-to-play, run once when the press that armed the chip ends or is abandoned.
#pragma once

#include "widgets/component.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velmorant::ui {

// The body style of a chip.
enum class Look : std::uint8_t {
    primary = 0, // accent gradient, label in on-accent
    outline = 1, // faint text tint with a text outline
    quiet = 2,   // faint text tint, no outline, invisible at rest
    accent = 3,  // accent tint and outline: destructive actions such as DELETE
};

class Chip : public Component {
public:
    std::function<void()> on_release; // set by the builders that need it
    std::string label;                // empty: an icon-only chip
    std::function<void()> action;     // empty: the chip is disabled
    Look look;
    std::string icon; // a paint_icon name, empty for none
    bool on;          // highlighted (selected)
    bool held = false;
    double hover = 0.0; // eased 0..1; hides Component::hover(x, y), which stays virtual
    double last_tick = -1.0;

    Chip(std::string label, std::function<void()> action, Look look, std::string icon, bool on);

    void paint(const Painter& painter) override;
    // Label, on, whether there is an action and the hover percent; look and icon never change.
    void hash(Hash& h) const override;
    void tick(double now) override;
    bool interactive() const override { return static_cast<bool>(action); }
    bool press(const MouseEvent& event) override;
    void release(const MouseEvent& event) override;
    void cancel() override;
    // An armed chip keeps the pointer until the release, so hold-to-play hears its end.
    bool dragging() const override { return held; }
};

} // namespace velmorant::ui
