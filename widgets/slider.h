// The horizontal control for a normalised value 0..1 (parameters shown as bars, faders). Like the
// knob it works through function members, eases its drawn value, shows the engine's live value and
// reports the parameter it drags; unlike the knob a press jumps the value to the pointer, and an
// optional gate can disable it.
#pragma once

#include "widgets/component.h"
#include "widgets/painter.h"

#include <functional>
#include <string>
#include <vector>

namespace velmorant::ui {

class Slider : public Component {
public:
    std::string label;                 // drawn only without `inset`
    std::function<double()> value;     // required by tick, hash and paint
    std::function<std::string()> text; // optional value text
    std::function<void(double)> set;   // without one the slider takes no input
    int accent = 0;
    int key = -1;       // rack-parameter key reported while dragging
    double inset = 0.0; // the thumb travels from rect.x + inset to rect.x + rect.w - inset
    std::function<void(std::vector<LinkTarget>&)> targets;
    std::function<bool(double&)> live; // the engine's modulated value, as for the knob
    std::function<bool()> modulated;
    std::function<bool()> enabled; // when present and false: no input, drawn "off"
    bool dragging = false;         // hides Component::dragging(), which stays false for sliders
    double shown = -1.0;
    double last_tick = -1.0;

    // `set` is present and the gate, if any, is open.
    bool usable() const;
    // The travel span S = rect.w - 2·inset.
    double travel() const { return rect.w - 2.0 * inset; }

    void sprite_needs(SpriteNeeds& needs) const override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    void live_hash(Hash& h) const override;
    void live_rects(std::vector<Rect>& out) const override;
    void tick(double now) override;
    bool interactive() const override { return usable(); }
    bool press(const MouseEvent& event) override;
    // Sets the value under the pointer. Without travel (S <= 0) it sets nothing: the division would
    // give NaN at 0, which passes a clamp, and run backwards below.
    void drag(const MouseEvent& event) override;
    void release(const MouseEvent&) override { dragging = false; }
    void link_targets(std::vector<LinkTarget>& out) const override;
    void cancel() override;
    int held_key() const override { return dragging ? key : -1; }
};

} // namespace velmorant::ui
