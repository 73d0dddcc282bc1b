/*
 * Pins down the settings file's exact text, the lenient scanner that reads it back, and the
 * functions that create, upgrade and save it on disk. The text tests come first and need no files;
 * the SettingsFile fixture then repeats the ideas inside a temporary home. Reading starts from the
 * defaults and takes over only usable members, so damaged values do no harm. The verbose flag
 * lives in the file but not in Settings, which is why writers are handed it separately and saving
 * has to fetch it from the existing file.
 */
#include "user/settings.h"

#include "tests/support/temp_home.h"
#include "user/user_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

// Member order, two-space indentation and the final newline are all part of the expected form.
// Other tests edit this text by position or by searching for a line, so a change of layout affects
// them too.
const char kDefaultText[] = "{\n"
                            "  \"version\": 1,\n"
                            "  \"verbose_logging\": false,\n"
                            "  \"background\": \"#0E0F16\",\n"
                            "  \"primary\": \"#FF5C8A\",\n"
                            "  \"secondary\": \"#4CD9F2\",\n"
                            "  \"tertiary\": \"#9A80F2\",\n"
                            "  \"auto_tertiary\": false,\n"
                            "  \"scale\": 100,\n"
                            "  \"width\": 1200,\n"
                            "  \"height\": 800\n"
                            "}\n";

// Compares the written forms, so colours that round to the same byte count as equal. Alpha is not
// written and goes unnoticed here. The flag is the same on both sides because it is not part of
// Settings.
bool same(const Settings& x, const Settings& y) {
    return settings_to_json(x, false) == settings_to_json(y, false);
}

TEST(SettingsJson, DefaultsHaveTheGoldenText) {
    EXPECT_EQ(settings_to_json(Settings{}, false), kDefaultText);
}

TEST(SettingsJson, WritesEveryMemberInItsFixedForm) {
    Settings s;
    // Channels are clamped and then rounded: 1.2 gives FF, -0.1 gives 00, and 0.5 * 255 = 127.5
    // gives 128, or 80 in hex. The alpha of 0.3 leaves no trace in the text.
    s.background = {1.2, -0.1, 0.5, 0.3};
    s.primary = {0, 0, 0, 1};
    s.secondary = {1, 1, 1, 0};
    // 0.5 / 255 scales back to 0.5 and rounds up to 01, while 0.2 and 0.4 give 51 and 102, or 33
    // and 66 in hex.
    s.tertiary = {0.5 / 255, 0.2, 0.4, 1};
    s.auto_tertiary = true;
    s.scale = 150;
    // Sizes are written as they stand, even negative or huge. Limits are applied on reading, not
    // here.
    s.width = -5;
    s.height = 2000000000;
    EXPECT_EQ(settings_to_json(s, true), "{\n"
                                         "  \"version\": 1,\n"
                                         "  \"verbose_logging\": true,\n"
                                         "  \"background\": \"#FF0080\",\n"
                                         "  \"primary\": \"#000000\",\n"
                                         "  \"secondary\": \"#FFFFFF\",\n"
                                         "  \"tertiary\": \"#013366\",\n"
                                         "  \"auto_tertiary\": true,\n"
                                         "  \"scale\": 150,\n"
                                         "  \"width\": -5,\n"
                                         "  \"height\": 2000000000\n"
                                         "}\n");
}

TEST(SettingsJson, ReadsBackWhatItWrites) {
    Settings s;
    // Multiples of 1/255 survive the trip through two hex digits, and the scale and sizes below
    // are values the reader accepts unchanged. Other values could come back rounded or limited.
    s.background = {0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1};
    s.auto_tertiary = true;
    s.scale = 125;
    s.width = 1999;
    s.height = 801;
    Settings read;
    ASSERT_TRUE(settings_from_json(settings_to_json(s, true), &read));
    EXPECT_TRUE(same(read, s));
}

TEST(JsonFieldText, ScansForTheFirstKey) {
    // A row without a value expects a false return. The scanner looks for the quoted name wherever
    // it first occurs, then wants a colon, then takes either the text up to the next quote or a
    // bare run that ends at a space, comma, closing brace or the end. In the "note" row the first
    // "a" is itself a value, followed by a comma and not a colon, so the search fails there.
    const struct {
        const char* text;
        const char* name;
        std::optional<std::string> value;
    } cases[] = {
        {"{\"a\": \"x y\"}", "a", "x y"},
        {"{\"a\":12}", "a", "12"},
        {"{\"a\" :\r\n\t 12 ,", "a", "12"},
        {"{\"a\": 12", "a", "12"},                  // to the end of the text
        {"{\"a\": \"\"}", "a", ""},                 // an empty quoted value is a value
        {"{\"a\": ,\"a\": 3}", "a", std::nullopt},  // empty bare value; later keys are not tried
        {"{\"a\" 3, \"a\": 4}", "a", std::nullopt}, // no colon after the first occurrence
        {"{\"a\": }", "a", std::nullopt},
        {"{\"a\": \"open", "a", std::nullopt},
        {"{\"a\": \"", "a", std::nullopt},
        {"{\"a\": ", "a", std::nullopt},
        {"{\"a\": \"c:\\\\x\\\"}", "a", "c:\\\\x\\"},       // no escapes: a backslash is ordinary
        {"{\"a\": tr\tue,", "a", "tr\tue"},                 // a tab does not end a bare value
        {"{\"n\": {\"a\": 5}}", "a", "5"},                  // nesting is ignored
        {"{\"note\": \"a\", \"a\": 1}", "a", std::nullopt}, // a string value equal to the key comes first
        {"{\"ab\": 1}", "a", std::nullopt},
        {"", "a", std::nullopt},
    };
    for (const auto& c : cases) {
        // Tells a failure, which must leave the output alone, from a quoted empty value, which
        // succeeds and clears it.
        std::string out = "untouched";
        const bool found = json_field_text(c.text, c.name, &out);
        EXPECT_EQ(found, c.value.has_value()) << c.text;
        EXPECT_EQ(out, c.value.value_or("untouched")) << c.text;
    }
}

TEST(SettingsFromJson, RejectsTextsThatAreNotBraced) {
    // The last text holds a usable scale, but without its closing brace nothing is taken from it
    // and the caller's 150 stays.
    for (const char* text : {"", " \t\r\n", "[]", "{", "}", "x{}", "{} x", "{\"scale\": 125"}) {
        Settings s;
        s.scale = 150;
        EXPECT_FALSE(settings_from_json(text, &s)) << '"' << text << '"';
        EXPECT_EQ(s.scale, 150) << '"' << text << '"';
    }
    Settings s;
    s.scale = 150;
    // Space around the braces is allowed. A successful read replaces the whole record: the 150 set
    // above returns to the default although the text names no member.
    EXPECT_TRUE(settings_from_json(" \n{}\r\n", &s));
    EXPECT_TRUE(same(s, Settings{}));
}

// Each row puts one member before those of the default text (the scanner finds it first) and says how
// the record read back differs from the defaults.
TEST(SettingsFromJson, TakesUsableMembersOnly) {
    // An unusable value keeps the default: scale 110 stays 100, and widths of 0 or -5 stay 1200.
    // Positive sizes out of range are limited instead, so width 900 becomes 1100, width 5000
    // becomes 2000 and height 1400 becomes 1300. Numbers are read from the front, which is why
    // "1500px" counts as 1500. For the narrowed row, 4294967446 - 4294967296 = 150.
    const struct {
        const char* member;
        void (*expect)(Settings*);
    } cases[] = {
        {"\"scale\": 110", [](Settings*) {}},
        {"\"scale\": 125", [](Settings* s) { s->scale = 125; }},
        {"\"scale\": \"125\"", [](Settings* s) { s->scale = 125; }},
        {"\"scale\": 150", [](Settings* s) { s->scale = 150; }},
        {"\"scale\": +150", [](Settings* s) { s->scale = 150; }},
        {"\"scale\": 4294967446", [](Settings* s) { s->scale = 150; }}, // narrowed to 32 bits
        {"\"scale\": abc", [](Settings*) {}},
        {"\"width\": 0", [](Settings*) {}},
        {"\"width\": -5", [](Settings*) {}},
        {"\"width\": 900", [](Settings* s) { s->width = 1100; }},
        {"\"width\": 1500px", [](Settings* s) { s->width = 1500; }},
        {"\"width\": 5000", [](Settings* s) { s->width = 2000; }},
        {"\"height\": 1400", [](Settings* s) { s->height = 1300; }},
        {"\"height\": \" 1000\"", [](Settings* s) { s->height = 1000; }},
        {"\"background\": \"0e0f16\"", [](Settings*) {}},
        {"\"background\": \"#123abc\"",
         [](Settings* s) {
             s->background = {0x12 / 255.0, 0x3a / 255.0, 0xbc / 255.0, 1};
         }},
        {"\"background\": #A0B0C0",
         [](Settings* s) {
             s->background = {0xa0 / 255.0, 0xb0 / 255.0, 0xc0 / 255.0, 1};
         }},
        {"\"background\": \"#0E0F1\"", [](Settings*) {}},
        {"\"tertiary\": \"#FFFFFF\"",
         [](Settings* s) {
             s->tertiary = {1, 1, 1, 1};
         }},
        {"\"auto_tertiary\": \"true\"", [](Settings* s) { s->auto_tertiary = true; }},
        {"\"auto_tertiary\": true", [](Settings* s) { s->auto_tertiary = true; }},
        {"\"auto_tertiary\": TRUE", [](Settings*) {}},
        {"\"auto_tertiary\": 1", [](Settings*) {}},
    };
    for (const auto& c : cases) {
        Settings wanted;
        c.expect(&wanted);
        std::string text = kDefaultText;
        // Position 2 is just past the opening brace and its newline, so the row's member stands
        // ahead of the default one with the same name.
        text.insert(2, std::string(c.member) + ",\n  ");
        Settings read;
        ASSERT_TRUE(settings_from_json(text, &read)) << c.member;
        // Comparing the texts directly makes a mismatch print both records.
        EXPECT_EQ(settings_to_json(read, false), settings_to_json(wanted, false)) << c.member;
    }
}

TEST(SettingsFromJson, MissingMembersKeepDefaults) {
    Settings read;
    ASSERT_TRUE(settings_from_json("{\"primary\": \"#010203\", \"width\": 1800}", &read));
    Settings wanted;
    wanted.primary = {1 / 255.0, 2 / 255.0, 3 / 255.0, 1};
    wanted.width = 1800;
    EXPECT_TRUE(same(read, wanted));
    // Checked by itself because same() cannot see alpha; a colour read from six digits is opaque.
    EXPECT_EQ(read.primary.a, 1.0);
}

// The value must be exactly the word after scanning. Quotes are stripped by the scanner, so "true"
// in quotes counts, whereas a tab does not end a bare value and "true" followed by a tab is a
// different word.
TEST(SettingsVerboseLogging, OnlyTheWordTrueTurnsItOn) {
    const struct {
        const char* text;
        bool on;
    } cases[] = {
        {"{\"verbose_logging\": true}", true},
        {"{\"verbose_logging\":true,\"x\":1}", true},
        {"{\"verbose_logging\": \"true\"}", true},
        {"\"verbose_logging\": true", true}, // needs no object
        {"{\"verbose_logging\": true\t,}", false},
        {"{\"verbose_logging\": True}", false},
        {"{\"verbose_logging\": 1}", false},
        {"{\"verbose_logging\": yes}", false},
        {"{\"verbose_logging\": false}", false},
        {"{}", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(settings_verbose_logging(c.text), c.on) << c.text;
}

TEST(SettingsAddVerboseLogging, InsertsTheMemberFirst) {
    // A row without an after text expects false and an unchanged string. The member goes right
    // behind the opening brace, followed by a comma if the object has content and by a newline if
    // it holds only space. A key whose value cannot be scanned counts as absent, so a second one
    // is put before it; "nonsense" is a value and blocks the insertion.
    const struct {
        std::string before;
        std::optional<std::string> after;
    } cases[] = {
        {"{\n  \"scale\": 125\n}\n", "{\n  \"verbose_logging\": false,\n  \"scale\": 125\n}\n"},
        {"{}", "{\n  \"verbose_logging\": false\n}"},
        {" { \n } ", " {\n  \"verbose_logging\": false\n \n } "},
        {"{\"verbose_logging\": ,\"a\": 1}",
         "{\n  \"verbose_logging\": false,\"verbose_logging\": ,\"a\": 1}"},
        {"{\"verbose_logging\" 1}", "{\n  \"verbose_logging\": false,\"verbose_logging\" 1}"},
        {"{\"verbose_logging\": true}", std::nullopt},
        {"{\"verbose_logging\": nonsense}", std::nullopt},
        {"[]", std::nullopt},
        {"{", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        EXPECT_EQ(settings_add_verbose_logging(&text), c.after.has_value()) << c.before;
        EXPECT_EQ(text, c.after.value_or(c.before)) << c.before;
        // Repeating the call must change nothing: either the member is now found first, or the
        // text was never a braced object.
        EXPECT_FALSE(settings_add_verbose_logging(&text)) << "second call on " << c.before;
    }
}

TEST(SettingsAddVerboseLogging, UpgradesAnOlderWrittenFile) {
    std::string golden = kDefaultText;
    std::string older = golden;
    // Cuts the whole line, newline included, to get the form without the flag. The length is taken
    // from the literal, so it has to match that line of kDefaultText exactly.
    older.erase(older.find("  \"verbose_logging\""), std::string("  \"verbose_logging\": false,\n").size());
    // The older form had "version" first; the new member goes before it and nothing else changes.
    ASSERT_TRUE(settings_add_verbose_logging(&older));
    EXPECT_EQ(older, "{\n  \"verbose_logging\": false,\n  \"version\": 1,\n" +
                         golden.substr(golden.find("  \"background\"")));
}

// A new fixture object is built for each test, so every test starts with a home of its own and no
// settings file.
class SettingsFile : public ::testing::Test {
protected:
    // Built from the home's own folder and not from config_dir(), so the tests also confirm where
    // the module places its file.
    fs::path path() const { return home_.config() / "velmorant" / "settings.json"; }
    // Creates the folder first, as the stream would not, and truncates whatever an earlier call
    // wrote.
    void put(const std::string& text) const {
        fs::create_directories(path().parent_path());
        std::ofstream(path(), std::ios::binary) << text;
    }
    // Goes through the module's reader, which also answers with an empty string when there is no
    // file or the file is too large. Tests that must tell these apart look at the file directly.
    std::string text() const { return read_settings_text(); }

    test::TempHome home_;
};

TEST_F(SettingsFile, EnsureCreatesTheDefaults) {
    // Zero stands for "no file", so the stamp has to become non-zero once the defaults are
    // written.
    EXPECT_EQ(settings_stamp(), 0);
    ensure_settings_file();
    EXPECT_EQ(text(), kDefaultText);
    EXPECT_TRUE(same(load_settings(), Settings{}));
    EXPECT_FALSE(verbose_logging_enabled());
    EXPECT_NE(settings_stamp(), 0);
}

TEST_F(SettingsFile, EnsureUpgradesButNeverReplacesAFile) {
    // An empty file is still a file: it stays empty and is not filled with defaults, and damaged
    // text is kept byte for byte.
    const struct {
        std::string before, after;
    } cases[] = {
        {"{\"scale\": 125}", "{\n  \"verbose_logging\": false,\"scale\": 125}"},
        {"{\"verbose_logging\": true}", "{\"verbose_logging\": true}"},
        {"{}", "{\n  \"verbose_logging\": false\n}"},
        {"[]", "[]"},
        {"{", "{"},
        {"", ""},
        {"damaged { text", "damaged { text"},
    };
    for (const auto& c : cases) {
        put(c.before);
        ensure_settings_file();
        // Reads the raw bytes instead of calling text(), whose empty answer could also mean that
        // reading failed.
        std::ifstream in(path(), std::ios::binary);
        std::string got(fs::file_size(path()), '\0');
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        EXPECT_EQ(got, c.after) << c.before;
    }
}

TEST_F(SettingsFile, EnsureLeavesAFolderOrAnOversizedFileAlone) {
    // The padding takes the file past the size the reader accepts. The text itself is well formed
    // and sets the flag to true, so a false answer below shows that the content was refused and
    // not partly used.
    std::string big = "{\"verbose_logging\": true, \"pad\": \"" + std::string(70000, 'x') + "\"}";
    put(big);
    ensure_settings_file();
    EXPECT_EQ(fs::file_size(path()), big.size());
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(verbose_logging_enabled());
    EXPECT_TRUE(same(load_settings(), Settings{}));

    // The file has to go before a folder can take its name. Neither ensuring nor saving may then
    // remove or replace that folder.
    fs::remove(path());
    fs::create_directory(path());
    ensure_settings_file();
    EXPECT_TRUE(fs::is_directory(path()));
    EXPECT_FALSE(save_settings(Settings{}));
    EXPECT_TRUE(fs::is_directory(path()));
}

TEST_F(SettingsFile, SaveKeepsTheVerboseFlagOfTheFile) {
    put("{\"verbose_logging\": true}");
    Settings s;
    s.scale = 125;
    // save_settings gets no flag, so the true in the result can only come from the file being
    // replaced.
    ASSERT_TRUE(save_settings(s));
    EXPECT_EQ(text(), settings_to_json(s, true));
    EXPECT_TRUE(verbose_logging_enabled());
    EXPECT_EQ(load_settings().scale, 125);

    // "yes" does not count as true, so saving rewrites the member as a plain false.
    put("{\"verbose_logging\": yes}");
    ASSERT_TRUE(save_settings(s));
    EXPECT_EQ(text(), settings_to_json(s, false));
}

TEST_F(SettingsFile, StampChangesWithEverySave) {
    ASSERT_TRUE(save_settings(Settings{}));
    // Back-date the file so that a save within the same clock tick still shows as a change.
    fs::last_write_time(path(), fs::last_write_time(path()) - std::chrono::hours(1));
    const std::int64_t before = settings_stamp();
    EXPECT_NE(before, 0);
    // Saves the same settings again. The content is identical, so the stamp has to follow the
    // file's time and not its text.
    ASSERT_TRUE(save_settings(Settings{}));
    EXPECT_NE(settings_stamp(), before);
    fs::remove(path());
    EXPECT_EQ(settings_stamp(), 0);
}

TEST_F(SettingsFile, NoConfigRootMeansNoFile) {
    // Both variables are removed, since either one could supply a configuration root. Each call
    // must then give its quiet answer: false, empty text, a stamp of zero or the defaults.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    ensure_settings_file();
    EXPECT_FALSE(save_settings(Settings{}));
    EXPECT_EQ(read_settings_text(), "");
    EXPECT_EQ(settings_stamp(), 0);
    EXPECT_TRUE(same(load_settings(), Settings{}));
    // path() comes from the fixture's home and not from the environment, so it still names the
    // place where a stray file would have appeared.
    EXPECT_FALSE(fs::exists(path()));
}

} // namespace
} // namespace velmorant::ui
