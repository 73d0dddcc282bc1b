#include "render/theme_editor.h"

#include "render/theme.h"

#include <algorithm>

namespace velmorant::ui {
namespace {

// The top of the hue strip stays red without wrapping round to 0.
constexpr double kMaxHue = 0.9999;

// lo..hi, NaN as lo: a NaN would reach the 8-bit conversion of the stored colour, where it is undefined.
double held(double v, double lo, double hi) {
    return v == v ? std::clamp(v, lo, hi) : lo;
}

ThemeSpec spec_of(const Settings& s) {
    ThemeSpec spec;
    spec.background = s.background;
    spec.primary = s.primary;
    spec.secondary = s.secondary;
    spec.tertiary = s.tertiary;
    spec.auto_tertiary = s.auto_tertiary;
    return spec;
}

// Whole 8-bit channels and alpha 1, exactly what the settings file can store.
Color quantised(const Color& c) {
    Color out;
    parse_hex(to_hex(c), &out);
    return out;
}

// Slot numbers name the settings' colours in one place, for reading and for writing alike.
template <class S> auto& slot_field(S& s, int which) {
    switch (which) {
    case 0:
        return s.background;
    case 1:
        return s.primary;
    case 2:
        return s.secondary;
    default:
        return s.tertiary;
    }
}

} // namespace

Color& ThemeEditor::stored(int which) {
    return slot_field(settings, which);
}

Color ThemeEditor::slot_color(int which) const {
    const Color& chosen = slot_field(settings, which);
    if (&chosen == &settings.tertiary && settings.auto_tertiary)
        return derive_theme(spec_of(settings)).tertiary;
    return chosen;
}

void ThemeEditor::sync_picker() {
    const Hsv hsv = to_hsv(slot_color(slot));
    if (hsv.s > 0.0) picker.h = hsv.h;
    if (hsv.v != 0.0) picker.s = hsv.s;
    picker.v = hsv.v;
}

void ThemeEditor::load(const Settings& from) {
    settings = from;
    sync_picker();
}

void ThemeEditor::select_slot(int which) {
    slot = std::clamp(which, 0, 3);
    sync_picker();
}

void ThemeEditor::apply_builtin(int index) {
    const ThemeSpec& spec = builtin_themes()[std::clamp(index, 0, kBuiltinThemeCount - 1)].spec;
    settings.background = spec.background;
    settings.primary = spec.primary;
    settings.secondary = spec.secondary;
    settings.tertiary = spec.tertiary;
    settings.auto_tertiary = spec.auto_tertiary;
    sync_picker();
}

void ThemeEditor::reset_theme() {
    apply_builtin(0);
}

void ThemeEditor::set_scale(int index) {
    settings.scale = kScales[std::clamp(index, 0, 2)];
}

void ThemeEditor::write_picker() {
    if (slot == 3) settings.auto_tertiary = false;
    stored(slot) = quantised(from_hsv(picker));
}

void ThemeEditor::set_sv(double s, double v) {
    picker.s = held(s, 0.0, 1.0);
    picker.v = held(v, 0.0, 1.0);
    write_picker();
}

void ThemeEditor::set_hue(double h) {
    picker.h = held(h, 0.0, kMaxHue);
    write_picker();
}

void ThemeEditor::toggle_auto_tertiary() {
    if (settings.auto_tertiary) settings.tertiary = quantised(derive_theme(spec_of(settings)).tertiary);
    settings.auto_tertiary = !settings.auto_tertiary;
    sync_picker();
}

} // namespace velmorant::ui
