/*
 * Builds small JSON manifests as text and checks what parse_update_manifest offers for them, then
 * checks split_version and newer_version on their own. Nearly all manifest cases run through one
 * parameterised test, which turns the returned messages into short strings and compares them,
 * order included, with the list the case expects. The builders paste versions and ids in raw, so a
 * case can put a wrong JSON type or malformed text where a good value belongs. Running version and
 * site are the same for all manifests, so a result depends on the body and on the skipped and
 * dismissed texts.
 */
#include "community/update/update_manifest.h"

// GCC 12 sees an overlapping copy in the inlined string concatenations of the case table below
// (a known false positive that depends on inlining), so the warning is off for this file.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

// The manifest's links are judged against this site: a case that moves the update text to another
// host expects no offer.
const community::ServiceSetting kSite{"https://site.example", ""};
const std::string kUpdateText = "https://site.example/apps/velmorant/content.php?update";
const std::string kNewsText = "https://site.example/apps/velmorant/announcements/announcement-7.md";

// Nothing is escaped here, so a quote or backslash in the text would end up raw in the JSON.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// An "update" member offering `version` (written as given, so it may be any JSON).
std::string update(const std::string& version, const std::string& download = "https://site.example/download",
                   const std::string& text = kUpdateText) {
    // The version brings its own quotes if it is to be a string: passing 0.5 bare makes a JSON
    // number, which a case expects to be refused. The two links are quoted here.
    return "\"update\":{\"version\":" + version + ",\"downloadUrl\":" + quoted(download) +
           ",\"markdown\":" + quoted(text) + "}";
}

// The id is pasted in raw, so 7 is a JSON number, while a 7 with its own quotes is a string and
// 7e0 another spelling of the number.
std::string announcement(const std::string& id, const std::string& text = kNewsText) {
    return "\"announcement\":{\"id\":" + id + ",\"markdown\":" + quoted(text) + "}";
}

// Members keep their order and duplicates stay in, which the cases on order and on two updates
// rely on. Each member brings its own leading comma, so an empty list still gives a valid object.
std::string manifest(const std::vector<std::string>& members, const std::string& schema = "1") {
    std::string body = "{\"schema\":" + schema;
    for (const std::string& member : members) body += "," + member;
    return body + "}";
}

// `depth` levels of arrays around a number.
std::string nested(int depth) {
    // The object around the member counts as a level too: nested(15) inside a manifest is 16 deep
    // and still read, nested(16) is 17 deep and refused.
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

struct ManifestCase {
    std::string name;
    std::string body;
    std::vector<std::string> offered; // "update <version>" and "announcement <id>", in order
    // The defaults let a case stop after the expected list. The fields are filled by position, so
    // a case that sets only the dismissed id must pass an empty skipped text before it.
    std::string skipped = "";
    std::string dismissed = "";
    // GoogleTest finds this by argument lookup and prints the case's name in its messages instead
    // of the raw bytes of the struct.
    friend void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }
};

class UpdateManifest : public testing::TestWithParam<ManifestCase> {};

TEST_P(UpdateManifest, OffersWhatIsNewerNotChosenAwayAndTrusted) {
    const ManifestCase& c = GetParam();
    std::vector<std::string> offered;
    for (const UpdateMessage& m : parse_update_manifest(c.body, "0.4.1", c.skipped, c.dismissed, &kSite)) {
        // One string per message lets a single comparison check kind, version or id, order and
        // count.
        offered.push_back(m.is_update ? "update " + m.version : "announcement " + m.id);
        // The parser hands out links only, so the text and the images are still empty in what it
        // returns.
        EXPECT_TRUE(m.markdown.empty() && m.images.empty());
        // Cases that swap a link expect that message to be dropped, so whatever is offered must
        // carry the default links.
        EXPECT_EQ(m.markdown_url, m.is_update ? kUpdateText : kNewsText);
        if (m.is_update) {
            EXPECT_EQ(m.download_url, "https://site.example/download");
        }
    }
    EXPECT_EQ(offered, c.offered);
}

// Must stay below kUpdateText and kNewsText: globals in one file are set up in order of
// definition, and the builders' default arguments read those two here.
const std::string kBoth = manifest({update("\"0.5.0\""), announcement("7")});

// Update and announcement are judged apart: a bad download link drops the update and leaves
// announcement 7. Versions compare as numbers, so 0.4.10 is newer than 0.4.1. A skipped version
// hides just itself, while a dismissed id hides itself and lower ones: 7 and 12 hide announcement
// 7, 6 does not, and abc or 08 hide nothing. Of two updates the first decides, even when it is too
// old and the second would do. Trailing blanks count towards the size, so 65536 bytes pass and
// 65537 yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Manifests, UpdateManifest,
    testing::Values(
        ManifestCase{"both", kBoth, {"update 0.5.0", "announcement 7"}},
        ManifestCase{"announcement first in the text",
                     manifest({announcement("7"), update("\"0.5.0\"")}),
                     {"update 0.5.0", "announcement 7"}},
        ManifestCase{"schema as a string", manifest({update("\"0.5.0\"")}, "\"1\""), {}},
        ManifestCase{"schema 1.0", manifest({update("\"0.5.0\"")}, "1.0"), {}},
        ManifestCase{"schema 2", manifest({update("\"0.5.0\"")}, "2"), {}},
        ManifestCase{"no schema", "{" + update("\"0.5.0\"") + "}", {}},
        ManifestCase{"not an object", "[" + kBoth + "]", {}},
        ManifestCase{"the running version", manifest({update("\"0.4.1\"")}), {}},
        ManifestCase{"0.4.10", manifest({update("\"0.4.10\"")}), {"update 0.4.10"}},
        ManifestCase{"0.10.0", manifest({update("\"0.10.0\"")}), {"update 0.10.0"}},
        ManifestCase{"1.0.0", manifest({update("\"1.0.0\"")}), {"update 1.0.0"}},
        ManifestCase{"older", manifest({update("\"0.4.0\"")}), {}},
        ManifestCase{"two parts", manifest({update("\"1.0\"")}), {}},
        ManifestCase{"leading zero", manifest({update("\"0.4.01\"")}), {}},
        ManifestCase{"leading letter", manifest({update("\"v0.5.0\"")}), {}},
        ManifestCase{"suffix", manifest({update("\"0.5.0-beta\"")}), {}},
        ManifestCase{"version as a number", manifest({update("0.5")}), {}},
        ManifestCase{"skipped", kBoth, {"announcement 7"}, "0.5.0"},
        ManifestCase{
            "a later one than the skipped", manifest({update("\"0.5.1\"")}), {"update 0.5.1"}, "0.5.0"},
        ManifestCase{"dismissed", kBoth, {"update 0.5.0"}, "", "7"},
        ManifestCase{"dismissed a later one", kBoth, {"update 0.5.0"}, "", "12"},
        ManifestCase{"dismissed an earlier one", kBoth, {"update 0.5.0", "announcement 7"}, "", "6"},
        ManifestCase{"dismissed text", kBoth, {"update 0.5.0", "announcement 7"}, "", "abc"},
        ManifestCase{"dismissed with a leading zero", kBoth, {"update 0.5.0", "announcement 7"}, "", "08"},
        ManifestCase{"id 0", manifest({announcement("0")}), {}},
        ManifestCase{"id as a string", manifest({announcement("\"7\"")}), {}},
        ManifestCase{"id of 19 digits", manifest({announcement("1234567890123456789")}), {}},
        ManifestCase{"id 7.0", manifest({announcement("7.0")}), {}},
        ManifestCase{"id 7e0", manifest({announcement("7e0")}), {}},
        ManifestCase{"id -7", manifest({announcement("-7")}), {}},
        ManifestCase{"http download page",
                     manifest({update("\"0.5.0\"", "http://site.example/download"), announcement("7")}),
                     {"announcement 7"}},
        ManifestCase{"update text elsewhere",
                     manifest({update("\"0.5.0\"", "https://site.example/download",
                                      "https://other.example/apps/velmorant/content.php?update")}),
                     {}},
        ManifestCase{"update text named as an announcement",
                     manifest({update("\"0.5.0\"", "https://site.example/download", kNewsText)}),
                     {}},
        ManifestCase{"update not an object",
                     manifest({"\"update\":\"0.5.0\"", announcement("7")}),
                     {"announcement 7"}},
        ManifestCase{"first of two updates counts",
                     manifest({update("\"0.4.0\""), update("\"0.5.0\""), announcement("7")}),
                     {"announcement 7"}},
        ManifestCase{
            "16 levels deep", manifest({"\"x\":" + nested(15), update("\"0.5.0\"")}), {"update 0.5.0"}},
        ManifestCase{"17 levels deep", manifest({"\"x\":" + nested(16), update("\"0.5.0\"")}), {}},
        ManifestCase{"unclosed string", manifest({update("\"0.5.0\"")}) + "\"", {}},
        ManifestCase{"one ] too many", manifest({"\"x\":[1]]", update("\"0.5.0\"")}), {}},
        ManifestCase{"closing before opening", "][" + kBoth, {}},
        ManifestCase{"brackets and escaped quotes inside strings",
                     manifest({"\"x\":\"[[[[[[[[[[[[[[[[[{{ \\\" ]] \\\\\"", update("\"0.5.0\"")}),
                     {"update 0.5.0"}},
        ManifestCase{"empty", "", {}},
        ManifestCase{"exactly 64 KiB",
                     kBoth + std::string(65536 - kBoth.size(), ' '),
                     {"update 0.5.0", "announcement 7"}},
        ManifestCase{"over 64 KiB", kBoth + std::string(65537 - kBoth.size(), ' '), {}}));

TEST(UpdateManifestSkipped, A129ByteSkippedVersionMatchesNothing) {
    // The text starts with the version on offer and is padded by 124 blanks to 129 bytes; it must
    // not count as a skip, so both messages come back.
    const std::string skipped = "0.5.0" + std::string(124, ' ');
    EXPECT_EQ(parse_update_manifest(kBoth, "0.4.1", skipped, "", &kSite).size(), 2u);
}

TEST(SplitVersion, ThreeNumbersOrNothing) {
    struct Case {
        std::string text;
        bool ok;
    };
    // A part may have 18 digits but not 19. Signs, blanks, empty parts, leading zeros and suffixes
    // are refused, while a lone 0 is fine.
    for (const Case& c : {Case{"0.0.0", true}, Case{"10.20.30", true}, Case{"123456789012345678.0.1", true},
                          Case{"1234567890123456789.0.1", false}, Case{"1.2", false}, Case{"1.2.3.4", false},
                          Case{"1..3", false}, Case{".1.2", false}, Case{"1.2.", false},
                          Case{"01.2.3", false}, Case{" 1.2.3", false}, Case{"1.2.3 ", false},
                          Case{"1.2.3-beta", false}, Case{"1.+2.3", false}, Case{"", false}}) {
        // The entry already there shows how the output is treated: success appends three parts,
        // giving 4, and failure leaves the vector at 1.
        std::vector<std::string> parts{"kept"};
        EXPECT_EQ(split_version(c.text, &parts), c.ok) << c.text;
        EXPECT_EQ(parts.size(), c.ok ? 4u : 1u) << c.text;
    }
    std::vector<std::string> parts;
    ASSERT_TRUE(split_version("7.0.12", &parts));
    EXPECT_EQ(parts, (std::vector<std::string>{"7", "0", "12"}));
}

TEST(NewerVersion, PartsCompareAsNumbers) {
    struct Case {
        std::string candidate, current;
        bool newer;
    };
    // Compared as text, 0.4.10 would sort before 0.4.9 and 10.0.0 before 9.99.99. A current
    // version that cannot be split gives false, so nothing counts as newer than it.
    for (const Case& c :
         {Case{"0.4.10", "0.4.9", true}, Case{"0.4.9", "0.4.10", false}, Case{"10.0.0", "9.99.99", true},
          Case{"1.2.3", "1.2.3", false}, Case{"1.3.0", "1.2.9", true}, Case{"2.0.0", "x", false},
          Case{"999999999999999999.0.0", "99999999999999999.0.0", true}})
        EXPECT_EQ(newer_version(c.candidate, c.current), c.newer) << c.candidate << " over " << c.current;
}

} // namespace
} // namespace velmorant::ui
