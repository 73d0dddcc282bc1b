// The model behind the settings drawer's colour section: four colour slots, one HSV picker editing
// the selected slot, the built-in theme chips, the automatic-tertiary switch and the scale choice.
// It edits a working copy of the settings; no drawing, no file access.
#pragma once

#include "render/color.h"
#include "user/settings.h"

namespace velmorant::ui {

struct ThemeEditor {
    Settings settings;
    int slot = 0; // 0 background, 1 primary, 2 secondary, 3 tertiary
    Hsv picker;   // hue 0..0.9999, saturation and value 0..1

    // 1 primary, 2 secondary, 0 background, anything else tertiary.
    Color& stored(int which);
    // What the slot shows: the derived automatic tertiary while that is on, else the stored colour.
    Color slot_color(int which) const;

    // Greys and black leave the picker's hue (and black its saturation) as they were, so passing
    // through them loses nothing.
    void sync_picker();
    void load(const Settings& from);
    void select_slot(int which);
    // Takes the theme's colours and auto flag; scale and window size stay.
    void apply_builtin(int index);
    void reset_theme();
    void set_scale(int index);
    // Stores the picker's colour, whole 8-bit channels; editing the tertiary ends the automatic one.
    void write_picker();
    void set_sv(double s, double v);
    void set_hue(double h);
    // Switching off keeps the automatic colour the user was seeing as the stored tertiary.
    void toggle_auto_tertiary();
};

} // namespace velmorant::ui
