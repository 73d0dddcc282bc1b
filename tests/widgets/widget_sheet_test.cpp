// Writes png/widget_sheet.png into the build folder: every state of the basic widgets (the button's
// six, knobs enabled, hovered, dragged, disabled, bipolar, live and modulated, sliders with and
// without inset, gated, live, modulated and hovered, fields with and without an action, number
// fields at a bound and flashing) at 125 %, with the flat skin (vector fallbacks, left) and with
// button, pill, knob, bar and thumb sprites made by hand from the embedded templates (right), in a
// dark (top) and a light (bottom) theme. With sprites the knob dials go through their cached
// layers. Compared with nothing; the probes only check that sprites replace the fallbacks.
#include "widgets/button.h"
#include "widgets/field.h"
#include "widgets/knob.h"
#include "widgets/slider.h"

#include "render/assets.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/render/asset_recipes.h"
#include "tests/widgets/skin_sheet.h"
#include "widgets/tree_walk.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

namespace r = recipes;

constexpr double kScale = 1.25;
constexpr double kBlockW = 880;
constexpr double kBlockH = 560;
constexpr double kButtonW = 96;
constexpr double kButtonH = 28;
// Whole numbers, because the radius and the bar length also go into sprite names as text, as in
// "knob/22/body" and "bar/200/track".
constexpr int kKnobRadius = 22;
constexpr int kBarLength = 200;
constexpr double kFieldW = 150;
constexpr double kFieldH = 26;
constexpr double kNumberW = 120;
constexpr double kNumberH = 28;
// 28 - 8 = 20 units: the second button size add_sprites covers, next to the 96 x 28 of the button
// row.
constexpr double kStepSide = kNumberH - 8;

// Twelve units in from each edge of the block, so 856 x 536. The name of the card's sprite is
// built from this size.
const Rect kCard{12, 12, kBlockW - 24, kBlockH - 24};

// Composites one template onto a fresh canvas at the sheet's scale and stores it under `name`,
// replacing a sprite already there. The size is that of the whole canvas, margins included.
void add_sprite(Skin& skin, const std::string& name, const char* asset, const Vars& vars, double w,
                double h) {
    Image canvas = sprite_canvas(kScale, w, h);
    composite_asset(canvas, asset, vars, kScale, 0, 0, w, h);
    skin.sprites[name] = std::move(canvas);
}

// Sizes are cut to whole units: 56.0 x 17.0 gives "pill/56x17". Two sizes that differ only by a
// fraction of a unit would share a name.
std::string size_name(const char* family, double w, double h) {
    return std::string(family) + "/" + std::to_string(static_cast<int>(w)) + "x" +
           std::to_string(static_cast<int>(h));
}

// Sprites made by hand from the templates for exactly the sizes this sheet draws, as the bakers
// would make them (without the bakers' raster shadows and glows).
void add_sprites(Skin& skin) {
    // The colours come from the skin's own theme, so the theme has to be set before the sprites
    // are made.
    const Theme& t = skin.theme;
    // The position in this list is also the state number handed to r::button, so names and recipe
    // states must stay in step.
    const char* states[] = {"n", "h", "p", "on", "off", "offon0", "offon1", "offon2"};
    // Each canvas is 20 units wider and higher than its button: "btn/96x28/n" is 116 x 48.
    for (const auto& [w, h] : {std::pair{kButtonW, kButtonH}, std::pair{kStepSide, kStepSide}})
        for (int s = 0; s < 8; ++s)
            add_sprite(skin, size_name("btn", w, h) + "/" + states[s], "button", r::button(t, w, h, s),
                       w + 20, h + 20);
    for (const auto& [w, h] : {std::pair{56.0, 17.0}, std::pair{kFieldW, kFieldH}})
        add_sprite(skin, size_name("pill", w, h), "well", r::pill(t, w, h), w, h);
    // Cards carry a 24-unit margin: recentre the panel on a larger canvas.
    {
        Image canvas = sprite_canvas(kScale, kCard.w + 48, kCard.h + 48);
        composite_asset(canvas, "panel", r::panel(t, kCard.w, kCard.h), kScale, 24, 24, kCard.w, kCard.h);
        skin.sprites[size_name("card", kCard.w, kCard.h)] = std::move(canvas);
    }

    const std::string knob = "knob/" + std::to_string(kKnobRadius) + "/";
    // 2 * (22 + 10) = 64 units. Body, pointer and arcs share this one square.
    const double side = 2.0 * (kKnobRadius + 10);
    // The off variants are named in two ways: body and pointer append "_off", while the arcs
    // become "arcoff0" to "arcoff2".
    for (const bool off : {false, true}) {
        const std::string suffix = off ? "_off" : "";
        add_sprite(skin, knob + "body" + suffix, "knob_body", r::knob_body(t, kKnobRadius, off), side, side);
        add_sprite(skin, knob + "ptr" + suffix, "knob_pointer", r::knob_pointer(t, kKnobRadius, off), side,
                   side);
        for (int i = 0; i < 3; ++i)
            add_sprite(skin, knob + (off ? "arcoff" : "arc") + std::to_string(i), "knob_arc",
                       r::knob_arc(t, kKnobRadius, i, off), side, side);
    }

    const std::string bar = "bar/" + std::to_string(kBarLength) + "/";
    add_sprite(skin, bar + "track", "bar", r::bar(t, kBarLength, 0), kBarLength + 16, 22);
    // The last argument of r::bar picks the part: 0 is the track, 1 to 3 the fills, 4 to 6 the off
    // fills. So i = 2 uses 3 and 6.
    for (int i = 0; i < 3; ++i) {
        add_sprite(skin, bar + "fill" + std::to_string(i), "bar", r::bar(t, kBarLength, 1 + i),
                   kBarLength + 16, 22);
        add_sprite(skin, bar + "off" + std::to_string(i), "bar", r::bar(t, kBarLength, 4 + i),
                   kBarLength + 16, 22);
    }
    const Color thumb = t.light ? r::kWhite : mix(t.text, t.primary, 0.08);
    add_sprite(skin, "thumb/n", "dot", r::dot(thumb, t.primary, 7, 0.9), 34, 34);
    // An off thumb is needed per accent because its colour is mixed from the accent; the normal
    // thumb exists once.
    for (int i = 0; i < 3; ++i)
        add_sprite(skin, "thumb/off" + std::to_string(i), "dot",
                   r::dot(mix(r::accent(t, i), t.panel, 0.25), t.text, 5, 0.35), 30, 30);
}

// The values behind the widgets; they outlive the tree that reads them.
struct Values {
    // Entries 4 and 5 lie on either side of 0.5, which gives the two bipolar knobs one value above
    // and one below the middle.
    double knob[8] = {0.35, 0.62, 0.8, 0.45, 0.78, 0.22, 0.4, 0.55};
    double slider[6] = {0.62, 0.5, 0.35, 0.3, 0.7, 0.45};
    int number[3] = {3, 16, 2};
};

struct Caption {
    double x, y;
    std::string text;
};

// Captions and headings stay outside the component tree: draw_block writes them as plain text, in
// block coordinates, once the widgets are painted.
struct Sheet {
    Component root;
    std::vector<Caption> captions;
    std::vector<Caption> headings;
};

// Rounds before the cast: 0.29 * 100 comes out just under 29 in binary, and a plain cast would
// show 28.
std::string percent(double v) {
    return std::to_string(static_cast<int>(std::lround(v * 100))) + " %";
}

// Adds the widgets to the root in a fixed order: buttons at 0 to 5, knobs 6 to 13, sliders 14 to
// 19, fields 20 and 21, number fields 22 to 24. settle() finds them by these indexes. The
// callbacks keep pointers into `v`, so `v` has to outlive the sheet.
void build(Sheet& s, Values& v) {
    s.root.rect = {0, 0, kBlockW, kBlockH};

    s.headings.push_back({36, 66, "BUTTONS"});
    const char* button_states[] = {"normal", "hover", "pressed", "on", "off (no action)", "off, toggled"};
    for (int i = 0; i < 6; ++i) {
        Button& b = s.root.add<Button>(i == 3 ? "ON" : i >= 4 ? "OFF" : "PLAY");
        b.rect = {36 + i * 136.0, 78, kButtonW, kButtonH};
        // Buttons 4 and 5 get no action, which makes them the two off states; 5 also reports
        // itself toggled.
        if (i < 4) b.action = [] {};
        if (i == 3 || i == 5) b.toggle = [] { return true; };
        if (i == 5) b.accent = 1;
        s.captions.push_back({b.rect.x, 124, button_states[i]});
    }

    s.headings.push_back({36, 160, "KNOBS"});
    const char* knob_states[] = {"enabled",   "hover readout", "dragging", "disabled",
                                 "bipolar +", "bipolar -",     "live",     "modulated"};
    const char* knob_labels[] = {"CUTOFF", "RES", "DRIVE", "MIX", "PAN", "DETUNE", "FM", "SPREAD"};
    for (int i = 0; i < 8; ++i) {
        Knob& k = s.root.add<Knob>();
        k.rect = {60 + i * 100.0, 176, 2.0 * kKnobRadius, 2.0 * kKnobRadius};
        k.label = knob_labels[i];
        // The callbacks copy this pointer. They run after the loop has ended, so they must not
        // refer to its variables.
        double* value = &v.knob[i];
        k.value = [value] { return *value; };
        k.text = [value] { return percent(*value); };
        // Knob 3 is left without a setter, and that alone makes it the disabled one.
        if (i != 3) k.set = [value](double x) { *value = x; };
        k.accent = i == 6 ? 1 : i == 7 ? 2 : 0;
        k.bipolar = i == 4 || i == 5;
        if (i == 1) k.readout_on_hover = true;
        // The comma expression writes the live value into `m` and then returns true. 0.76 is far
        // from the stored 0.4, so the two can be told apart on the sheet.
        if (i == 6) k.live = [](double& m) { return m = 0.76, true; };
        if (i == 7) k.modulated = [] { return true; };
        s.captions.push_back({k.rect.x + kKnobRadius - 30, 272, knob_states[i]});
    }

    s.headings.push_back({36, 308, "SLIDERS"});
    const char* slider_states[] = {"inset", "no inset", "gated", "live", "modulated", "hover"};
    for (int i = 0; i < 6; ++i) {
        Slider& sl = s.root.add<Slider>();
        // Three sliders to a row: i = 4 falls in row 1, column 1, so x = 76 + 270 = 346 and y =
        // 340 + 64 = 404.
        const int row = i / 3;
        const int column = i % 3;
        sl.rect = {76 + column * 270.0, 340 + row * 64.0, double(kBarLength), 20};
        double* value = &v.slider[i];
        sl.value = [value] { return *value; };
        sl.text = [value] { return percent(*value); };
        sl.set = [value](double x) { *value = x; };
        sl.label = i == 0 ? "" : "AMOUNT";
        if (i == 0) sl.inset = 10;
        if (i == 2) {
            // Gated by a predicate while the setter stays in place, unlike the disabled knob,
            // which has no setter.
            sl.enabled = [] { return false; };
            sl.accent = 2;
        }
        if (i == 3) sl.live = [](double& m) { return m = 0.72, true; };
        if (i == 4) {
            sl.modulated = [] { return true; };
            sl.accent = 1;
        }
        s.captions.push_back({sl.rect.x, sl.rect.y + 36, slider_states[i]});
    }

    s.headings.push_back({36, 460, "FIELDS"});
    Field& drop = s.root.add<Field>();
    drop.rect = {36, 476, kFieldW, kFieldH};
    drop.text = [] { return std::string("Wavetable"); };
    // Does nothing when run; its presence is what sets this field apart from the next one.
    drop.action = [] {};
    s.captions.push_back({drop.rect.x, 520, "field, action, hover"});
    Field& plain = s.root.add<Field>();
    plain.rect = {206, 476, kFieldW, kFieldH};
    plain.text = [] { return std::string("44.1 kHz"); };
    s.captions.push_back({plain.rect.x, 520, "field, no action"});

    const char* number_states[] = {"number, plus sign", "number at max", "number, refused"};
    for (int i = 0; i < 3; ++i) {
        // The VOICES value of 16 equals the upper bound passed below, which gives the "at max"
        // state.
        int* value = &v.number[i];
        NumberField& n = s.root.add<NumberField>(
            i == 0   ? "OCTAVE"
            : i == 1 ? "VOICES"
                     : "UNISON",
            i == 0 ? -3 : 1, 16, [value] { return *value; },
            [value, i](int x) {
                // A refusal returns its message and leaves the value alone; an empty string means
                // the value was taken. Both returns spell out std::string because the lambda's
                // return type is deduced and has to be the same in both.
                if (i == 2) return std::string("Unison needs the poly mode");
                *value = x;
                return std::string();
            },
            i == 0);
        n.rect = {386 + i * 160.0, 476, kNumberW, kNumberH};
        // Called by hand, since the rect is assigned directly here, and only after it has been
        // set.
        n.on_layout();
        s.captions.push_back({n.rect.x, 520, number_states[i]});
    }
}

// Puts every widget into its state after the first tick, as the editor would leave it.
void settle(Sheet& s) {
    // The counter is local, so the tree of each block is numbered from the same start.
    int counter = 0;
    number_layers(s.root, counter);
    tick_subtree(s.root, 0.0);
    // These indexes follow the order of the add calls in build(). A widget inserted there shifts
    // them, and static_cast would not notice the wrong type.
    auto& c = s.root.children;
    auto* hover_button = static_cast<Button*>(c[1].get());
    hover_button->hovered = true;
    // No tick follows before painting, so the hover amount is set to 1 by hand along with the
    // flag.
    hover_button->hover = 1;
    static_cast<Button*>(c[2].get())->pressed = true;
    auto* hover_knob = static_cast<Knob*>(c[7].get());
    hover_knob->hovered = true;
    hover_knob->hover = 1;
    static_cast<Knob*>(c[8].get())->dragging = true;
    static_cast<Slider*>(c[19].get())->hovered = true;
    static_cast<Field*>(c[20].get())->hovered = true;
    static_cast<NumberField*>(c[24].get())->flash = 1.0;
}

// Draws one block at its own origin, from the back forwards: background, card, title, widgets,
// then the texts around them. Each call builds new values and widgets, so nothing carries over
// between the four blocks.
void draw_block(Renderer& renderer, const Skin& skin, const std::string& title) {
    const Theme& t = skin.theme;
    const Painter p(renderer, skin);
    renderer.fill({0, 0, kBlockW, kBlockH}, 0, t.background);
    p.card(kCard);

    TextStyle heading;
    heading.size = 13;
    heading.weight = 1;
    heading.color = t.text;
    renderer.text(36, 42, title.c_str(), heading);

    // Declared before the sheet, hence destroyed after it, as the widgets' callbacks point into
    // it.
    Values values;
    Sheet sheet;
    build(sheet, values);
    settle(sheet);
    paint_subtree(sheet.root, p);

    TextStyle section;
    section.size = 10;
    section.weight = 1;
    section.color = t.text_dim;
    for (const Caption& h : sheet.headings) renderer.text(h.x, h.y, h.text.c_str(), section);
    TextStyle caption;
    caption.size = 9.5;
    caption.color = t.text_faint;
    for (const Caption& c : sheet.captions) renderer.text(c.x, c.y, c.text.c_str(), caption);
}

// The callback that draws one cell of the sheet: column 0 is the flat skin, column 1 the one with
// sprites; row 0 is dark, row 1 light.
void titled_block(Renderer& renderer, const Skin& skin, int row, int column) {
    const std::string title = std::string(column == 0 ? "Flat skin" : "Hand-made sprites") +
                              (row == 1 ? ", light theme, 125 %" : ", dark theme, 125 %");
    draw_block(renderer, skin, title);
}

TEST(WidgetSheet, EveryStateFlatAndWithSprites) {
    std::vector<std::shared_ptr<Skin>> keep;
    const ThemeSpec dark{};
    const ThemeSpec light = test::light_theme(keep, 125).spec;
    // Makes sure the two specs really give one dark and one light theme, as otherwise the rows
    // would not show what their titles say.
    ASSERT_FALSE(flat_skin(dark, 125, Size{})->theme.light);
    ASSERT_TRUE(flat_skin(light, 125, Size{})->theme.light);

    // 880 x 560 units at 1.25 are 1100 x 700 device pixels.
    const int block_w = device_pixels(kBlockW, kScale);
    const int block_h = device_pixels(kBlockH, kScale);
    cairo_surface_t* surface =
        test::flat_and_sprite_sheet(dark, light, 125, block_w, block_h, add_sprites, titled_block);

    const auto* data = cairo_image_surface_get_data(surface);
    // Bytes per row, which Cairo may pad, so rows are stepped by it and not by width times four.
    const int stride = cairo_image_surface_get_stride(surface);
    // Reads the pixel at a block's own coordinates. For (90, 206) in column 1, row 0: px = 1100 +
    // 112 = 1212 and py = 257, fractions cut off.
    const auto at = [&](double x, double y, int column, int block_row) {
        const int px = column * block_w + static_cast<int>(x * kScale);
        const int py = block_row * block_h + static_cast<int>(y * kScale);
        return *reinterpret_cast<const std::uint32_t*>(data + py * stride + px * 4);
    };
    // Each probe compares the same spot in the flat and the sprite column. The knob's is about 11
    // units from its centre, inside the radius of 22; the slider's is 40 units along a bar of 200
    // filled to 0.62.
    for (int block_row = 0; block_row < 2; ++block_row) {
        // The knob's body, the slider's fill and the normal button differ where sprites replace vectors.
        EXPECT_NE(at(60 + kKnobRadius + 8, 176 + kKnobRadius + 8, 0, block_row),
                  at(60 + kKnobRadius + 8, 176 + kKnobRadius + 8, 1, block_row));
        EXPECT_NE(at(36 + 30, 78 + 6, 0, block_row), at(36 + 30, 78 + 6, 1, block_row));
        EXPECT_NE(at(76 + 40, 350, 0, block_row), at(76 + 40, 350, 1, block_row));
    }

    // Reached even when a probe fails, because EXPECT_NE does not end the test, so the picture is
    // there to look at.
    test::write_sheet_png(surface, "widget_sheet.png");
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace velmorant::ui
