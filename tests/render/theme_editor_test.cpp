/*
 * Runs sequences of edits on a theme editor and checks the settings, the selected slot and the
 * colour picker afterwards. Each table entry may change the default settings, which are then
 * loaded; its operations follow, then its check. The picker holds more than the settings do: it
 * keeps hue and saturation where the stored colour is grey or black and has none. After every
 * entry a common loop checks that the stored colours are whole 8-bit values. A second test covers
 * loading on its own.
 */
#include "render/theme.h"
#include "render/theme_editor.h"

#include "tests/render/color_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace velmorant::ui {
namespace {

using test::hex;
using test::same_bits;

// The fields are filled by position, so their order must follow ThemeSpec. Scale and window size
// are not part of a theme and stay out.
ThemeSpec spec_of(const Settings& s) {
    return {s.background, s.primary, s.secondary, s.tertiary, s.auto_tertiary};
}

// Rounds a colour to what six hex digits can hold by writing and reading it back. Expected values
// computed with from_hsv need this before same_bits, because the editor stores rounded colours.
Color quantised(const Color& c) {
    Color out;
    parse_hex(to_hex(c), &out);
    return out;
}

struct Case {
    const char* name;
    // May be null for plain default settings. The other two functions are called without a test,
    // so an entry with nothing to check still needs an empty lambda.
    std::function<void(Settings&)> start;  // changes to the default settings before `load`
    std::function<void(ThemeEditor&)> ops; // the operations, in order
    std::function<void(const ThemeEditor&)> check;
};

TEST(ThemeEditor, OperationSequences) {
    const Hsv pink = to_hsv(ThemeSpec{}.primary);
    const Case cases[] = {
        {"selecting the automatic tertiary shows it; a hue edit ends it",
         [](Settings& s) { s.auto_tertiary = true; },
         [](ThemeEditor& e) {
             e.select_slot(3);
             // With the automatic tertiary on, the colour shown is derived from the others and not
             // the stored one, so the expected value must come from derive_theme.
             const Hsv shown = to_hsv(derive_theme(spec_of(e.settings)).tertiary);
             EXPECT_NEAR(e.picker.h, shown.h, 1e-12);
             EXPECT_NEAR(e.picker.s, shown.s, 1e-12);
             EXPECT_NEAR(e.picker.v, shown.v, 1e-12);
             e.set_hue(0.5);
             EXPECT_TRUE(same_bits(e.settings.tertiary, quantised(from_hsv({0.5, shown.s, shown.v}))));
         },
         [](const ThemeEditor& e) {
             EXPECT_FALSE(e.settings.auto_tertiary);
             // Exactly 0.5: the picker keeps the hue that was set and does not read it back from
             // the rounded colour.
             EXPECT_EQ(e.picker.h, 0.5);
             EXPECT_EQ(e.slot, 3);
         }},
        {"a grey keeps the hue", [](Settings& s) { s.background = hex("#808080"); },
         [](ThemeEditor& e) {
             // Selecting the primary first puts its hue into the picker. Grey has no hue of its
             // own, so that one must remain.
             e.select_slot(1);
             e.select_slot(0);
         },
         [pink](const ThemeEditor& e) {
             EXPECT_EQ(e.picker.h, pink.h);
             EXPECT_EQ(e.picker.s, 0.0);
             EXPECT_EQ(e.picker.v, 128 / 255.0);
         }},
        {"black keeps hue and saturation", [](Settings& s) { s.background = hex("#000000"); },
         [](ThemeEditor& e) {
             e.select_slot(1);
             e.select_slot(0);
         },
         [pink](const ThemeEditor& e) {
             EXPECT_EQ(e.picker.h, pink.h);
             EXPECT_EQ(e.picker.s, pink.s);
             EXPECT_EQ(e.picker.v, 0.0);
         }},
        {"value to black and back keeps the colour", nullptr,
         [](ThemeEditor& e) {
             e.select_slot(1);
             const Hsv before = e.picker;
             // The stored primary is now black, and hue and saturation survive only in the picker.
             // If the sync below took them from black, the last step could not bring the colour
             // back.
             e.set_sv(before.s, 0.0);
             EXPECT_EQ(to_hex(e.settings.primary), "#000000");
             e.sync_picker(); // as a reload of the settings would
             e.set_sv(before.s, before.v);
         },
         [](const ThemeEditor& e) { EXPECT_EQ(to_hex(e.settings.primary), to_hex(ThemeSpec{}.primary)); }},
        {"select_slot clamps high", nullptr, [](ThemeEditor& e) { e.select_slot(7); },
         [](const ThemeEditor& e) {
             EXPECT_EQ(e.slot, 3);
             EXPECT_NEAR(e.picker.v, to_hsv(ThemeSpec{}.tertiary).v, 1e-12);
         }},
        {"select_slot clamps low", nullptr,
         [](ThemeEditor& e) {
             // Starts from another slot, so that ending at 0 shows the clamp and not a call that
             // was ignored.
             e.select_slot(2);
             e.select_slot(-1);
         },
         [](const ThemeEditor& e) { EXPECT_EQ(e.slot, 0); }},
        {"set_hue clamps high", nullptr,
         [](ThemeEditor& e) {
             e.select_slot(1);
             e.set_hue(1.0);
         },
         [pink](const ThemeEditor& e) {
             // Hue 1.0 is a full turn and the same red as 0, so the range ends just below it.
             EXPECT_EQ(e.picker.h, 0.9999);
             EXPECT_TRUE(same_bits(e.settings.primary, quantised(from_hsv({0.9999, pink.s, pink.v}))));
         }},
        {"set_hue clamps low", nullptr,
         [](ThemeEditor& e) {
             e.select_slot(2);
             e.set_hue(-3);
         },
         [](const ThemeEditor& e) {
             EXPECT_EQ(e.picker.h, 0.0);
             EXPECT_GT(e.settings.secondary.r, e.settings.secondary.g); // hue 0 is red
             EXPECT_EQ(e.settings.secondary.g, e.settings.secondary.b);
             EXPECT_FALSE(e.settings.auto_tertiary);
         }},
        {"set_hue takes NaN as 0", nullptr,
         [](ThemeEditor& e) {
             e.select_slot(1);
             // Comparisons with NaN are false, so a plain clamp can let it through into the
             // colour.
             e.set_hue(std::nan(""));
         },
         [pink](const ThemeEditor& e) {
             EXPECT_EQ(e.picker.h, 0.0);
             EXPECT_TRUE(same_bits(e.settings.primary, quantised(from_hsv({0.0, pink.s, pink.v}))));
         }},
        {"set_sv takes NaN as 0", nullptr,
         [](ThemeEditor& e) {
             e.select_slot(1);
             e.set_sv(std::nan(""), std::nan(""));
         },
         [](const ThemeEditor& e) {
             EXPECT_EQ(e.picker.s, 0.0);
             EXPECT_EQ(e.picker.v, 0.0);
             EXPECT_EQ(to_hex(e.settings.primary), "#000000");
         }},
        {"set_sv clamps both", nullptr,
         [](ThemeEditor& e) {
             e.select_slot(1);
             e.set_sv(2.0, -1.0);
         },
         [](const ThemeEditor& e) {
             EXPECT_EQ(e.picker.s, 1.0);
             EXPECT_EQ(e.picker.v, 0.0);
             EXPECT_EQ(to_hex(e.settings.primary), "#000000");
         }},
        {"set_scale clamps", nullptr,
         [](ThemeEditor& e) {
             // The argument is a position in 100, 125, 150, not a percentage; 5 ends at the last
             // one.
             e.set_scale(1);
             EXPECT_EQ(e.settings.scale, 125);
             e.set_scale(-1);
             EXPECT_EQ(e.settings.scale, 100);
             e.set_scale(5);
         },
         [](const ThemeEditor& e) { EXPECT_EQ(e.settings.scale, 150); }},
        {"apply_builtin clamps and keeps scale and size",
         [](Settings& s) {
             s.scale = 125;
             s.width = 1500;
             s.height = 900;
             s.auto_tertiary = true;
         },
         [](ThemeEditor& e) {
             e.select_slot(1);
             e.apply_builtin(9);
         },
         [](const ThemeEditor& e) {
             const ThemeSpec& mono = builtin_themes()[3].spec;
             EXPECT_TRUE(same_bits(e.settings.background, mono.background));
             EXPECT_TRUE(same_bits(e.settings.primary, mono.primary));
             EXPECT_TRUE(same_bits(e.settings.secondary, mono.secondary));
             EXPECT_TRUE(same_bits(e.settings.tertiary, mono.tertiary));
             EXPECT_FALSE(e.settings.auto_tertiary);
             EXPECT_EQ(e.settings.scale, 125);
             EXPECT_EQ(e.settings.width, 1500);
             EXPECT_EQ(e.settings.height, 900);
             // The primary stays selected, and the picker moves to the new theme's primary.
             EXPECT_NEAR(e.picker.v, to_hsv(mono.primary).v, 1e-12);
         }},
        {"apply_builtin below range and reset give the first theme",
         [](Settings& s) { s.primary = hex("#123456"); },
         [](ThemeEditor& e) {
             e.apply_builtin(-2);
             EXPECT_TRUE(same_bits(e.settings.primary, ThemeSpec{}.primary));
             // Another theme is applied first, so that the reset has something to undo.
             e.apply_builtin(2);
             e.reset_theme();
         },
         [](const ThemeEditor& e) {
             EXPECT_TRUE(same_bits(e.settings.background, ThemeSpec{}.background));
             EXPECT_TRUE(same_bits(e.settings.tertiary, ThemeSpec{}.tertiary));
         }},
        {"switching the automatic tertiary off keeps the colour shown",
         [](Settings& s) { s.auto_tertiary = true; },
         [](ThemeEditor& e) {
             e.select_slot(3);
             // The derived colour, which the toggle must write over the stored tertiary. Otherwise
             // the display would jump back to the old one. It is compared as hex because the
             // derived colour need not be rounded.
             const Color shown = e.slot_color(3);
             e.toggle_auto_tertiary();
             EXPECT_EQ(to_hex(e.settings.tertiary), to_hex(shown));
         },
         [](const ThemeEditor& e) {
             EXPECT_FALSE(e.settings.auto_tertiary);
             EXPECT_NE(to_hex(e.settings.tertiary), to_hex(ThemeSpec{}.tertiary));
             EXPECT_NEAR(e.picker.v, to_hsv(e.settings.tertiary).v, 1e-12);
         }},
        {"switching it on keeps the stored tertiary", nullptr,
         [](ThemeEditor& e) {
             e.select_slot(3);
             e.toggle_auto_tertiary();
         },
         [](const ThemeEditor& e) {
             EXPECT_TRUE(e.settings.auto_tertiary);
             EXPECT_TRUE(same_bits(e.settings.tertiary, ThemeSpec{}.tertiary));
             EXPECT_NEAR(e.picker.v, to_hsv(derive_theme(spec_of(e.settings)).tertiary).v, 1e-12);
         }},
        {"stored maps every slot", nullptr,
         [](ThemeEditor& e) {
             EXPECT_EQ(&e.stored(0), &e.settings.background);
             EXPECT_EQ(&e.stored(1), &e.settings.primary);
             EXPECT_EQ(&e.stored(2), &e.settings.secondary);
             EXPECT_EQ(&e.stored(3), &e.settings.tertiary);
             // Out of range on either side gives the tertiary, unlike select_slot, which clamps -1
             // to slot 0.
             EXPECT_EQ(&e.stored(-1), &e.settings.tertiary);
             EXPECT_EQ(&e.stored(9), &e.settings.tertiary);
         },
         [](const ThemeEditor&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings start;
        if (c.start) c.start(start);
        ThemeEditor editor;
        editor.load(start);
        c.ops(editor);
        c.check(editor);
        // Whatever the operations did, each stored colour must survive the trip through hex
        // unchanged, bit for bit.
        for (int slot = 0; slot < 4; ++slot) {
            const Color& stored = editor.stored(slot);
            EXPECT_TRUE(same_bits(quantised(stored), stored)) << "slot " << slot << " " << to_hex(stored);
        }
    }
}

TEST(ThemeEditor, LoadCopiesEverythingAndSyncsThePicker) {
    Settings s;
    s.background = hex("#203040");
    s.auto_tertiary = true;
    s.scale = 150;
    s.width = 1999;
    s.height = 1001;
    ThemeEditor e;
    e.load(s);
    EXPECT_TRUE(same_bits(e.settings.background, s.background));
    EXPECT_TRUE(e.settings.auto_tertiary);
    EXPECT_EQ(e.settings.scale, 150);
    EXPECT_EQ(e.settings.width, 1999);
    EXPECT_EQ(e.settings.height, 1001);
    // After loading, the picker shows the background. This one has a hue and saturation of its
    // own, so nothing is kept from before and the values match exactly.
    const Hsv hsv = to_hsv(s.background);
    EXPECT_EQ(e.picker.h, hsv.h);
    EXPECT_EQ(e.picker.s, hsv.s);
    EXPECT_EQ(e.picker.v, hsv.v);
}

} // namespace
} // namespace velmorant::ui
