// The text and tag fields: caret and bullets of a password, the multi-line window on the caret's
// line, the single line scrolled to its caret, the placeholder, double click and drag, the blink
// in the hash, and the tag field's chips, cross, entry box and placeholder.
#include "browser/ui/fields.h"

#include "tests/browser/ui/ui_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace velmorant;
using velmorant::test::at;
using velmorant::test::clicks_at;
using velmorant::test::hash_of;
using velmorant::test::same_colour;
using velmorant::test::UiFixture;

// Field text is 12 px, normal weight: 6.84 px per code point on the base renderer.
constexpr double kCell = 12 * 0.57;

// The tests share the model's form_fields and the recording renderer r. Each test puts a widget on
// a model entry, paints it and compares the recorded calls, so widget and test look at the same
// text and caret.
class BrowserFields : public UiFixture {
protected:
    // model is first touched after make(), so the line that turns motion off has to stay last.
    void SetUp() override {
        UiFixture::SetUp();
        make();
        model->motion = false; // a steady caret unless a test turns the blink on
    }

    // Returns the model's own entry rather than a copy, so a press on a widget built on it shows
    // up in the returned reference. Caret and anchor start equal, which means nothing is selected.
    ui::TextInput& field(int index, const std::string& text, std::size_t caret) {
        ui::TextInput& input = model->form_fields[index];
        input.text = text;
        input.caret = input.anchor = caret;
        return input;
    }

    // The caret's fill: the accent-coloured 1.5 px bar.
    std::vector<test::RecordingRenderer::Call> carets() const {
        // The caret is recognised by its exact width of 1.5 together with the accent colour. The
        // focused border is recorded as a stroke, so it is not counted, and a hidden caret gives
        // an empty list.
        std::vector<test::RecordingRenderer::Call> out;
        for (const auto& c : r.of("fill"))
            if (c.rect.w == 1.5 && same_colour(c.color, theme().primary)) out.push_back(c);
        return out;
    }
};

// The bullets are display text and input.text stays "abc". A bullet takes three bytes in UTF-8,
// yet the caret offsets below count the one-byte letters of the real text.
TEST_F(BrowserFields, APasswordShowsBulletsAndPlacesTheCaretBetweenThem) {
    ui::TextInput& input = field(1, "abc", 3);
    ui::TextField password(*model, input, "field.1", "Password", true, false);
    password.rect = {0, 0, 200, 34};
    EXPECT_EQ(password.id, "browser.field.1");
    paint(password);
    EXPECT_EQ(r.texts, std::vector<std::string>{"\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"});
    // Three code points give four stops: one before each bullet and one after the last.
    ASSERT_EQ(password.stops.size(), 4u);

    // Between the second and the third bullet.
    EXPECT_TRUE(password.press(at(12 + 2 * kCell + 0.4, 17)));
    // The stops stand at 12, 18.84, 25.68 and 32.52. The press at 26.08 is nearest to the third
    // one, which is offset 2.
    EXPECT_EQ(input.caret, 2u);
    EXPECT_EQ(input.anchor, 2u);
    EXPECT_EQ(model->focus, "field.1");
    EXPECT_FALSE(password.press(at(12, 17, ui::MouseButton::secondary)));
}

TEST_F(BrowserFields, AMultiLineFieldShowsTheLinesAroundItsCaret) {
    // 60 px of text area hold "aaaa " and the start of the next word, so every word gets a line.
    ui::TextInput& input = field(1, "aaaa bbbb cccc dddd eeee", 24);
    // The caret is painted for the focused field only, so the focus has to be set before the paint
    // that carets() looks at.
    model->focus_on("field.1");
    ui::TextField notes(*model, input, "field.1", "", false, true);
    // The text area loses 12 px on each side: 84 - 24 = 60. That holds eight cells (54.72 px),
    // while "aaaa bbbb" needs nine (61.56 px) and so breaks after the blank.
    notes.rect = {0, 100, 84, 76};
    paint(notes);
    // Offset 24 is the end of the text, on the fifth line. The window has to end there, which
    // leaves the first two lines undrawn.
    EXPECT_EQ(r.texts, (std::vector<std::string>{"cccc ", "dddd ", "eeee"})) << "3 lines: the 3rd to the 5th";
    const auto texts = r.of("text");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_DOUBLE_EQ(texts[i].rect.x, 12.0);
        EXPECT_DOUBLE_EQ(texts[i].rect.y, 120.0 + 17.0 * static_cast<double>(i));
    }
    ASSERT_EQ(carets().size(), 1u);
    // The caret stands behind the four letters of "eeee", at 12 + 27.36 = 39.36. The x is counted
    // from the start of its own line, not from the start of the text.
    EXPECT_DOUBLE_EQ(carets()[0].rect.x, 12 + 4 * kCell);
    // The third shown line has its baseline at 120 + 34 = 154, and the caret bar starts 11 px
    // above it.
    EXPECT_DOUBLE_EQ(carets()[0].rect.y, 120.0 + 34.0 - 11.0);

    // The caret on the first word shows the first three lines; a press on the last shown line
    // lands on its stops (17 px apart, 4 px above each baseline).
    input.caret = input.anchor = 2;
    // The recorder keeps adding calls until it is cleared. Without this the texts of the first
    // paint would still stand in front of the new ones.
    r.clear_all();
    paint(notes);
    EXPECT_EQ(r.texts, (std::vector<std::string>{"aaaa ", "bbbb ", "cccc "}));
    EXPECT_TRUE(notes.press(at(12 + 2 * kCell, 150)));
    EXPECT_EQ(input.caret, 12u) << "the third c of line 3";

    // A word without spaces breaks between characters.
    ui::TextInput& solid = field(0, std::string(12, 'x'), 0);
    // There is no blank to break at, so the width alone decides: eight x take 54.72 px, a ninth
    // would reach 61.56 and pass the 60 px.
    ui::TextField wrapped(*model, solid, "field.0", "", false, true);
    wrapped.rect = {0, 0, 84, 76};
    r.clear_all();
    paint(wrapped);
    EXPECT_EQ(r.texts, (std::vector<std::string>{std::string(8, 'x'), std::string(4, 'x')}));
}

TEST_F(BrowserFields, AFocusedLongLineKeepsItsCaretInside) {
    // Twenty cells are 136.8 px wide and the text area has 76, so the end of the text, where the
    // caret stands, cannot be seen without scrolling.
    ui::TextInput& input = field(0, "abcdefghijklmnopqrst", 20);
    ui::TextField name(*model, input, "field.0", "", false, false);
    name.rect = {0, 0, 100, 34}; // text area 12..88
    paint(name);
    EXPECT_DOUBLE_EQ(r.of("text")[0].rect.x, 12.0) << "unfocused: the beginning";
    EXPECT_TRUE(carets().empty());
    EXPECT_DOUBLE_EQ(r.of("text")[0].rect.y, 17 + 4.3);

    model->focus_on("field.0");
    r.clear_all();
    paint(name);
    ASSERT_EQ(carets().size(), 1u);
    // The scroll stops with the caret 2 px inside the right edge of the text area, at 86.
    EXPECT_NEAR(carets()[0].rect.x, 12.0 + 76.0 - 2.0, 1e-9);
    // The text is shifted left by 136.8 - 74 = 62.8 px and so starts at -50.8. The clip checked
    // below keeps the part outside the field from showing.
    EXPECT_NEAR(r.of("text")[0].rect.x, 12.0 - (20 * kCell - 74.0), 1e-9);
    const auto clip = r.of("push_clip");
    ASSERT_EQ(clip.size(), 1u);
    // The clip reaches 2 px beyond the text area on both sides: 10 to 90 around 12 to 88.
    EXPECT_DOUBLE_EQ(clip[0].rect.x, 10.0);
    EXPECT_DOUBLE_EQ(clip[0].rect.w, 80.0);
}

TEST_F(BrowserFields, EmptyFieldsShowTheCaretOrThePlaceholder) {
    ui::TextField search(*model, model->search, "search", "Search installed presets and much more", false,
                         false);
    search.rect = {266, 36, 200, 34}; // text area 300..454
    paint(search);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].substr(r.texts[0].size() - 3), "...");
    // The text is plain ASCII, so its size in bytes equals its code points. 154 px hold 22 cells,
    // with the three dots counted among them.
    EXPECT_LE(static_cast<double>(r.texts[0].size()) * kCell, 154.0);
    EXPECT_TRUE(same_colour(r.of("text")[0].color, theme().text_dim));
    EXPECT_DOUBLE_EQ(r.of("text")[0].rect.x, 300.0);
    ASSERT_EQ(r.arcs.size(), 1u) << "the search icon";
    EXPECT_DOUBLE_EQ(r.arcs[0].cx, 266 + 19 - 0.2 * 6);

    model->focus_on("search");
    r.clear_all();
    paint(search);
    EXPECT_TRUE(r.texts.empty()) << "no placeholder while focused";
    ASSERT_EQ(carets().size(), 1u);
    // With no text the caret stands at the start of the text area, the same x at which the
    // placeholder was drawn.
    EXPECT_DOUBLE_EQ(carets()[0].rect.x, 300.0);
    const auto border = r.of("stroke");
    ASSERT_EQ(border.size(), 1u);
    EXPECT_TRUE(same_colour(border[0].color, theme().primary));
    EXPECT_DOUBLE_EQ(border[0].value, 1.5);
}

TEST_F(BrowserFields, DoubleClickSelectsAllThenADragSelectsFromTheStart) {
    ui::TextInput& input = field(0, "hello world", 3);
    ui::TextField name(*model, input, "field.0", "", false, false);
    name.rect = {0, 0, 200, 34};
    paint(name);
    // The pointer's x plays no part in a double click: the caret goes to the end and the anchor to
    // 0, although 40 is nearest to the fourth letter's edge.
    ASSERT_TRUE(name.press(clicks_at(40, 17, 2)));
    EXPECT_EQ(input.caret, 11u);
    EXPECT_EQ(input.anchor, 0u);
    EXPECT_TRUE(input.all_selected);

    r.clear_all();
    paint(name);
    std::vector<test::RecordingRenderer::Call> highlights;
    for (const auto& c : r.of("fill"))
        if (c.rect.h == 16.0) highlights.push_back(c);
    // Selection highlights are picked out by their height of 16, which separates them from the
    // other fills the field paints.
    ASSERT_EQ(highlights.size(), 1u) << "one highlight over the whole text";
    EXPECT_DOUBLE_EQ(highlights[0].rect.x, 12.0);
    EXPECT_DOUBLE_EQ(highlights[0].rect.w, 11 * kCell);

    // The pointer is at 47.2, one pixel past stop 5 at 46.2, and the next stop is at 53.04. The
    // drag moves the caret alone, so the anchor left at 0 by the double click becomes the other
    // end of the selection.
    name.drag(at(12 + 5 * kCell + 1, 20));
    EXPECT_FALSE(input.all_selected);
    EXPECT_EQ(input.caret, 5u);
    EXPECT_EQ(input.anchor, 0u) << "from the anchor 0 to the pointer";
    // The release ends the drag without using its own position. The caret is still at 5 after a
    // release at (0, 0) and a further drag to the start of the text.
    name.release(at(0, 0));
    name.drag(at(12, 17));
    EXPECT_EQ(input.caret, 5u) << "no drag after the release";

    // A single click drops the selection at the nearest stop.
    ASSERT_TRUE(name.press(at(12 + 7 * kCell - 1, 5)));
    // The press at 58.88 lies between stop 6 at 53.04 and stop 7 at 59.88, and the nearer one
    // wins.
    EXPECT_EQ(input.caret, 7u);
    EXPECT_EQ(input.anchor, 7u);
    EXPECT_FALSE(input.all_selected);
}

TEST_F(BrowserFields, OnlyAFocusedBlinkingCaretChangesTheHashOverTime) {
    ui::TextInput& input = field(0, "abc", 3);
    ui::TextField name(*model, input, "field.0", "", false, false);
    model->focus_on("field.0");
    model->now = 0.2;
    // The hash stands for what the field would paint, so a blink has to change it and time passing
    // without a visible change must not.
    const std::uint64_t early = hash_of(name);
    model->now = 0.7;
    EXPECT_EQ(hash_of(name), early) << "motion off: the caret never blinks";

    model->motion = true;
    model->now = 0.2;
    const std::uint64_t on = hash_of(name);
    model->now = 0.3;
    // The blink follows whole half seconds: 0.2 and 0.3 both lie in the first one, 0.7 in the
    // second (hidden) and 1.2 in the third (shown again).
    EXPECT_EQ(hash_of(name), on);
    model->now = 0.7;
    EXPECT_NE(hash_of(name), on);
    name.rect = {0, 0, 200, 34};
    paint(name);
    EXPECT_TRUE(carets().empty()) << "hidden in the odd half second";
    model->now = 1.2;
    r.clear_all();
    paint(name);
    EXPECT_EQ(carets().size(), 1u);

    // Without the focus there is no caret to blink, so the two times have to hash alike even
    // though motion is still on.
    model->focus_on("");
    model->now = 0.2;
    const std::uint64_t unfocused = hash_of(name);
    model->now = 0.7;
    EXPECT_EQ(hash_of(name), unfocused);
}

TEST(BrowserTags, SplitAndLayout) {
    const ui::TagSplit split = ui::split_tags("kick, bass #dark hi");
    // Blanks, commas and # all separate words. A word becomes a tag once a separator follows it,
    // so "hi" at the end stays pending.
    EXPECT_EQ(split.tags, (std::vector<std::string>{"kick", "bass", "dark"}));
    EXPECT_EQ(split.pending, "hi");
    // Leading and doubled separators do not produce empty tags, and the blank at the end turns "b"
    // from pending into a tag.
    EXPECT_EQ(ui::split_tags("##a,,b ").tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ui::split_tags("##a,,b ").pending, "");
    EXPECT_EQ(ui::split_tags("Kick kick").tags, (std::vector<std::string>{"Kick"}))
        << "kick is still pending";

    int rows = 0;
    const auto empty = ui::layout_tags(ui::TagSplit{}, {100, 50, 300, 34}, rows);
    // With no tags the entry box is still laid out, so there is a place to type. rows is an output
    // and counts one row even then.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(rows, 1);
    EXPECT_DOUBLE_EQ(empty[0].x, 110.0);
    EXPECT_DOUBLE_EQ(empty[0].y, 53.0);
    // The width rule used below, 6.4 px a byte plus 8, would give 8 for empty pending text. The
    // entry box does not get narrower than 12.
    EXPECT_DOUBLE_EQ(empty[0].w, 12.0);
    EXPECT_DOUBLE_EQ(empty[0].h, 22.0);
    EXPECT_EQ(empty[0].index, -1);

    // Chips of 6.4 px a byte plus 36 wrap at the right margin; the entry box follows the same rule.
    const auto boxes =
        ui::layout_tags(ui::split_tags("aaaaaaaaaa bbbbbbbbbb cccccccccc dd"), {0, 0, 300, 90}, rows);
    // Three chips and the entry box. Ten bytes give 64 + 36 = 100 px and the gap is 6, so the
    // chips start at 10 and 116, and a third at 222 would end at 322, past the margin at 290.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(rows, 2);
    EXPECT_DOUBLE_EQ(boxes[0].w, 100.0);
    EXPECT_DOUBLE_EQ(boxes[1].x, 116.0);
    EXPECT_DOUBLE_EQ(boxes[2].x, 10.0) << "222 + 100 passes 290";
    EXPECT_DOUBLE_EQ(boxes[2].y, 31.0);
    EXPECT_DOUBLE_EQ(boxes[3].x, 116.0);
    EXPECT_NEAR(boxes[3].w, 6.4 * 2 + 8, 1e-12);
    EXPECT_EQ(boxes[3].index, -1);
}

TEST_F(BrowserFields, TagChipsAndTheirCrosses) {
    ui::TextInput& input = field(2, "kick, bass #dark hi", 0);
    ui::TagField tags(*model, input);
    tags.rect = {20, 40, 400, 34};
    EXPECT_EQ(tags.id, "browser.field.2");
    paint(tags);
    // Chips are drawn with a # whether or not it was typed. The pending word is drawn as it
    // stands.
    EXPECT_EQ(r.texts, (std::vector<std::string>{"#kick", "#bass", "#dark", "hi"}));
    EXPECT_TRUE(carets().empty()) << "not focused";

    // Pressing a chip away from its cross only focuses and puts the caret at the end.
    int rows = 0;
    // The chip positions come from the same layout function with the same rect, so the presses
    // below still hit if the chip measures change.
    const auto boxes = ui::layout_tags(ui::split_tags(input.text), tags.rect, rows);
    const ui::TagBox bass = boxes[1];
    EXPECT_TRUE(tags.press(at(bass.x + 4, bass.y + 11)));
    EXPECT_EQ(input.text, "kick, bass #dark hi");
    EXPECT_EQ(model->focus, "field.2");
    EXPECT_EQ(input.caret, input.text.size());
    EXPECT_EQ(input.anchor, input.text.size());

    EXPECT_TRUE(tags.press(at(bass.x + bass.w - 9, bass.y + 11)));
    // Removing a chip writes the whole text anew: the remaining tags and the pending word joined
    // by single blanks, so the comma and the # disappear. The caret goes to the new end, 4 + 1 + 4
    // + 1 + 2 = 12.
    EXPECT_EQ(input.text, "kick dark hi");
    EXPECT_EQ(input.caret, 12u);
    EXPECT_FALSE(input.all_selected);
    EXPECT_FALSE(tags.press(at(bass.x + bass.w - 9, bass.y + 11, ui::MouseButton::secondary)));

    // Focused with the caret at the end: the caret follows the pending text.
    r.clear_all();
    paint(tags);
    // The boxes have to be computed again because the text changed. The entry box is the last one
    // and moved left when "bass" went.
    const auto after = ui::layout_tags(ui::split_tags(input.text), tags.rect, rows);
    ASSERT_EQ(carets().size(), 1u);
    EXPECT_DOUBLE_EQ(carets()[0].rect.x, after.back().x + 2 * kCell);
    EXPECT_DOUBLE_EQ(carets()[0].rect.y, after.back().y + 11 - 7.5);
}

TEST_F(BrowserFields, AnEmptyTagFieldShowsItsPlaceholderOrItsCaret) {
    ui::TextInput& input = field(2, "", 0);
    ui::TagField tags(*model, input);
    tags.rect = {20, 40, 400, 34};
    paint(tags);
    ASSERT_EQ(r.texts, std::vector<std::string>{"Up to 5, e.g. kick, velm, hard"});
    // The placeholder starts 12 px inside the field, while the caret checked below starts at 10
    // px, where the entry box begins.
    EXPECT_DOUBLE_EQ(r.of("text")[0].rect.x, 32.0);
    EXPECT_TRUE(same_colour(r.of("text")[0].color, theme().text_dim));

    model->focus_on("field.2");
    r.clear_all();
    paint(tags);
    EXPECT_TRUE(r.texts.empty());
    ASSERT_EQ(carets().size(), 1u);
    EXPECT_DOUBLE_EQ(carets()[0].rect.x, 30.0) << "at the start of the 12 px entry box";
}

} // namespace
