// Two small value widgets that keep no value of their own. A Field shows a text in a pill and, with
// an action, a down chevron and runs the action on a press, like a drop-down trigger. A NumberField
// edits an integer between two bounds with "-" and "+" buttons and flashes red when the model
// refuses a change.
#pragma once

#include "widgets/button.h"
#include "widgets/component.h"
#include "widgets/painter.h"

#include <functional>
#include <string>

namespace velmorant::ui {

class Field : public Component {
public:
    std::function<std::string()> text; // required by paint and hash
    std::function<void()> action;      // run on a primary press

    void sprite_needs(SpriteNeeds& needs) const override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return static_cast<bool>(action); }
    bool press(const MouseEvent& event) override;
};

class NumberField : public Component {
public:
    std::string label; // caption above the field
    int min = 0;       // inclusive
    int max = 0;       // inclusive
    std::function<int()> get;
    // Empty when the value was accepted, else the refusal's message.
    std::function<std::string(int)> set;
    bool show_plus = false;  // positive values with a leading "+"
    Button* minus = nullptr; // owned through children
    Button* plus = nullptr;  // owned through children
    double flash = 0.0;      // refusal flash 0..1, fading out in 0.4 s
    double last_tick = -1.0;

    NumberField(std::string caption, int lowest, int highest, std::function<int()> getter,
                std::function<std::string(int)> setter, bool plus_sign);

    void on_layout() override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    // Fades the flash and binds each button's step while the value can move that way, else leaves
    // it without an action (inert, drawn "off"). There is no auto-repeat: a press steps once.
    void tick(double now) override;

    // The value one below (-1) or above (+1) the current one, clamped to the bounds, handed to `set`.
    void step(int direction);
};

} // namespace velmorant::ui
