/*
 * Checks how announcement_lines turns a small markdown subset into display lines, each with its
 * text, heading flag, picture name and height. The caller passes the box width and a map of
 * pictures already at hand; a name that is absent from the map, or present without pixels, becomes
 * a text line instead. The width sets both the size of pictures and, through
 * announcement_wrap_limit, the byte count at which text breaks. Most checks use a width of 640,
 * where text breaks at 74 bytes and pictures get 588 pixels.
 */
#include "widgets/announcement_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::ui {
namespace {

// The pixel buffer must be filled, because an image without pixels counts as missing. Both factors
// are widened before the multiplication, so the product is not computed in int.
Image picture(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xff336699u);
    return img;
}

// The constructor is not explicit and has defaults, so a table row can give just {"text"} and mean
// a plain line, 22 high, with no picture.
struct Expected {
    Expected(std::string t, bool h = false, std::string i = {}, double height_units = 22)
        : text(std::move(t)), heading(h), image(std::move(i)), height(height_units) {}
    std::string text;
    bool heading;
    std::string image;
    double height;
};

// Marks are checked one rule at a time, and no row reaches the 74-byte limit, so wrapping does not
// interfere. The 300x100 picture fits within 588 pixels and keeps its size: 100 plus 12 of spacing
// gives the 112 in its row.
TEST(AnnouncementText, MarkdownSubsetLineByLine) {
    std::map<std::string, Image> images;
    images["https://example.invalid/a.png"] = picture(300, 100);
    images["empty.png"] = Image{}; // fetched but without pixels: missing
    const struct {
        const char* what;
        const char* markdown;
        std::vector<Expected> lines;
    } cases[] = {
        {"plain", "Hello there", {{"Hello there"}}},
        {"heading", "## What's new", {{"What's new", true}}},
        {"heading of hashes and spaces", "# # Title", {{"Title", true}}},
        {"a hash inside is text", "Issue #12", {{"Issue #12"}}},
        {"an indented hash is text", " # not a heading", {{" # not a heading"}}},
        {"bullet with a dash", "- one", {{"\xE2\x80\xA2 one"}}},
        {"bullet with a star", "* two", {{"\xE2\x80\xA2 two"}}},
        {"heading bullet", "# - item", {{"\xE2\x80\xA2 item", true}}},
        {"no bullet without the space", "-x", {{"-x"}}},
        {"marks disappear", "a **bold** and `code` word", {{"a bold and code word"}}},
        {"link",
         "See [the notes](https://example.invalid/n) now",
         {{"See the notes (https://example.invalid/n) now"}}},
        {"bracket without a link", "[not a link] here", {{"[not a link] here"}}},
        {"other marks stay", "_a_ ~b~ > c | d", {{"_a_ ~b~ > c | d"}}},
        {"picture present",
         "  ![Screenshot](https://example.invalid/a.png)  ",
         {{"Screenshot", false, "https://example.invalid/a.png", 112}}},
        {"picture missing", "![Screenshot](missing.png)", {{"[Image: Screenshot]"}}},
        {"picture without pixels", "![Shot](empty.png)", {{"[Image: Shot]"}}},
        {"picture missing, no alternative text", "![](missing.png)", {{"[Image unavailable]"}}},
        {"text after a picture makes it text", "![A](x.png) more", {{"!A (x.png) more"}}},
        {"empty name is text", "![A]()", {{"!A ()"}}},
        {"blank lines each a gap", "a\n\n\nb", {{"a"}, {""}, {""}, {"b"}}},
        {"carriage returns", "a\r\nb\r", {{"a"}, {"b"}}},
        {"empty text", "", {{""}}},
    };
    for (const auto& c : cases) {
        const auto lines = announcement_lines(c.markdown, 640, images);
        // Must stop here on a mismatch, since the loop below indexes both vectors with the same i.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].text) << c.what;
            EXPECT_EQ(lines[i].heading, c.lines[i].heading) << c.what;
            EXPECT_EQ(lines[i].image, c.lines[i].image) << c.what;
            EXPECT_DOUBLE_EQ(lines[i].height, c.lines[i].height) << c.what;
        }
    }
}

// One scale serves both directions, limited by the box width less 52 and by a height of 640. A
// 1000x200 picture in a 640 box shrinks by 588/1000 to 117.6, plus 12 makes 129.6; a 600x100 one
// in a 340 box shrinks by 288/600 to 48, so 60. A 100x50 picture is not enlarged to fill the box.
TEST(AnnouncementText, PicturesScaleDownToTheBoxNeverUp) {
    const struct {
        int w, h;
        double box_width, height;
    } cases[] = {
        {1000, 200, 640, 200 * 588.0 / 1000 + 12}, // wider than bw - 52
        {100, 50, 640, 62},                        // small: its own size
        {100, 2000, 640, 640 + 12},                // taller than 640
        {588, 100, 640, 112},
        {600, 100, 340, 100 * 288.0 / 600 + 12},
    };
    for (const auto& c : cases) {
        std::map<std::string, Image> images{{"p", picture(c.w, c.h)}};
        const auto lines = announcement_lines("![p](p)", c.box_width, images);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].height, c.height, 1e-9) << c.w << "x" << c.h;
    }
}

// The values agree with (width - 48) / 8 rounded down: 592 / 8 is 74, 599 / 8 still gives 74 and
// 600 / 8 gives 75. Narrow boxes stop at 12, where a width of 100 would otherwise give 6.
TEST(AnnouncementText, WrapLimitFromTheBoxWidth) {
    EXPECT_EQ(announcement_wrap_limit(640), 74);
    EXPECT_EQ(announcement_wrap_limit(647), 74);
    EXPECT_EQ(announcement_wrap_limit(648), 75);
    EXPECT_EQ(announcement_wrap_limit(100), 12);
    EXPECT_EQ(announcement_wrap_limit(1), 12);
}

// Keeps just the texts, so the wrapping checks can compare whole lists at once.
std::vector<std::string> texts(const std::vector<AnnouncementLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

TEST(AnnouncementText, WrapsAtSpacesElseAtTheLimitWithoutSplittingCharacters) {
    const std::map<std::string, Image> none;
    const std::string letters(200, 'a');
    EXPECT_EQ(texts(announcement_lines(letters, 640, none)),
              (std::vector<std::string>{std::string(74, 'a'), std::string(74, 'a'), std::string(52, 'a')}));

    // Words: the cut is the last space at or before the limit, and it is dropped.
    std::string words;
    for (int i = 0; i < 20; ++i) words += "word" + std::to_string(i) + " ";
    // Without the trailing space, the two pieces joined by one space equal the input exactly. The
    // words up to word11 take 73 bytes, the dropped space is the 74th, and the remaining 55 bytes
    // fit on the second line.
    words.pop_back();
    const auto wrapped = texts(announcement_lines(words, 640, none));
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_LE(wrapped[0].size(), 74u);
    EXPECT_EQ(wrapped[0].substr(wrapped[0].size() - 6), "word11"); // the space after it is byte 74
    EXPECT_EQ(wrapped[1].front(), 'w');
    EXPECT_EQ(wrapped[0] + " " + wrapped[1], words);

    // A cut inside a character keeps it whole on the earlier piece: up to 3 bytes longer.
    const struct {
        const char* character;
        std::size_t first;
    } cases[] = {{"\xC3\xA9", 75}, {"\xE2\x82\xAC", 76}, {"\xF0\x9F\x8E\xB9", 77}};
    for (const auto& c : cases) {
        // The 73 letters make the character's first byte the 74th, so the limit falls inside it.
        // Its remaining one, two or three bytes stay with it, giving 75, 76 or 77. No space is
        // dropped here, so the pieces join back without a separator.
        const std::string text = std::string(73, 'a') + c.character + std::string(20, 'b');
        const auto lines = texts(announcement_lines(text, 640, none));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].size(), c.first);
        EXPECT_EQ(lines[0] + lines[1], text);
    }
    // A character that ends the text at the cut leaves an empty last line.
    const std::string ending = std::string(73, 'a') + "\xE2\x82\xAC";
    // The text has 76 bytes, more than the limit, so it is cut even though nothing follows the
    // character.
    EXPECT_EQ(texts(announcement_lines(ending, 640, none)), (std::vector<std::string>{ending, ""}));

    // A wrapped heading stays a heading on every piece.
    const auto heading = announcement_lines("# " + letters, 640, none);
    ASSERT_EQ(heading.size(), 3u);
    for (const auto& l : heading) EXPECT_TRUE(l.heading);
}

} // namespace
} // namespace velmorant::ui
