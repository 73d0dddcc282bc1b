// The settings panel that slides in from the window's right edge: the built-in theme chips, the four
// theme colours with a saturation/value square and a hue strip, the automatic tertiary switch, the
// interface scale and a colour reset. It edits the editor's theme editor and reaches the editor and
// the window host only through its links; it never touches the patch.
#pragma once

#include <vector>

#include "editor/drawer_links.h"
#include "widgets/button.h"
#include "widgets/component.h"

namespace velmorant::ui {

// A built-in theme's button, showing that theme's background and accents beside its name.
class ThemeChip : public Button {
public:
    int index = 0;

    ThemeChip(int theme_index, std::string caption, std::function<void()> run);
    ~ThemeChip() override;
    void paint(const Painter& painter) override;
};

// One of the four colour slots (background, primary, secondary, tertiary) with its shown colour.
class Swatch : public Button {
public:
    ThemeEditor* theme = nullptr;
    int slot = 0;

    Swatch(ThemeEditor* editor, int which, std::string caption, std::function<void()> run);
    ~Swatch() override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
};

// The saturation/value square or the hue strip; a drag previews the colour on every move and saves it
// once on release.
class ColourPicker : public Component {
public:
    DrawerLinks* links = nullptr;
    bool hue_strip = false;
    bool dragging = false;

    ColourPicker(DrawerLinks* drawer_links, bool strip);
    ~ColourPicker() override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // The rect grown by 4 on every side, so the handles at the edges stay easy to grab.
    bool hit(double px, double py) const override;
    bool press(const MouseEvent& event) override;
    void drag(const MouseEvent& event) override;
    void release(const MouseEvent& event) override;
    void cancel() override;

private:
    void apply(double px, double py);
};

class SettingsDrawer : public Component {
public:
    DrawerLinks links;
    Button* close_button = nullptr;
    std::vector<ThemeChip*> chips;
    std::vector<Swatch*> swatches;
    std::vector<Button*> scales;
    Button* auto_button = nullptr;
    Button* reset = nullptr;
    ColourPicker* sv = nullptr;
    ColourPicker* hue = nullptr;
    Rect open_rect;
    Rect from;
    Rect to;
    double start = 0.0;
    bool open = false;
    bool moving = false;

    static constexpr double kSlideSeconds = 0.28;

    explicit SettingsDrawer(DrawerLinks given);
    ~SettingsDrawer() override;
    // The children's actions and the pickers hold this drawer and its links: it stays where it was made.
    SettingsDrawer(const SettingsDrawer&) = delete;
    SettingsDrawer& operator=(const SettingsDrawer&) = delete;

    // Starts a slide toward open or closed from wherever the drawer is. Repeating the current request
    // does nothing, except that an open drawer left behind by a resize slides to its new place.
    void set_open(bool opening, double now);
    // At once at the closed place, off the window's right edge, at rest.
    void reset_closed();

    void on_layout() override;
    void sprite_needs(SpriteNeeds&) const override {}
    void paint(const Painter& painter) override;
    // Status text, x position and the moving flag: the slide redraws, the backdrop does not.
    void hash(Hash& h) const override;
    void tick(double now) override;
    bool interactive() const override { return true; }
    // Swallows every press on the drawer's own surface so none reaches the page below.
    bool press(const MouseEvent&) override { return true; }

    // The key of the blurred backdrop: the page signature folded into the skin's serial.
    static std::uint64_t blur_key(std::uint64_t backdrop, std::uint64_t skin_serial);

private:
    Size window() const;
    void place_open_rect();
};

} // namespace velmorant::ui
