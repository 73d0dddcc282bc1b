// Fitting with "..." (whole code points only, down to "..." alone), wrapping by the code-point
// budget (spaces, long words, line feeds, a leading space), the compact counts and the note names.
#include "browser/ui/browser_text.h"

#include "tests/browser/ui/ui_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace velmorant;
using velmorant::test::PaintFixture;

using BrowserText = PaintFixture;

TEST_F(BrowserText, FitTextCutsWholeCodePoints) {
    // The base renderer measures 0.57 × size per code point, 0.64 bold: at size 10, 5.7 and 6.4.
    struct Case {
        const char* text;
        bool bold;
        double width;
        const char* fitted;
    };
    const Case cases[] = {
        {"hello", false, 28.5, "hello"}, // exactly fits
        {"hello", false, 28.0, "h..."},  // "he..." is 28.5
        {"abcd", false, 23.0, "abcd"},   // 22.8
        {"abcd", true, 23.0, "..."},     // bold is 25.6; even "a..." is too wide
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false, 25.0, "\xC3\xA9..."}, // five é: keeps one whole
        {"\xE2\x82\xAC\xE2\x82\xAC", false, 11.4, "\xE2\x82\xAC\xE2\x82\xAC"},    // two 3-byte euros fit
        {"abc", false, 10.0, "..."}, // narrower than "..." itself
        {"", false, 0.0, ""},
    };
    const ui::Painter painter(r, skin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::fit_text(painter, c.text, c.bold, c.width, 10.0), c.fitted);
    }
}

TEST(BrowserWrap, BreaksByTheCodePointBudget) {
    // At size 10 a code point counts 5.7 px: 57.5 px give a budget of 10, 10 px the floor of 8.
    struct Case {
        const char* name;
        std::string text;
        double width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"two words", "hello world", 57.5, {"hello", "world"}},
        {"a long word",
         std::string(20, 'x'),
         10.0,
         {std::string(8, 'x'), std::string(8, 'x'), std::string(4, 'x')}},
        {"line feeds", "a\n\nb", 57.5, {"a", "", "b"}},
        {"a trailing line feed", "ab\n", 57.5, {"ab"}},
        {"empty", "", 57.5, {}},
        {"a leading space only", " abcdefghij", 10.0, {" abcdefg", "hij"}},
        {"the last space wins", "ab cd efghij", 10.0, {"ab cd", "efghij"}},
        {"code points, not bytes",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         10.0,
         {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"a space that overflows", "abcdefgh ij", 10.0, {"abcdefgh", "ij"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::wrap_text(c.text, c.width, 10.0), c.lines);
    }
    EXPECT_EQ(ui::wrap_text("abcdefghij", 1.0e300, 0.0).size(), 2u) << "a zero size falls back to 8";
}

TEST(BrowserFormat, CompactCounts) {
    struct Case {
        int n;
        const char* text;
    };
    for (const Case c :
         {Case{0, "0"}, Case{999, "999"}, Case{1000, "1.0k"}, Case{1234, "1.2k"}, Case{1999, "1.9k"},
          Case{9999, "9.9k"}, Case{10000, "10k"}, Case{10999, "10k"}, Case{1000000000, "1000000k"}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ui::compact_count(c.n), c.text);
    }
}

TEST(BrowserFormat, NoteLabels) {
    struct Case {
        int note;
        const char* text;
    };
    for (const Case c :
         {Case{0, "C-1"}, Case{60, "C4"}, Case{61, "C#4"}, Case{127, "G9"}, Case{-1, ""}, Case{128, ""}}) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(ui::browser_note_label(c.note), c.text);
    }
}

} // namespace
