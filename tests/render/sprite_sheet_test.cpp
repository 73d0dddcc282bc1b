// Writes png/sprite-sheet-<theme>-<scale>.png into the build folder: every sprite family as the
// bakers make it, dark and light theme, at 100 % and 150 %, each sprite placed the way the painter
// places it (its content on the widget's rectangle, the margin around it). Probes check what lies
// on and beside the rectangles: accents, thumbs, bodies, and margins that stay background.
#include "render/sprite_bakers.h"

#include "tests/render/baker_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmorant::ui {
namespace {

using test::BakerRig;
using test::colour_distance;

constexpr double kSheetW = 1240;
constexpr double kSheetH = 820;

const char* const kStates[] = {"n", "h", "p", "on", "off", "offon0", "offon1", "offon2"};
const char* const kIcons[] = {"left", "right", "down", "more", "hamburger", "close", "gear"};

struct Sheet {
    const Skin& skin;
    double s;
    Image image;

    Sheet(const Skin& look, double scale)
        : skin(look), s(scale), image(sprite_canvas(scale, kSheetW, kSheetH)) {
        image.pixels.assign(image.pixels.size(), premultiplied(skin.theme.background, 1.0));
    }

    // The sprite with its content's top-left at logical (x, y), its margin `pad` around it.
    void put(const std::string& name, double x, double y, double pad) {
        const auto it = skin.sprites.find(name);
        ASSERT_NE(it, skin.sprites.end()) << name;
        composite(image, it->second, static_cast<int>(std::lround((x - pad) * s)),
                  static_cast<int>(std::lround((y - pad) * s)), 1.0);
    }
    // A centred dot of radius r.
    void dot(const std::string& name, double cx, double cy, double r) { put(name, cx - r, cy - r, 10); }

    Color at(double x, double y) const {
        return test::colour_at(image, static_cast<int>(x * s), static_cast<int>(y * s));
    }
};

SpriteNeeds sheet_needs() {
    SpriteNeeds needs;
    needs.cards = {{200, 120}, {120, 60}};
    needs.wells = {{160, 60}};
    needs.pills = {{60, 17}, {33, 17}};
    needs.buttons = {{120, 30}, {64, 24}};
    needs.knobs = {14, 25, 26};
    needs.bars = {160};
    return needs;
}

void lay_out(Sheet& sheet) {
    // Cards, a well and pills.
    sheet.put("card/200x120", 40, 40, 24);
    sheet.put("card/120x60", 300, 40, 24);
    sheet.put("well/160x60", 460, 40, 0);
    sheet.put("pill/60x17", 660, 40, 0);
    sheet.put("pill/33x17", 740, 40, 0);
    // Buttons: every state of two sizes.
    for (int i = 0; i < 8; ++i) {
        sheet.put(std::string("btn/120x30/") + kStates[i], 30 + 140 * i, 200, 10);
        sheet.put(std::string("btn/64x24/") + kStates[i], 30 + 140 * i, 250, 10);
    }
    // Knobs: three radii, each accent lit and unlit.
    double x = 30;
    for (const int r : {14, 25, 26}) {
        const std::string p = "knob/" + std::to_string(r) + "/";
        for (int accent = 0; accent < 3; ++accent)
            for (const bool off : {false, true}) {
                const double cx = x + r;
                sheet.put(p + (off ? "body_off" : "body"), cx - r, 320, 10);
                sheet.put(p + (off ? "arcoff" : "arc") + std::to_string(accent), cx - r, 320, 10);
                sheet.put(p + (off ? "ptr_off" : "ptr"), cx - r, 320, 10);
                x += 2 * r + 22;
            }
    }
    // Bars: the track, then each accent filled and unlit.
    sheet.put("bar/160/track", 30, 430, 8);
    for (int i = 0; i < 3; ++i) {
        sheet.put("bar/160/fill" + std::to_string(i), 230 + 200 * i, 430, 8);
        sheet.put("bar/160/off" + std::to_string(i), 230 + 200 * i, 460, 8);
    }
    // Control dots and thumbs.
    for (int i = 0; i < 16; ++i) {
        sheet.dot("dot/band/" + std::to_string(i), 40 + 40 * i, 520, 9);
        sheet.put("dot/ghost/" + std::to_string(i), 40 + 40 * i - 17, 560 - 17, 0);
    }
    for (int i = 0; i < 4; ++i) sheet.dot("dot/env/" + std::to_string(i), 700 + 30 * i, 520, 5);
    sheet.dot("dot/shaper", 820, 520, 6);
    sheet.dot("thumb/n", 860, 520, 7);
    for (int i = 0; i < 3; ++i) sheet.dot("thumb/off" + std::to_string(i), 900 + 30 * i, 520, 5);
    // Icons in their three states, "on" over a lit button as the header shows it; the tool icons.
    sheet.put("btn/64x24/on", 30, 640, 10);
    for (int i = 0; i < 7; ++i) {
        sheet.put(std::string("icon/") + kIcons[i] + "/n", 30 + 34 * i, 600, 0);
        sheet.put(std::string("icon/") + kIcons[i] + "/off", 30 + 34 * i, 680, 0);
    }
    sheet.put("icon/close/on", 48, 638, 0);
    sheet.put("icon/envelope-freezer", 300, 600, 0);
    sheet.put("icon/pitch-baker", 420, 600, 0);
}

TEST(SpriteSheet, EveryFamilyInBothThemesAtTwoScales) {
    for (const int theme : {test::kDarkTheme, test::kLightTheme}) {
        for (const int scale : {100, 150}) {
            BakerRig rig(theme, scale);
            const Theme& t = rig.theme();
            const std::string label = std::string(t.light ? "light" : "dark") + "-" + std::to_string(scale);
            SCOPED_TRACE(label);
            bake_sprites(rig.baker, sheet_needs());
            Sheet sheet(*rig.skin, scale / 100.0);
            lay_out(sheet);
            test::write_png(sheet.image, "sprite-sheet-" + label + ".png");

            // Margins: beside a flat button and beyond a card's shadow the sheet is untouched.
            const Color bg = t.background;
            EXPECT_LT(colour_distance(sheet.at(30 + 140 * 4 - 6, 215), bg), 0.01) << "left of the off button";
            EXPECT_LT(colour_distance(sheet.at(40 - 23, 40 - 23), bg), 0.02) << "the card's outer corner";
            EXPECT_GT(colour_distance(sheet.at(140, 100), bg), 0.02) << "the card's body";
            EXPECT_GT(colour_distance(sheet.at(140, 40 + 120 + 6), bg),
                      colour_distance(sheet.at(140, 40 - 6), bg))
                << "the card's shadow falls down";
            // The lit button is the primary accent right to its edges.
            EXPECT_LT(colour_distance(sheet.at(30 + 420 + 60, 215), t.primary), 0.12) << "on, centre";
            EXPECT_LT(colour_distance(sheet.at(30 + 420 + 3, 215), t.primary), 0.15) << "on, left edge";
            EXPECT_GT(colour_distance(sheet.at(30 + 420 - 3, 215), t.primary), 0.15) << "on, outside";
            // Accent displays and bars in their accents.
            const Color* accents[3] = {&t.primary, &t.secondary, &t.tertiary};
            for (int i = 0; i < 3; ++i) {
                EXPECT_LT(colour_distance(sheet.at(230 + 200 * i + 80, 433), *accents[i]), 0.12)
                    << "fill " << i;
                EXPECT_GT(colour_distance(sheet.at(230 + 200 * i + 80, 439), bg), 0.03)
                    << "fill " << i << " glows";
                EXPECT_LT(colour_distance(sheet.at(230 + 200 * i + 80, 469), bg), 0.01)
                    << "off " << i << " does not";
            }
            // The knob's lit arc at its top, radius 25, first accent.
            const double cx25 = 30 + 6 * (2 * 14 + 22) + 25;
            EXPECT_LT(colour_distance(sheet.at(cx25, 320 + 1.9), t.primary), 0.15) << "the arc's top";
            // Thumbs: white on a light theme, near the text on a dark one.
            const Color thumb = sheet.at(860, 520);
            EXPECT_LT(colour_distance(thumb, t.light ? Color{1, 1, 1, 1} : mix(t.text, t.primary, 0.08)),
                      0.08);
            // A band dot's centre is its band colour, lit towards the top left.
            EXPECT_LT(colour_distance(sheet.at(40 + 40 * 3 + 2, 520 + 2), t.band(3)), 0.2);
            // The close icon in the normal state is drawn in the text colour.
            EXPECT_LT(colour_distance(sheet.at(30 + 34 * 5 + 14, 614), t.text), 0.2);
        }
    }
}

} // namespace
} // namespace velmorant::ui
