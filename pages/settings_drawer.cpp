/*
 * Builds the settings drawer, which edits theme colours and the UI scale and slides in from the
 * window's right edge. Buttons and pickers change the shared ThemeEditor and then report through
 * settings_changed: false while a picker is being dragged, true on its release and after a
 * button's change. The toggles read that editor back, so the lit chip, swatch or scale follows the
 * settings. set_open() only prepares a slide; tick() moves the rect and calls on_layout() so that
 * the children travel along.
 */
#include "pages/settings_drawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "render/color_alpha.h"
#include "render/image.h"
#include "render/theme.h"
#include "widgets/hash.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr const char* kSlotNames[4] = {"BACKGROUND", "PRIMARY", "SECONDARY", "TERTIARY"};

// Exact comparison is intended: with a tolerance, a slightly changed colour would still light its
// theme's chip.
bool same(const Color& x, const Color& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// Exactly the built-in theme's four colours and auto flag: a nudged colour lights no chip.
bool matches_builtin(const ThemeEditor& editor, int index) {
    const ThemeSpec& spec = builtin_themes()[index].spec;
    const Settings& s = editor.settings;
    return same(s.background, spec.background) && same(s.primary, spec.primary) &&
           same(s.secondary, spec.secondary) && same(s.tertiary, spec.tertiary) &&
           s.auto_tertiary == spec.auto_tertiary;
}

// Normal with the hover fading in, pressed, or fully on, as every drawer button looks.
void body(const Button& button, const Painter& painter, bool on) {
    // Fully on wins over pressed, so a lit button looks the same while it is held down.
    if (on) {
        painter.button_body(button.rect, ButtonState::off_on, button.accent, 1.0);
        return;
    }
    if (button.pressed) {
        painter.button_body(button.rect, ButtonState::pressed, button.accent, 1.0);
        return;
    }
    painter.button_body(button.rect, ButtonState::normal, button.accent, 1.0);
    // Hover is a second body laid over the normal one at the strength of the fade; below 0.002
    // that extra draw is skipped.
    if (button.hover > 0.002)
        painter.button_body(button.rect, ButtonState::hover, button.accent, button.hover);
}

void ring_handle(const Painter& painter, double x, double y, double radius, const Color& colour) {
    Renderer& r = painter.renderer;
    r.circle(x, y, radius, colour);
    // The dark ring goes first and is wider, so 0.85 of it shows on either side of the white one.
    // This keeps the handle visible on light and dark colours alike.
    r.arc(x, y, radius, 0.0, 2.0 * M_PI, Color{0.0, 0.0, 0.0, 0.55}, 3.5);
    r.arc(x, y, radius, 0.0, 2.0 * M_PI, Color{1.0, 1.0, 1.0, 1.0}, 1.8);
}

TextStyle style(double size, bool bold, const Color& colour, std::uint8_t align = 0) {
    TextStyle s;
    s.size = size;
    s.weight = bold ? 1 : 0;
    s.color = colour;
    s.align = align;
    return s;
}

} // namespace

// ---- the chips and swatches ----

ThemeChip::ThemeChip(int theme_index, std::string caption, std::function<void()> run)
    : Button(std::move(caption), std::move(run)), index(theme_index) {}

ThemeChip::~ThemeChip() = default;

void ThemeChip::paint(const Painter& painter) {
    body(*this, painter, toggle && toggle());
    // The preview comes from the chip's own built-in theme, not from the active one, while the
    // outline and the caption use the active theme.
    const Theme shown = derive_theme(builtin_themes()[std::clamp(index, 0, kBuiltinThemeCount - 1)].spec);
    Renderer& r = painter.renderer;
    const Rect pill{rect.x + 8.0, rect.y + 8.0, 46.0, rect.h - 16.0};
    r.fill(pill, pill.h / 2.0, shown.background);
    const double cy = rect.y + rect.h / 2.0;
    r.circle(rect.x + 18.0, cy, 4.5, shown.primary);
    r.circle(rect.x + 31.0, cy, 4.5, shown.secondary);
    r.circle(rect.x + 44.0, cy, 4.5, shown.tertiary);
    r.stroke(pill, pill.h / 2.0, with_alpha(painter.theme.text, 0.25), 1.0);
    r.text(rect.x + 62.0, cy + 4.0, label.c_str(), style(11.0, true, painter.theme.text));
}

Swatch::Swatch(ThemeEditor* editor, int which, std::string caption, std::function<void()> run)
    : Button(std::move(caption), std::move(run)), theme(editor), slot(which) {}

Swatch::~Swatch() = default;

void Swatch::paint(const Painter& painter) {
    body(*this, painter, toggle && toggle());
    Renderer& r = painter.renderer;
    const double cy = rect.y + rect.h / 2.0;
    const Color shown = theme ? theme->slot_color(slot) : Color{};
    r.circle(rect.x + 19.0, cy, 10.0, with_alpha(painter.theme.text, 0.55));
    r.circle(rect.x + 19.0, cy, 8.5, shown);
    r.text(rect.x + 38.0, cy + 4.0, label.c_str(), style(10.5, true, painter.theme.text));
    const std::string hex = to_hex(shown);
    r.text(rect.x + rect.w - 12.0, cy + 4.0, hex.c_str(), style(10.5, false, painter.theme.text_dim, 2));
}

// A colour can change while the caption and the lit state stay the same, so its channels are added
// to the button's hash.
void Swatch::hash(Hash& h) const {
    Button::hash(h);
    const Color shown = theme ? theme->slot_color(slot) : Color{};
    h.exact(shown.r);
    h.exact(shown.g);
    h.exact(shown.b);
}

// ---- the pickers ----

ColourPicker::ColourPicker(DrawerLinks* drawer_links, bool strip) : links(drawer_links), hue_strip(strip) {}

ColourPicker::~ColourPicker() = default;

// Takes presses up to 4 units outside the rect, so a handle sitting on the edge can still be
// caught there.
bool ColourPicker::hit(double px, double py) const {
    return rect.x - 4.0 <= px && px < rect.x + rect.w + 4.0 && rect.y - 4.0 <= py &&
           py < rect.y + rect.h + 4.0;
}

// Turns a pointer position into a hue or into saturation and value. y grows downwards, so value is
// flipped: a quarter of the way down gives 0.75. Nothing is limited here: a press in the margin or
// a drag past the edge passes numbers below 0 or above 1 to the setters. The size check prevents a
// division by zero.
void ColourPicker::apply(double px, double py) {
    if (!links || !links->theme || rect.w <= 0.0 || rect.h <= 0.0) return;
    const double u = (px - rect.x) / rect.w;
    if (hue_strip)
        links->theme->set_hue(u);
    else
        links->theme->set_sv(u, 1.0 - (py - rect.y) / rect.h);
    if (links->settings_changed) links->settings_changed(false);
}

bool ColourPicker::press(const MouseEvent& event) {
    // Declined before dragging is set, so a secondary press changes no colour.
    if (event.button == MouseButton::secondary) return false;
    dragging = true;
    apply(event.x, event.y);
    return true;
}

void ColourPicker::drag(const MouseEvent& event) {
    if (dragging) apply(event.x, event.y);
}

void ColourPicker::release(const MouseEvent&) {
    const bool was = dragging;
    dragging = false;
    // The closing notice goes out only when a drag was really under way.
    if (was && links && links->settings_changed) links->settings_changed(true);
}

void ColourPicker::cancel() {
    hovered = false;
    dragging = false;
}

void ColourPicker::hash(Hash& h) const {
    const Hsv picked = links && links->theme ? links->theme->picker : Hsv{};
    // Every change of the picked colour redraws both pickers, as the square is painted in the
    // current hue and each handle follows the picked values.
    h.exact(picked.h);
    h.exact(picked.s);
    h.exact(picked.v);
}

void ColourPicker::paint(const Painter& painter) {
    const Hsv picked = links && links->theme ? links->theme->picker : Hsv{};
    Renderer& r = painter.renderer;
    const Color outline = with_alpha(painter.theme.text, 0.25);
    Image image;
    // One row of 180 pixels is stretched over the strip. The half added to i samples each pixel at
    // its centre, so the first has hue 0.5 / 180. Its saturation of 0.9 and value of 1 are
    // repeated for the handle below, whose fill therefore matches the strip under it.
    if (hue_strip) {
        image.width = 180;
        image.height = 1;
        image.pixels.resize(180);
        for (int i = 0; i < 180; ++i)
            image.pixels[std::size_t(i)] = premultiplied(from_hsv({(i + 0.5) / 180.0, 0.9, 1.0}), 1.0);
        r.image_scaled(image, rect, rect.h / 2.0);
        r.stroke(rect, rect.h / 2.0, outline, 1.0);
        ring_handle(painter, rect.x + rect.w * picked.h, rect.y + rect.h / 2.0, 8.0,
                    from_hsv({picked.h, 0.9, 1.0}));
        return;
    }
    // Saturation runs along the columns and value down the rows, brightest at the top, stored row
    // by row as i * 96 + j. This orientation must agree with apply().
    image.width = 96;
    image.height = 96;
    image.pixels.resize(96 * 96);
    for (int i = 0; i < 96; ++i)
        for (int j = 0; j < 96; ++j)
            image.pixels[std::size_t(i * 96 + j)] =
                premultiplied(from_hsv({picked.h, (j + 0.5) / 96.0, 1.0 - (i + 0.5) / 96.0}), 1.0);
    r.image_scaled(image, rect, 10.0);
    r.stroke(rect, 10.0, outline, 1.0);
    // The inverse of the mapping in apply(), so the handle sits where the pointer picked the
    // colour.
    ring_handle(painter, rect.x + rect.w * picked.s, rect.y + (1.0 - picked.v) * rect.h, 7.0,
                from_hsv(picked));
}

// ---- the drawer ----

SettingsDrawer::SettingsDrawer(DrawerLinks given) : links(std::move(given)) {
    id = "drawer";
    // The button callbacks copy this pointer, so they keep the editor given at construction even
    // if links.theme is changed later.
    ThemeEditor* const theme = links.theme;
    auto save = [this] {
        if (links.settings_changed) links.settings_changed(true);
    };

    close_button = &add<Button>(std::string{}, [this] {
        if (links.close) links.close();
    });
    close_button->id = "drawer.close";
    close_button->icon = "close";

    // on_layout() places chips 0 to 3 by hand, so a different number of built-in themes needs a
    // change there too.
    for (int i = 0; i < kBuiltinThemeCount; ++i) {
        ThemeChip* chip = &add<ThemeChip>(i, builtin_themes()[i].name, [theme, i, save] {
            if (!theme) return;
            theme->apply_builtin(i);
            save();
        });
        chip->id = "drawer.theme" + std::to_string(i);
        chip->toggle = [theme, i] { return theme && matches_builtin(*theme, i); };
        chips.push_back(chip);
    }
    for (int j = 0; j < 4; ++j) {
        // Selecting a slot changes no colour, so unlike the other theme buttons it does not save.
        Swatch* swatch = &add<Swatch>(theme, j, kSlotNames[j], [theme, j] {
            if (theme) theme->select_slot(j);
        });
        swatch->id = "drawer.swatch" + std::to_string(j);
        swatch->toggle = [theme, j] { return theme && theme->slot == j; };
        swatches.push_back(swatch);
    }
    auto_button = &add<Button>("AUTO", [theme, save] {
        if (!theme) return;
        theme->toggle_auto_tertiary();
        save();
    });
    auto_button->id = "drawer.auto";
    auto_button->toggle = [theme] { return theme && theme->settings.auto_tertiary; };

    // The pickers keep a pointer to the links member, so the drawer must stay at its address for
    // as long as they live.
    sv = &add<ColourPicker>(&links, false);
    sv->id = "drawer.sv";
    hue = &add<ColourPicker>(&links, true);
    hue->id = "drawer.hue";

    for (int j = 0; j < 3; ++j) {
        char caption[16];
        std::snprintf(caption, sizeof caption, "%d %%", kScales[j]);
        Button* scale = &add<Button>(caption, [this, theme, j, save] {
            if (!theme) return;
            // A window that would not fit its screen would take these buttons, the only way back,
            // off it: the scale stays, and the window host says why.
            if (links.scale_fits && !links.scale_fits(kScales[j])) return;
            // The scale is set before scale_chosen runs, so the callback already finds the new
            // value in the settings, and saving comes last.
            theme->set_scale(j);
            if (links.scale_chosen) links.scale_chosen();
            save();
        });
        scale->id = "drawer.scale" + std::to_string(j);
        scale->toggle = [theme, j] { return theme && theme->settings.scale == kScales[j]; };
        scales.push_back(scale);
    }
    reset = &add<Button>("RESET COLORS", [theme, save] {
        if (!theme) return;
        theme->reset_theme();
        save();
    });
    reset->id = "drawer.reset";
}

SettingsDrawer::~SettingsDrawer() = default;

Size SettingsDrawer::window() const {
    // Without a callback the size is a default Size; the drawer has no other source for the
    // window's dimensions.
    return links.window_size ? links.window_size() : Size{};
}

void SettingsDrawer::place_open_rect() {
    const Size size = window();
    // Leaves 8 units free on the right, top and bottom: in a window of 1200 x 800 the drawer
    // starts at x 828, ends at 1192 and is 784 high.
    open_rect = {double(size.width) - 372.0, 8.0, 364.0, double(size.height) - 16.0};
}

void SettingsDrawer::set_open(bool opening, double now) {
    if (opening == open) {
        // Repeated calls with the same state neither restart a running slide nor move a drawer
        // that is closed.
        if (moving || !opening) return;
        if (rect.x == open_rect.x) return; // already in place; only a resize moves it again
    }
    place_open_rect();
    // Starts from wherever the drawer is now, so reversing it in the middle of a slide causes no
    // jump.
    from = rect;
    to = open_rect;
    // Closed means 12 units beyond the window's right edge, the same place reset_closed() uses.
    if (!opening) to.x = double(window().width) + 12.0;
    start = now;
    open = opening;
    moving = true;
}

// Closes without a slide. from and to are set to the same rect so that nothing of an earlier slide
// remains, and the children are laid out at once because tick() does nothing while moving is
// false.
void SettingsDrawer::reset_closed() {
    place_open_rect();
    rect = open_rect;
    rect.x = double(window().width) + 12.0;
    from = to = rect;
    open = false;
    moving = false;
    on_layout();
}

// Only x follows the drawer; the heights are fixed distances from the window's top, matching the
// drawer's y of 8.
void SettingsDrawer::on_layout() {
    const double x = rect.x;
    const double a = x + 24.0;
    close_button->rect = {x + 312.0, 20.0, 36.0, 28.0};
    chips[0]->rect = {a, 96.0, 152.0, 36.0};
    chips[1]->rect = {a + 164.0, 96.0, 152.0, 36.0};
    chips[2]->rect = {a, 140.0, 152.0, 36.0};
    chips[3]->rect = {a + 164.0, 140.0, 152.0, 36.0};
    for (int j = 0; j < 3; ++j) swatches[std::size_t(j)]->rect = {a, 212.0 + 42.0 * j, 316.0, 34.0};
    swatches[3]->rect = {a, 338.0, 244.0, 34.0};
    auto_button->rect = {a + 252.0, 338.0, 64.0, 34.0};
    // This square takes up the spare height: a drawer 784 high gives it 220, and from 884 on it
    // stays at 320. All that follows hangs on its bottom edge through q, here 392 + 220 + 12 =
    // 624.
    sv->rect = {a, 392.0, 316.0, std::min(rect.h - 564.0, 320.0)};
    const double q = sv->rect.y + sv->rect.h + 12.0;
    hue->rect = {a, q, 316.0, 16.0};
    for (int j = 0; j < 3; ++j) scales[std::size_t(j)]->rect = {a + 108.0 * j, q + 48.0, 100.0, 28.0};
    reset->rect = {a, q + 92.0, 316.0, 32.0};
}

void SettingsDrawer::tick(double now) {
    if (!moving) return;
    double t = (now - start) / kSlideSeconds;
    t = std::clamp(t, 0.0, 1.0);
    if (t >= 1.0) {
        // Lands on the target itself rather than on an interpolated value, because set_open()
        // compares rect.x with open_rect.x for exact equality.
        rect = to;
        moving = false;
    } else {
        // Cubic ease-out, fast at first: half the time covers 1 - 0.125 = 0.875 of the way.
        const double e = 1.0 - std::pow(1.0 - t, 3.0);
        rect = {from.x + (to.x - from.x) * e, from.y + (to.y - from.y) * e, from.w + (to.w - from.w) * e,
                from.h + (to.h - from.h) * e};
    }
    on_layout();
}

std::uint64_t SettingsDrawer::blur_key(std::uint64_t backdrop, std::uint64_t skin_serial) {
    std::uint64_t key = skin_serial;
    // Mixes in the backdrop key byte by byte, lowest first, starting from the skin's serial, so
    // both influence the result. The product is meant to wrap, which unsigned arithmetic defines.
    for (int i = 0; i < 8; ++i) key = (key ^ ((backdrop >> (8 * i)) & 0xFFu)) * 0x100000001b3ull;
    return key;
}

void SettingsDrawer::paint(const Painter& painter) {
    const Size size = window();
    Renderer& r = painter.renderer;
    const Theme& theme = painter.theme;
    // The veil covers the whole window and must be drawn first, so that the drawer's blur and
    // panel lie over it.
    r.fill({0.0, 0.0, double(size.width), double(size.height)}, 0.0,
           Color{0.0, 0.0, 0.0, theme.light ? 0.08 : 0.22});

    bool baked = false;
    // In direct mode neither the blur nor the sprite is used. There, or when the sprite call
    // returns false, the panel is filled and outlined below instead.
    if (!painter.direct) {
        const std::uint64_t backdrop = links.backdrop_key ? links.backdrop_key() : 0;
        r.blur_region(rect, 16.0, 16.0, blur_key(backdrop, painter.skin.serial));
        baked = painter.sprite("panel/drawer", rect.x, rect.y, 0.0, 1.0);
    }
    if (!baked) {
        r.fill(rect, 16.0, with_alpha(theme.panel, 0.96));
        r.stroke(rect, 16.0, with_alpha(theme.text, 0.2), 1.0);
    }

    const double a = rect.x + 24.0;
    // Taken from the hue strip as placed by on_layout(), so the lower texts move with the buttons:
    // the scale caption sits 8 above its row and the status line below the reset button.
    const double q = hue->rect.y;
    r.text(a, 40.0, "SETTINGS", style(15.0, true, theme.text));
    r.text(a, 86.0, "THEMES", style(9.0, true, theme.text_dim));
    r.text(a, 204.0, "COLORS", style(9.0, true, theme.text_dim));
    r.text(a, q + 40.0, "UI SCALE", style(9.0, true, theme.text_dim));
    const std::string status = links.status_text ? links.status_text() : std::string{};
    r.text(rect.x + rect.w / 2.0, q + 150.0, status.c_str(), style(10.0, false, theme.text_dim, 1));
}

void SettingsDrawer::hash(Hash& h) const {
    h.text(links.status_text ? links.status_text() : std::string{});
    // x changes during a slide, so each step redraws the drawer, and the moving flag adds a last
    // change when it stops.
    h.exact(rect.x);
    h.flag(moving);
}

} // namespace velmorant::ui
