// Labels and paragraphs: the link form (the address ends at a blank and loses closing punctuation,
// the text around it keeps the tone colour, only the address is underlined and clickable), its
// alignment, the plain form fitted with "..." and aligned by the renderer, and the paragraph's lines.
#include "browser/ui/label.h"

#include "tests/browser/ui/ui_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace velmorant;
using velmorant::test::at;
using velmorant::test::hash_of;
using velmorant::test::PaintFixture;
using velmorant::test::same_colour;

using BrowserLabel = PaintFixture;

// At size 10, normal weight, the base renderer measures 5.7 px per code point.
constexpr double kCell = 5.7;

// Painting works out where the address lies and stores it in link_rect. The presses and the cursor
// are then tested against that rect, which is why the test paints before it clicks on the address.
TEST_F(BrowserLabel, OnlyTheAddressIsALink) {
    std::vector<std::string> opened;
    ui::Label label("Go to https://x.example/a. Now", 10, false, 1, 0);
    // Setting the callback is half of what makes a label a link. The other half is an address in
    // its text.
    label.link = [&](const std::string& url) { opened.push_back(url); };
    label.rect = {20, 100, 400, 20};
    EXPECT_TRUE(label.interactive());
    EXPECT_FALSE(label.press(at(60, 110))) << "nothing is clickable before the first paint";

    paint(label);
    const double baseline = 110 + 3.6;
    // The line is drawn as three pieces. The full stop in front of the blank belongs to the text
    // behind the address, so it is neither coloured nor opened.
    ASSERT_EQ(r.texts, (std::vector<std::string>{"Go to ", "https://x.example/a", ". Now"}));
    const auto texts = r.of("text");
    // "Go to " is 6 code points and the address 19, so it runs from 54.2 to 162.5. The tests below
    // aim at both sides of these edges.
    const double url_x = 20 + 6 * kCell;
    const double url_w = 19 * kCell;
    EXPECT_DOUBLE_EQ(texts[0].rect.x, 20.0);
    EXPECT_DOUBLE_EQ(texts[1].rect.x, url_x);
    EXPECT_DOUBLE_EQ(texts[2].rect.x, url_x + url_w);
    EXPECT_DOUBLE_EQ(texts[1].rect.y, baseline);
    EXPECT_TRUE(same_colour(texts[0].color, theme().text_dim));
    EXPECT_TRUE(same_colour(texts[1].color, theme().primary));
    EXPECT_TRUE(same_colour(texts[2].color, theme().text_dim));

    const auto fills = r.of("fill");
    ASSERT_EQ(fills.size(), 1u) << "one underline";
    EXPECT_DOUBLE_EQ(fills[0].rect.x, url_x);
    EXPECT_DOUBLE_EQ(fills[0].rect.y, baseline + 3);
    EXPECT_DOUBLE_EQ(fills[0].rect.w, url_w);
    EXPECT_DOUBLE_EQ(fills[0].rect.h, 1.0);
    EXPECT_DOUBLE_EQ(label.link_rect.x, url_x);
    EXPECT_DOUBLE_EQ(label.link_rect.w, url_w);
    // The clickable area takes the label's full height, not that of the letters, so a press a
    // little above or below the text still counts.
    EXPECT_DOUBLE_EQ(label.link_rect.y, 100.0);
    EXPECT_DOUBLE_EQ(label.link_rect.h, 20.0);

    EXPECT_TRUE(label.pointer_cursor(url_x + 1, 110));
    EXPECT_FALSE(label.pointer_cursor(25, 110)) << "no hand over the words around it";
    EXPECT_FALSE(label.press(at(url_x + url_w + 3.5 * kCell, 110))) << "on \"Now\"";
    EXPECT_FALSE(label.press(at(25, 110))) << "on \"Go to\"";
    EXPECT_FALSE(label.press(at(url_x + 10, 110, ui::MouseButton::secondary)));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(label.press(at(url_x + 10, 110)));
    EXPECT_FALSE(label.press(at(url_x + url_w, 110))) << "half-open on the right";
    // A single entry also proves that the refused presses before and after it did not call the
    // callback.
    EXPECT_EQ(opened, std::vector<std::string>{"https://x.example/a"});
}

TEST_F(BrowserLabel, TheAddressEndsAtABlankWithoutClosingPunctuation) {
    // Each text is painted in a label of its own and pressed at the start of its address. The
    // callback has to get the address without what surrounds it.
    struct Case {
        const char* text;
        const char* url;
    };
    // Closing punctuation is taken off the end repeatedly: "q?x=1)." loses the full stop and then
    // the bracket. Dots inside the address stay, a tab ends it like a blank, and of two addresses
    // the first becomes the link.
    const Case cases[] = {
        {"https://x.example/path", "https://x.example/path"},
        {"(see https://x.example/b)", "https://x.example/b"},
        {"at https://x.example/q?x=1).", "https://x.example/q?x=1"},
        {"https://x.example/a, https://y.example/", "https://x.example/a"},
        {"end https://x.example/a;", "https://x.example/a"},
        {"tab https://x.example/a\tafter", "https://x.example/a"},
        {"keeps https://x.example/a.b/c", "https://x.example/a.b/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> opened;
        ui::Label label(c.text, 10, false, 0, 0);
        label.link = [&](const std::string& url) { opened.push_back(url); };
        label.rect = {0, 0, 600, 20};
        r.clear_all();
        paint(label);
        // One pixel inside the rect from the last paint, so the press hits wherever the text in
        // front of the address ends.
        ASSERT_TRUE(label.press(at(label.link_rect.x + 1, 10)));
        EXPECT_EQ(opened, std::vector<std::string>{c.url});
        // The address has to be drawn as one piece of its own, exactly as it is handed to the
        // callback.
        EXPECT_EQ(r.texts_of(c.url).size(), 1u);
    }
}

TEST_F(BrowserLabel, AnAddressAtTheStartHasAnEmptyPrefix) {
    ui::Label label("https://x.example/a", 10, true, 0, 0);
    label.link = [](const std::string&) {};
    label.rect = {30, 0, 40, 20}; // far too narrow: the link form is never shortened
    paint(label);
    ASSERT_EQ(r.texts, std::vector<std::string>{"https://x.example/a"});
    EXPECT_DOUBLE_EQ(r.of("text")[0].rect.x, 30.0);
    EXPECT_DOUBLE_EQ(label.link_rect.x, 30.0);
    // Bold text measures 0.64 of the size per code point instead of 0.57, so the address takes
    // 121.6 px, about three times the width of the label.
    EXPECT_DOUBLE_EQ(label.link_rect.w, 19 * 10 * 0.64);
    ASSERT_EQ(r.of("fill").size(), 1u);
    EXPECT_DOUBLE_EQ(r.of("fill")[0].rect.w, 19 * 10 * 0.64);
}

TEST_F(BrowserLabel, TheLinkFormIsAlignedAsAWhole) {
    // "ab https://x.example c": 3 + 17 + 2 code points, 125.4 px.
    const double total = 22 * kCell;
    for (std::uint8_t align : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int(align));
        ui::Label label("ab https://x.example c", 10, false, 0, align);
        label.link = [](const std::string&) {};
        label.rect = {100, 0, 300, 20};
        r.clear_all();
        paint(label);
        // The three pieces are aligned by their total width: the centred text starts at 100 +
        // 174.6 / 2 = 187.3 and the right-aligned one at 274.6.
        const double x = align == 0 ? 100.0 : align == 1 ? 100 + (300 - total) / 2 : 400 - total;
        EXPECT_DOUBLE_EQ(r.of("text")[0].rect.x, x);
        EXPECT_DOUBLE_EQ(r.of("text")[0].value, 0.0) << "pieces are drawn left-aligned";
        // The clickable rect has to move with the text, three cells after wherever the line
        // starts.
        EXPECT_DOUBLE_EQ(label.link_rect.x, x + 3 * kCell);
    }
}

TEST_F(BrowserLabel, WithoutALinkTheTextIsPlainAndFitted) {
    ui::Label label("see https://x.example/a for more", 10, false, 2, 1);
    label.rect = {0, 0, 60, 20};
    EXPECT_FALSE(label.interactive());
    paint(label);
    ASSERT_EQ(r.texts.size(), 1u);
    // The dots count towards the ten code points, which leaves seven for the text itself. Ten
    // cells take 57 px and an eleventh would pass the 60.
    EXPECT_EQ(r.texts[0], "see htt...") << "60 px hold 10 code points";
    EXPECT_DOUBLE_EQ(r.of("text")[0].rect.x, 30.0) << "the renderer centres around x";
    EXPECT_DOUBLE_EQ(r.of("text")[0].value, 1.0);
    EXPECT_TRUE(same_colour(r.of("text")[0].color, theme().primary));
    EXPECT_TRUE(r.of("fill").empty()) << "no underline";
    EXPECT_FALSE(label.press(at(10, 10)));

    // A link without an address in the text is plain too; tone 3 and above is the second accent.
    ui::Label plain("no address here", 10, false, 7, 2);
    // The callback is set, but the text has no address, so the label takes the plain path and is
    // not interactive.
    plain.link = [](const std::string&) {};
    plain.rect = {0, 0, 200, 20};
    EXPECT_FALSE(plain.interactive());
    r.clear_all();
    paint(plain);
    // For right alignment the renderer is given the right edge of the rect, so x is 200 and not
    // the start of the text.
    EXPECT_DOUBLE_EQ(r.of("text")[0].rect.x, 200.0);
    EXPECT_TRUE(same_colour(r.of("text")[0].color, theme().secondary));

    // Only the text is hashed.
    ui::Label a("x", 10, false, 0, 0);
    ui::Label b("x", 14, true, 3, 2);
    // Size, weight, tone and alignment all differ here and the hash is still the same, so a change
    // of those alone does not show in it.
    EXPECT_EQ(hash_of(a), hash_of(b));
    b.text = "y";
    EXPECT_NE(hash_of(a), hash_of(b));
}

TEST_F(BrowserLabel, ParagraphLinesAre17PxApart) {
    ui::Paragraph paragraph({"first line", "", "third line that is long and not shortened at all"}, 1);
    // The rect is much narrower than the third line on purpose: a paragraph neither wraps nor
    // shortens, so its lines must be broken before they are passed in.
    paragraph.rect = {40, 200, 50, 55};
    paint(paragraph);
    const auto texts = r.of("text");
    // The empty line is drawn too and keeps its 17 px, which puts the third line at 212 + 34 =
    // 246.
    ASSERT_EQ(texts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(texts[i].rect.x, 40.0);
        EXPECT_DOUBLE_EQ(texts[i].rect.y, 212.0 + 17.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(texts[i].rect.h, 11.0);
        EXPECT_TRUE(same_colour(texts[i].color, theme().text_dim));
    }
    EXPECT_EQ(r.texts[2], "third line that is long and not shortened at all");
    ui::Paragraph accent({"a"}, 5);
    r.clear_all();
    paint(accent);
    EXPECT_TRUE(same_colour(r.of("text")[0].color, theme().primary)) << "no second accent in a paragraph";

    ui::Paragraph other({"first line", "", "x"}, 0);
    EXPECT_NE(hash_of(other), hash_of(paragraph));
    // With the third line made equal the two texts match, and what still differs is the tone (0
    // against 1) and the rect.
    other.lines[2] = paragraph.lines[2];
    EXPECT_EQ(hash_of(other), hash_of(paragraph)) << "tone is not hashed";
}

} // namespace
