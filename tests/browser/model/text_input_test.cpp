/*
 * Feeds key events to a text field and compares its whole state afterwards: text, caret, anchor,
 * select-all flag and clipboard text. A table row holds a state before, the keys and a state
 * after; input_of builds the field from the first, the keys run in order, and the result must
 * equal the last. Caret and anchor are byte offsets into UTF-8 text, while max counts code points.
 * Rows share nothing, because each one gets a field of its own.
 */
#include "browser/model/text_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

// The code is a Unicode code point, not a byte: ch(0xE9) is one letter, which the field stores as
// two bytes.
KeyEvent ch(int code) {
    return KeyEvent{KeyKind::character, code, false, false, {}};
}
// Control is a flag beside the code, so the case of the letter still matters: 'a' with the flag
// selects all, 'A' with it is not handled.
KeyEvent ctrl(int code) {
    return KeyEvent{KeyKind::character, code, false, true, {}};
}
KeyEvent paste(std::string text) {
    return KeyEvent{KeyKind::paste, 0, false, false, std::move(text)};
}
KeyEvent key(KeyKind kind, bool shift = false) {
    return KeyEvent{kind, 0, shift, false, {}};
}

// The defaults describe an untouched empty field, so {} in a row means no text, both offsets at 0
// and nothing copied. A selection lies between anchor and caret in either order. The select-all
// flag is separate from it and can be set while both offsets are equal.
struct State {
    State(std::string t = {}, std::size_t c = 0, std::size_t a = 0, bool selected = false,
          std::string copied = {})
        : text(std::move(t)), caret(c), anchor(a), all(selected), clip(std::move(copied)) {}
    std::string text;
    std::size_t caret;
    std::size_t anchor;
    bool all;
    std::string clip;
};

TextInput input_of(State const& s, bool masked, std::size_t max) {
    TextInput in;
    in.text = s.text;
    in.caret = s.caret;
    in.anchor = s.anchor;
    in.all_selected = s.all;
    in.clip = s.clip;
    in.masked = masked;
    in.max = max;
    return in;
}

TEST(TextInput, KeysTakeTheFieldFromStateToState) {
    struct Case {
        // The defaults fit a row whose last key is handled in an unmasked field with ample room. A
        // row with a small limit must spell out both flags before it.
        Case(const char* w, State b, std::vector<KeyEvent> k, State a, bool h = true, bool m = false,
             std::size_t limit = 200)
            : what(w), before(std::move(b)), keys(std::move(k)), after(std::move(a)), handled(h), masked(m),
              max(limit) {}
        const char* what;
        State before;
        std::vector<KeyEvent> keys;
        State after;
        bool handled; // of the last key
        bool masked;
        std::size_t max;
    };
    // UTF-8 for U+00E9, the bytes that typing ch(0xE9) has to produce. Being a std::string, it can
    // be joined to literals with +.
    std::string const e_acute = "\xC3\xA9";
    // After Ctrl+A the field acts as if the selection ran from anchor 0 to caret 3 in "abc":
    // Shift+Left then gives caret 2, anchor 0, and Shift+Home gives 0, 0. Pasted bytes are
    // filtered by sequence: "\xC2\x85" is a complete U+0085 and goes as one, but in "\xE9x" the x
    // cannot continue the lead byte, so only that byte goes.
    std::vector<Case> const cases = {
        {"tab and line feed become spaces, CR is dropped",
         {},
         {ch('a'), ch('\t'), ch('b'), ch('\r'), ch('\n'), ch('c')},
         {"a b c", 5, 5}},
        {"a paste is cut at max", {"ab", 2, 2}, {paste("cdef")}, {"abc", 3, 3}, true, false, 3},
        {"typing at max is handled and changes nothing",
         {"abc", 3, 3},
         {ch('d')},
         {"abc", 3, 3},
         true,
         false,
         3},
        {"a two-byte letter counts once", {"ab", 2, 2}, {ch(0xE9)}, {"ab" + e_acute, 4, 4}, true, false, 3},
        {"backspace removes a whole two-byte letter",
         {"a" + e_acute, 3, 3},
         {key(KeyKind::backspace)},
         {"a", 1, 1}},
        {"left steps over a two-byte letter",
         {"a" + e_acute, 3, 3},
         {key(KeyKind::left)},
         {"a" + e_acute, 1, 1}},
        {"right steps over a two-byte letter",
         {e_acute + "b", 0, 0},
         {key(KeyKind::right)},
         {e_acute + "b", 2, 2}},
        {"C1 controls are dropped whole", {}, {paste("\xC2\x85")}, {}},
        {"a cut-short lead byte is dropped alone", {}, {paste("\xE9x")}, {"x", 1, 1}},
        {"stray continuation and 0xF8 bytes are dropped", {}, {paste("\x80y\xF8")}, {"y", 1, 1}},
        {"Ctrl+A on an empty field selects nothing", {}, {ctrl('a')}, {}},
        {"typing after Ctrl+A replaces the text", {"abc", 1, 1}, {ctrl('a'), ch('z')}, {"z", 1, 1}},
        {"Ctrl+C copies the selection", {"abcd", 3, 1}, {ctrl('c')}, {"abcd", 3, 1, false, "bc"}},
        {"Ctrl+X cuts the selection", {"abcd", 1, 3}, {ctrl('x')}, {"ad", 1, 1, false, "bc"}},
        {"masked Ctrl+C copies nothing",
         {"secret", 6, 6, true, "old"},
         {ctrl('c')},
         {"secret", 6, 6, true, ""},
         true,
         true},
        {"masked Ctrl+X changes nothing", {"secret", 6, 0}, {ctrl('x')}, {"secret", 6, 0}, true, true},
        {"Ctrl+Z is not an editing key", {"ab", 2, 2}, {ctrl('z')}, {"ab", 2, 2}, false},
        {"Ctrl with an upper-case A is not select-all", {"ab", 2, 2}, {ctrl('A')}, {"ab", 2, 2}, false},
        {"Shift+Home after Ctrl+A leaves an empty selection at 0",
         {"abc", 3, 3},
         {ctrl('a'), key(KeyKind::home, true)},
         {"abc", 0, 0}},
        {"Shift+End after Ctrl+A selects the whole text explicitly",
         {"abc", 1, 1},
         {ctrl('a'), key(KeyKind::end, true)},
         {"abc", 3, 0}},
        {"left without Shift goes to the selection's start",
         {"abcd", 3, 1},
         {key(KeyKind::left)},
         {"abcd", 1, 1}},
        {"right without Shift goes to the selection's end",
         {"abcd", 1, 3},
         {key(KeyKind::right)},
         {"abcd", 3, 3}},
        {"left with Shift keeps the anchor", {"abcd", 3, 1}, {key(KeyKind::left, true)}, {"abcd", 2, 1}},
        {"Shift+Left after Ctrl+A", {"abc", 3, 3}, {ctrl('a'), key(KeyKind::left, true)}, {"abc", 2, 0}},
        {"Right after Ctrl+A goes to the end",
         {"abc", 0, 0},
         {ctrl('a'), key(KeyKind::right)},
         {"abc", 3, 3}},
        {"backspace at 0 is handled and changes nothing",
         {"ab", 0, 0},
         {key(KeyKind::backspace)},
         {"ab", 0, 0}},
        {"delete at the end is handled and changes nothing",
         {"ab", 2, 2},
         {key(KeyKind::forward_delete)},
         {"ab", 2, 2}},
        {"delete removes the code point at the caret",
         {e_acute + "b", 0, 0},
         {key(KeyKind::forward_delete)},
         {"b", 0, 0}},
        {"delete after Ctrl+A empties the field",
         {"abc", 1, 1},
         {ctrl('a'), key(KeyKind::forward_delete)},
         {}},
        {"code point 0x110000 inserts nothing", {"a", 1, 1}, {ch(0x110000)}, {"a", 1, 1}},
        {"code point 0x10FFFF inserts four bytes", {}, {ch(0x10FFFF)}, {"\xF4\x8F\xBF\xBF", 4, 4}},
        {"enter is not an editing key", {"a", 1, 1}, {key(KeyKind::enter)}, {"a", 1, 1}, false},
        {"tab is not an editing key", {"a", 1, 1}, {key(KeyKind::tab)}, {"a", 1, 1}, false},
    };
    for (Case const& c : cases) {
        TextInput in = input_of(c.before, c.masked, c.max);
        bool handled = false;
        // Overwritten on each pass, so just the last key's answer is checked; earlier keys show up
        // through the state they leave.
        for (KeyEvent const& e : c.keys) handled = in.key(e);
        EXPECT_EQ(handled, c.handled) << c.what;
        EXPECT_EQ(in.text, c.after.text) << c.what;
        EXPECT_EQ(in.caret, c.after.caret) << c.what;
        EXPECT_EQ(in.anchor, c.after.anchor) << c.what;
        EXPECT_EQ(in.all_selected, c.after.all) << c.what;
        // Compared in every row, so a key that should leave the clipboard alone also fails here if
        // it writes to it.
        EXPECT_EQ(in.clip, c.after.clip) << c.what;
    }
}

} // namespace
} // namespace velmorant::ui
