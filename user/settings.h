// "settings.json": the theme, the editor scale and window size, shared by every instance of every
// project. Written in one fixed form and read back by a key scanner (not a JSON parser), so any
// text a user may have edited still yields whatever members are usable.
#pragma once

#include "render/color.h"
#include "render/theme_spec.h"
#include "widgets/geometry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmorant::ui {

// Begins with the fields of a ThemeSpec, in its order. The verbose-logging flag is not here: it
// lives only in the file, and every save keeps what the file says.
struct Settings {
    Color background = ThemeSpec{}.background;
    Color primary = ThemeSpec{}.primary;
    Color secondary = ThemeSpec{}.secondary;
    Color tertiary = ThemeSpec{}.tertiary;
    bool auto_tertiary = ThemeSpec{}.auto_tertiary;
    std::int32_t scale = 100;          // per cent: 100, 125 or 150
    std::int32_t width = Size{}.width; // logical pixels
    std::int32_t height = Size{}.height;
};

// The stored form, byte for byte; the skin cache hashes it, so it must not vary.
std::string settings_to_json(const Settings& settings, bool verbose);

// The value of the first occurrence of "name": quoted (no escapes) or bare up to a line break,
// space, comma or closing brace. `out` is changed only on success.
bool json_field_text(std::string_view text, std::string_view name, std::string* out);

// False (and `settings` untouched) unless the text is braced at both ends; otherwise takes every
// usable member over the defaults, clamping the window size.
bool settings_from_json(std::string_view text, Settings* settings);

bool settings_verbose_logging(std::string_view text);

// Inserts "verbose_logging": false as the first member when the text is accepted and lacks it.
bool settings_add_verbose_logging(std::string* text);

// The file's text (at most 64 KiB), or empty when there is no file or it cannot be read.
std::string read_settings_text();
bool verbose_logging_enabled();

Settings load_settings();
// Replaces the file, keeping its verbose flag; false when there is no configuration root or the
// write failed.
bool save_settings(const Settings& settings);
// Creates the default file when nothing is there, or adds the verbose member to an older file;
// never replaces a file it cannot read.
void ensure_settings_file();
// The file's modification time in file-clock nanoseconds, 0 without a file; only for comparing.
std::int64_t settings_stamp();

} // namespace velmorant::ui
