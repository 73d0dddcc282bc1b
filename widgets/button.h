// The push button, toggle indicator and icon button of the whole editor. Its behaviour comes from
// function members (an action, a toggle getter, a caption provider); subclasses mostly replace
// `paint` and keep this `hash`. The action runs on the press itself, not on the release.
#pragma once

#include "widgets/component.h"
#include "widgets/painter.h"

#include <functional>
#include <string>

namespace velmorant::ui {

class Button : public Component {
public:
    std::string label;
    std::string icon; // drawn through Painter::icon instead of the caption when not empty
    std::function<std::string()> label_fn; // when set, replaces `label` in paint and hash
    std::function<bool()> toggle;
    // Without one the button is inert and drawn "off". It runs inside `press`: an action whose work
    // must not run inside event handling (closing a dialog, rebuilding a page) defers it itself.
    std::function<void()> action;
    int accent = 0; // for the display-only "on" look, modulo 3
    bool link_usable = false;
    bool pressed = false; // the primary button went down on it and has not come up
    double hover = 0.0;   // hover amount 0..1, eased; hides Component::hover(x, y), which stays virtual
    double last_tick = -1.0;

    explicit Button(std::string caption = {}, std::function<void()> run = {});

    ButtonState state() const;

    void sprite_needs(SpriteNeeds& needs) const override;
    void paint(const Painter& painter) override;
    // State, hovered, caption, hover amount; `icon`, `accent` and `link_usable` are not fed.
    void hash(Hash& h) const override;
    void tick(double now) override;
    bool interactive() const override { return static_cast<bool>(action); }
    bool press(const MouseEvent& event) override;
    void release(const MouseEvent&) override { pressed = false; }
    bool usable_while_linking() const override { return link_usable; }
    void cancel() override;
};

} // namespace velmorant::ui
