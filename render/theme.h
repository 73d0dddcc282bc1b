// The palette the editor paints with, derived from the user's four colours: surfaces, three grades
// of text, hairlines, shadows and contrast-safe accents, plus the EQ band and envelope colours.
// Also the built-in themes and the UI scale choices. Pure; safe from any thread.
#pragma once

#include "render/color.h"
#include "render/theme_spec.h"

namespace velmorant::ui {

// Every text and accent colour meets a fixed contrast against `panel`; widgets paint with these
// members, never with the raw `spec` colours.
struct Theme {
    ThemeSpec spec;
    bool light = false;
    Color background;
    Color panel;      // raised surface, the reference of every text and accent contrast
    Color well;       // recessed surface; bands and envelopes are checked against it
    Color text;       // contrast >= 7
    Color text_dim;   // >= 4.5
    Color text_faint; // >= 2.4
    Color line;       // hairlines: text made translucent
    Color shine;      // highlights, opaque white
    Color shadow;     // translucent black
    Color primary;    // accents, >= 3
    Color secondary;
    Color tertiary;
    Color on_primary; // text and icons on a primary fill

    // EQ band colour: the accents in turn, lightened or darkened every three bands, repeating every
    // 18. A negative index counts as band 0.
    Color band(int index) const;
    // Envelope colour slot: 0..2 the accents, 3 a blend of primary and text. Any int is taken
    // modulo 4 (non-negative remainder).
    Color env_slot(int slot) const;
    Color env(int envelope) const;
};

Theme derive_theme(const ThemeSpec& spec);

// Envelopes 0, 1, 2 (and negative ones like 0) use slots 1, 2, 0; from 3 on the slots cycle 0..3.
int env_slot_of(int envelope);

struct BuiltinTheme {
    const char* name;
    ThemeSpec spec;
};

inline constexpr int kBuiltinThemeCount = 4;

// A fixed table of kBuiltinThemeCount entries; callers clamp their index.
const BuiltinTheme* builtin_themes();

// The UI scale choices in per cent.
inline constexpr int kScales[3] = {100, 125, 150};

} // namespace velmorant::ui
