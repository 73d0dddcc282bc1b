// The rotary control for a normalised value 0..1: a 270° dial with the eased value, an optional
// live (modulated) value from the engine, a label and a readout pill. It reads and writes its value
// only through function members. With the skin's three dial sprites the dial is a cached layer,
// so a knob that is not moving costs one blit.
#pragma once

#include "widgets/component.h"
#include "widgets/painter.h"

#include <functional>
#include <string>
#include <vector>

namespace velmorant::ui {

// Radians as the renderer uses them (0 along +x, clockwise on screen): 0 at the lower left, over
// the top at 0.5, to the lower right at 1.
double knob_angle(double v);

class Knob : public Component {
public:
    std::string label;
    std::function<double()> value;     // required by tick, hash and press
    std::function<double()> display;   // shown instead of `value` while not dragging
    std::function<std::string()> text; // the readout; required by hash and a drawn readout
    std::function<void(double)> set;   // without one the knob is disabled
    // Writes the engine's modulated value and returns true, or false when there is none now.
    std::function<bool(double&)> live;
    std::function<bool()> modulated; // the parameter has a modulation route
    int accent = 0;
    bool bipolar = false;          // the value arc grows from the top
    bool readout_on_hover = false; // the readout sits over the dial, only while hovered or dragged
    bool readout_on_drag = false;  // the readout sits over the dial, only while dragged
    bool label_above = false;
    int key = -1; // rack-parameter key reported while dragging
    std::function<void(std::vector<LinkTarget>&)> targets;
    double readout_width = 56; // minimum width of the readout pill and the footprint
    bool dragging = false;     // hides Component::dragging(), which stays false for knobs
    double press_y = 0.0;
    double press_value = 0.0;
    double shown = -1.0; // eased value drawn; -1 until the first tick
    double hover = 0.0;  // hides Component::hover(x, y), which stays virtual
    double last_tick = -1.0;

    Rect footprint() const override;
    void sprite_needs(SpriteNeeds& needs) const override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    void live_hash(Hash& h) const override;
    void live_rects(std::vector<Rect>& out) const override;
    void tick(double now) override;
    bool interactive() const override { return static_cast<bool>(set); }
    // Within r + 6 of the dial's centre.
    bool hit(double x, double y) const override;
    bool press(const MouseEvent& event) override;
    // 150 pixels upward span the whole range.
    void drag(const MouseEvent& event) override;
    void release(const MouseEvent&) override { dragging = false; }
    void link_targets(std::vector<LinkTarget>& out) const override;
    void cancel() override;
    int held_key() const override { return dragging ? key : -1; }

    double radius() const { return rect.w / 2.0; }
    double centre_x() const { return rect.x + radius(); }
    double centre_y() const { return rect.y + radius(); }

private:
    void paint_dial(const Painter& painter, double v, bool enabled, const Color& accent_colour) const;
};

} // namespace velmorant::ui
