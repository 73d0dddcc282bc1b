/*
 * Tests how a preset's free-form name becomes a file in a folder. The name is first escaped into a
 * stem, which gains the .vlmrt extension to form a path. Around that step sit a check that returns
 * an error message, empty when the name is acceptable, and a search for a path not yet taken,
 * which shortens long stems and adds a number. The tests that depend on existing files build them
 * in a temporary folder of their own.
 */
#include "browser/preset_names.h"

#include "tests/support/temp_home.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

// An escape is a percent sign and two upper-case hex digits. The percent sign is escaped too, so a
// typed "100%" can't be mistaken for the start of one.
TEST(PresetFileStem, EscapesWhatAFileNameMustNotHold) {
    struct Case {
        const char* name;
        const char* stem;
    };
    // Position matters for spaces and full stops: a full stop is escaped at either end, a space
    // only at the end, and just the last of several. Device names match in any case, alone or
    // before an extension, and losing their first letter to an escape is enough. "con." needs only
    // its full stop escaped, because "con%2E" is no longer a device name.
    for (const Case c : {Case{"Kick", "Kick"},
                         Case{"A/B", "A%2FB"},
                         Case{".hidden", "%2Ehidden"},
                         Case{"Bass ", "Bass%20"},
                         Case{"End.", "End%2E"},
                         Case{"100%", "100%25"},
                         Case{"CON", "%43ON"},
                         Case{"aux", "%61ux"},
                         Case{"nul.txt", "%6Eul.txt"},
                         Case{"Com3", "%43om3"},
                         Case{"  ", "Untitled"},
                         Case{"", "Untitled"},
                         Case{"a<b>c", "a%3Cb%3Ec"},
                         Case{"x:y|z", "x%3Ay%7Cz"},
                         Case{"t\tb", "t%09b"},
                         Case{"Caf\xC3\xA9", "Caf\xC3\xA9"},
                         Case{"=~", "=~"},
                         Case{"Trailing  ", "Trailing %20"},
                         Case{"..", "%2E%2E"},
                         Case{"a.", "a%2E"},
                         Case{". .", "%2E %2E"},
                         Case{"lpt9.x", "%6Cpt9.x"},
                         Case{"lpt10", "lpt10"},
                         Case{"com0", "com0"},
                         Case{"PRN", "%50RN"},
                         Case{"con.", "con%2E"},
                         Case{".", "%2E"},
                         Case{" a", " a"},
                         Case{"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
                         Case{"a\\b?*\"", "a%5Cb%3F%2A%22"}}) {
        EXPECT_EQ(preset_file_stem(c.name), c.stem) << c.name;
    }
    EXPECT_EQ(preset_file_stem(nullptr), "Untitled");
}

TEST(PresetNamedPath, NeverLeavesTheFolder) {
    const fs::path folder = "/lib/User Presets";
    // The explicit length 3 keeps the zero byte inside the string; a plain literal would stop at
    // "a".
    for (const std::string& name :
         {std::string("../x"), std::string("/etc/passwd"), std::string(".."), std::string("a\0b", 3),
          std::string(16 * 1024, '/'), std::string(".profile")}) {
        const fs::path path = preset_named_path(folder, name);
        EXPECT_EQ(path.parent_path(), folder) << name;
        EXPECT_NE(path.filename().string().front(), '.') << name;
    }
    EXPECT_EQ(preset_named_path(folder, std::string("a\0b", 3)).filename(), "a.vlmrt")
        << "a name ends at its zero byte";
}

TEST(PresetNameError, ChecksInOrder) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "User Presets";
    // A directory holding the wanted filename must block it just as a file does.
    fs::create_directories(folder / "Folder.vlmrt");
    std::ofstream(folder / "kick.vlmrt") << "x";
    const fs::path kick = folder / "kick.vlmrt";
    // The limit is 240 bytes including the six of ".vlmrt", so 234 letters pass and 235 fail.
    const std::string fits(240 - 6, 'a'), too_long(241 - 6, 'a');
    struct Case {
        fs::path folder;
        std::string name;
        fs::path current;
        std::string message;
    };
    // Length is measured after escaping: 80 slashes become 240 bytes, 246 with the extension.
    // Clashes ignore case, so "Kick" collides with kick.vlmrt even when that is the current file;
    // only the exact same name gets the "different name" message.
    for (const Case& c : std::vector<Case>{
             {{}, "Kick", {}, "The preset folder is unavailable."},
             {folder, "   ", {}, "Enter a preset name."},
             {folder, too_long, {}, "The name is too long for a filename."},
             {folder, std::string(80, '/'), {}, "The name is too long for a filename."},
             {folder, fits, {}, ""},
             {folder, "Kick", {}, "A preset with that filename already exists in this folder."},
             {folder, "Folder", {}, "A preset with that filename already exists in this folder."},
             {folder, "kick", kick, "Choose a different name."},
             {folder, "Kick", kick, "A preset with that filename already exists in this folder."},
             {folder, "Snare", {}, ""},
             {dir.path() / "missing", "Anything", {}, ""},
         }) {
        EXPECT_EQ(preset_name_error(c.folder, c.name, c.current), c.message) << c.name.substr(0, 20);
    }
}

TEST(UnusedPresetFile, NumbersWithASpace) {
    test::TempDir dir;
    EXPECT_EQ(unused_preset_file(dir.path(), "Bass"), dir.path() / "Bass.vlmrt");
    std::ofstream(dir.path() / "Bass.vlmrt") << "x";
    std::ofstream(dir.path() / "Bass 2.vlmrt") << "x";
    // Numbering starts at 2 and takes the first gap.
    EXPECT_EQ(unused_preset_file(dir.path(), "Bass"), dir.path() / "Bass 3.vlmrt");
    EXPECT_EQ(unused_preset_file(dir.path(), ""), dir.path() / "Untitled.vlmrt");
}

TEST(CutPresetStem, CutsBetweenCharactersAndEscapes) {
    const std::string e = "\xC3\xA9"; // é, two bytes
    std::string accents;
    for (int i = 0; i < 4; ++i) accents += e;
    struct Case {
        std::string stem;
        // Counted in bytes, not characters.
        std::size_t max;
        std::string cut;
    };
    // The cut first backs out of a split character or escape, then drops trailing spaces and full
    // stops. "Pad %2F x" at 5 gives "Pad %", then "Pad ", then "Pad". An escaped full stop stays,
    // since it is ordinary text by then.
    for (const Case& c : std::vector<Case>{
             {"Bass", 4, "Bass"},
             {"Bass", 10, "Bass"},
             {"Basses", 4, "Bass"},
             {accents, 8, accents},
             {accents, 7, e + e + e},
             {accents, 6, e + e + e},
             {std::string("a").append(e).append("\xE2\x82\xAC"), 5,
              std::string("a").append(e)}, // no part of the three-byte euro sign
             {"%2F%2F", 5, "%2F"},         // not "%2F%2"
             {"%2F%2F", 4, "%2F"},         // not "%2F%"
             {"%2F%2F", 3, "%2F"},
             {"Pad %2F x", 5, "Pad"}, // no space left at the end
             {"Pad. . x", 7, "Pad"},  // nor full stops
             {"Pad %2Ex", 7, "Pad %2E"},
             {"Pad %2Ex", 6, "Pad"},
             {std::string(5, '\x80'), 2, ""},
             // Damaged UTF-8 is never cut more than three bytes further.
             {std::string("a").append(7, '\x80'), 6, std::string("a").append(2, '\x80')},
         }) {
        EXPECT_EQ(cut_preset_stem(c.stem, c.max), c.cut) << c.stem << " " << c.max;
    }
}

TEST(UnusedPresetFile, EveryNameFitsBesideItsTemporary) {
    test::TempDir dir;
    const std::string long_stem(300, 'a');
    const std::filesystem::path first = unused_preset_file(dir.path(), long_stem);
    EXPECT_EQ(first, dir.path() / (std::string(kMaxFreeStemBytes, 'a') + ".vlmrt"));
    std::ofstream(first) << "x";
    // The " 2" takes its two bytes from the stem, so the numbered name is no longer than the
    // first.
    EXPECT_EQ(unused_preset_file(dir.path(), long_stem),
              dir.path() / (std::string(kMaxFreeStemBytes - 2, 'a') + " 2.vlmrt"));
    EXPECT_EQ(unused_preset_file(dir.path(), std::string(kMaxFreeStemBytes - 1, 'a')),
              dir.path() / (std::string(kMaxFreeStemBytes - 1, 'a') + ".vlmrt"));
}

} // namespace
} // namespace velmorant::ui
