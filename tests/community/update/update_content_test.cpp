/*
 * Tests the steps between a manifest and a finished message: which text addresses are allowed,
 * what counts as a successful download, which texts are kept, and which image lines lead to a
 * picture. The address rules are tested on strings alone; the rest fetches from the local site.
 * There a test puts files, calls http_get or fetch_message_content with the site's setting, and
 * compares the result with the log of fetched paths. The log matters because a refused address
 * must cause no request at all, which a false result alone would not show.
 */
#include "community/update/update_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "tests/community/ca_directory.h"
#include "tests/community/update/site_fixture.h"

namespace velmorant::ui {
namespace {

const community::ServiceSetting kSite{"https://site.example", ""};

struct UrlCase {
    std::string url;
    bool update;       // allowed as an update text
    bool announcement; // allowed as an announcement text
    // Names a failing case by its address in GoogleTest's output.
    friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }
};

class AllowedContentUrl : public testing::TestWithParam<UrlCase> {};

// Each address is judged once as each kind, so a row also shows that update-7.md is refused as an
// announcement and announcement-7.md as an update.
TEST_P(AllowedContentUrl, OnlyTheContentScriptAndNumberedFilesOfTheirKindOnTheSite) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(allowed_content_url(c.url, "update", &kSite), c.update);
    EXPECT_EQ(allowed_content_url(c.url, "announcement", &kSite), c.announcement);
}

const std::string kFiles = "https://site.example/apps/velmorant/announcements/";

// The script needs its question mark, though the query may be empty, and serves both kinds.
// Scheme, host and port must all equal the site's. A file number has 1 to 18 digits and no leading
// zero, so 0 and 07 fail. The limit is on length: the 19-digit number here would still fit a
// signed 64-bit integer, yet it is refused.
INSTANTIATE_TEST_SUITE_P(
    Urls, AllowedContentUrl,
    testing::Values(UrlCase{"https://site.example/apps/velmorant/content.php?", true, true},
                    UrlCase{"https://site.example/apps/velmorant/content.php?id=3&lang=de", true, true},
                    UrlCase{"https://site.example/apps/velmorant/content.php", false, false},
                    UrlCase{"https://site.example/apps/velmorant/content.phpx?", false, false},
                    UrlCase{"http://site.example/apps/velmorant/content.php?", false, false},
                    UrlCase{"https://site.example/apps/velmorant/content.php?a b", false, false},
                    UrlCase{"https://other.example/apps/velmorant/content.php?", false, false},
                    UrlCase{"https://site.example.other/apps/velmorant/content.php?", false, false},
                    UrlCase{"https://site.example:8443/apps/velmorant/content.php?", false, false},
                    UrlCase{kFiles + "announcement-7.md", false, true},
                    UrlCase{kFiles + "update-7.md", true, false},
                    UrlCase{kFiles + "announcement-123456789012345678.md", false, true},
                    UrlCase{kFiles + "announcement-1234567890123456789.md", false, false},
                    UrlCase{kFiles + "announcement-0.md", false, false},
                    UrlCase{kFiles + "announcement-07.md", false, false},
                    UrlCase{kFiles + "announcement-.md", false, false},
                    UrlCase{kFiles + "announcement-7a.md", false, false},
                    UrlCase{kFiles + "announcement-7.md?x", false, false},
                    UrlCase{kFiles + "announcement-7.mdx", false, false},
                    UrlCase{kFiles + "announcement7.md", false, false},
                    UrlCase{kFiles + "news-7.md", false, false},
                    UrlCase{kFiles + "sub/announcement-7.md", false, false}));

TEST(AllowedContentUrlSetting, TheOriginComesFromTheServiceSettingByDefault) {
    // The setting ends in a slash and the address below has only one before apps, so a trailing
    // slash in the setting must not count as part of the origin.
    setenv("VELMORANT_COMMUNITY_URL", "https://configured.example/", 1);
    EXPECT_TRUE(allowed_content_url("https://configured.example/apps/velmorant/content.php?x", "update"));
    EXPECT_FALSE(allowed_content_url("https://site.example/apps/velmorant/content.php?x", "update"));
    // Reached even when a check above fails, since EXPECT does not leave the test; later tests
    // then do not see this origin.
    unsetenv("VELMORANT_COMMUNITY_URL");
}

class HttpGet : public test::SiteSuite {};

// The limit is inclusive: with a limit of 100, 100 bytes pass and 101 fail outright instead of
// being cut. An empty body, a 201 and a redirect fail too.
TEST_F(HttpGet, OnlyACompleteNonEmpty200WithinTheLimitCounts) {
    struct Case {
        std::string path;
        std::size_t limit;
        bool ok;
    };
    // this-> is needed: inside its own initialiser the plain name already means the new variable,
    // which hides the function. The variable exists because http_get takes the setting by pointer.
    const community::ServiceSetting site = this->site();
    for (const Case& c : {Case{"/test/bytes?n=100", 100, true}, Case{"/test/bytes?n=101", 100, false},
                          Case{"/test/bytes?n=0", 100, false}, Case{"/test/status?code=404", 100, false},
                          Case{"/test/status?code=201", 100, false}, Case{"/test/redirect", 100, false}}) {
        std::string body;
        EXPECT_EQ(http_get(url(c.path), &body, nullptr, c.limit, &site), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(body, std::string(100, 'x'));
        }
    }
}

TEST_F(HttpGet, UntrustedUnsafeOrStoppedAddressesFetchNothing) {
    put("/apps/velmorant/x", "body");
    const community::ServiceSetting site = this->site();
    // The right origin but no CA file, so the local certificate is checked against the system
    // store and only the trust differs from the working setting.
    const community::ServiceSetting system_store{service_->origin(), ""};
    std::string body;
    EXPECT_FALSE(http_get(url("/apps/velmorant/x"), &body, nullptr, 100, &system_store))
        << "the test CA is in no system store: verification stays on";
    // Set before the call, so the request must not even begin.
    const std::atomic<bool> stopped{true};
    EXPECT_FALSE(http_get(url("/apps/velmorant/x"), &body, &stopped, 100, &site));
    // Right host and port but plain http, then https on a host other than the site's. The .invalid
    // ending is reserved and names no real host.
    EXPECT_FALSE(http_get("http://127.0.0.1:" + std::to_string(service_->port()) + "/apps/velmorant/x", &body,
                          nullptr, 100, &site));
    EXPECT_FALSE(http_get("https://velmorant.invalid/apps/velmorant/x", &body, nullptr, 100, &site));
    // One check covers all four refusals above. The fetch that follows uses the same path with the
    // right setting and succeeds, so none of them failed merely because the file was absent.
    EXPECT_TRUE(fetched().empty());
    EXPECT_TRUE(http_get(url("/apps/velmorant/x"), &body, nullptr, 100, &site));
    EXPECT_EQ(body, "body");
    EXPECT_EQ(fetched(), std::vector<std::string>{"/apps/velmorant/x"});
}

TEST_F(HttpGet, TheCaFileReplacesTheSystemStore) {
    const test::CaDirectoryStandIn store(service_->ca_file());
    if (!store.skip_reason().empty()) GTEST_SKIP() << store.skip_reason();
    put("/apps/velmorant/x", "body");
    ASSERT_TRUE(store.directory_trusts(url("/apps/velmorant/x")));
    struct Case {
        std::string ca_file;
        int fetched;
    };
    // The wrong CA must give 0 although the directory would trust the site; the site's own CA
    // gives 1, which also requires the right body.
    for (const Case& c : std::vector<Case>{{store.other_ca(), 0}, {service_->ca_file(), 1}}) {
        const community::ServiceSetting setting{service_->origin(), c.ca_file};
        const int got = store.run([&] {
            std::string body;
            return http_get(url("/apps/velmorant/x"), &body, nullptr, 100, &setting) && body == "body" ? 1
                                                                                                       : 0;
        });
        EXPECT_EQ(got, c.fetched) << c.ca_file;
    }
}

class MessageText : public test::SiteSuite,
                    public testing::WithParamInterface<std::pair<std::string, bool>> {};

// A text with one bad byte is dropped whole, not repaired, and an accepted one is kept byte for
// byte, including its CRLF line ends.
TEST_P(MessageText, ControlBytesAndMalformedUtf8DropTheMessage) {
    const auto& [text, kept] = GetParam();
    put("/apps/velmorant/content.php?t", text);
    UpdateMessage message;
    message.markdown_url = url("/apps/velmorant/content.php?t");
    const community::ServiceSetting site = this->site();
    EXPECT_EQ(fetch_message_content(message, nullptr, &site), kept);
    if (kept) {
        EXPECT_EQ(message.markdown, text);
    }
}

using TextCase = std::pair<std::string, bool>;
// Tab, CR, LF and 0x7F are allowed; other bytes below 0x20 are not. The edge row holds the last
// valid sequences before a limit: U+10FFFF, U+D7FF just below the surrogates, and U+FFFF. One step
// further, U+110000 and the surrogate U+D800 are refused, as are overlong, lone and cut sequences.
// The NUL text passes its length of 10, because a plain literal would end at the NUL and leave a
// text that is kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageText,
    testing::Values(TextCase{"# New\nplain text", true}, TextCase{"del \x7f and tab\t", true},
                    TextCase{"crlf\r\nends\r\n", true},
                    TextCase{"keys \xF0\x9F\x8E\xB9 \xE2\x82\xAC \xC3\xA9", true},
                    TextCase{"edge \xF4\x8F\xBF\xBF \xED\x9F\xBF \xEF\xBF\xBF", true},
                    TextCase{"vertical \x0B tab", false}, TextCase{std::string("nul \0 byte", 10), false},
                    TextCase{"overlong \xC0\x80", false}, TextCase{"overlong \xE0\x80\xAF", false},
                    TextCase{"surrogate \xED\xA0\x80", false}, TextCase{"too high \xF4\x90\x80\x80", false},
                    TextCase{"lead \xF5\x80\x80\x80", false}, TextCase{"lone \x80", false},
                    TextCase{"cut \xE2\x82", false}, TextCase{"escape \x1B[0m", false}));

TEST_F(HttpGet, AMessageWhoseTextCannotBeFetchedIsDropped) {
    put("/apps/velmorant/content.php?gone", "missing", 404);
    UpdateMessage message;
    message.markdown_url = url("/apps/velmorant/content.php?gone");
    const community::ServiceSetting site = this->site();
    EXPECT_FALSE(fetch_message_content(message, nullptr, &site));
}

class PictureLines : public test::SiteSuite {
protected:
    // Fetches a message whose text is `text` ("@" standing for the site's origin) and returns it.
    UpdateMessage fetch(std::string text) {
        // Searches from the start after each replacement, so it ends only because the origin
        // contains no @. For the same reason a test text cannot include a literal @.
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, service_->origin());
        put("/apps/velmorant/content.php?m", text);
        UpdateMessage message;
        message.markdown_url = url("/apps/velmorant/content.php?m");
        const community::ServiceSetting site = this->site();
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // Failed pictures do not make the fetch false; they are only absent from the images.
        EXPECT_TRUE(fetch_message_content(message, nullptr, &site));
        return message;
    }

    // Picture i is i pixels wide and 2 high, so its size tells which one was delivered.
    static void put_pictures(int count) {
        for (int i = 1; i <= count; ++i)
            put("/p/" + std::to_string(i) + ".png", test::make_png(i, 2, CAIRO_FORMAT_ARGB32, 0xFF102030));
    }

    // The pictures fetched, in order.
    static std::vector<std::string> pictures_fetched() {
        // The log also holds the request for the text itself, so only paths that begin with /p/
        // are kept.
        std::vector<std::string> out;
        for (const std::string& path : fetched())
            if (path.rfind("/p/", 0) == 0) out.push_back(path);
        return out;
    }

    // Cuts the origin off each key, which assumes that every picture is stored under its full
    // address on the site.
    static std::vector<std::string> keys(const UpdateMessage& message) {
        std::vector<std::string> out;
        for (const auto& [key, image] : message.images) out.push_back(key.substr(service_->origin().size()));
        return out;
    }
};

TEST_F(PictureLines, OnlyWholeImageLinesOnTheSiteFetchPictures) {
    put_pictures(1);
    struct Case {
        std::string line;
        bool picture;
    };
    // Blanks, a tab and a CR around the image are ignored, but any other text on the line rules it
    // out. So do a bracket inside the caption, a missing parenthesis, an empty address, another
    // host, or a space in the address.
    for (const Case& c : {Case{"  ![A caption](@/p/1.png)  ", true}, Case{"\t![](@/p/1.png)\r", true},
                          Case{"![a](b](@/p/1.png)", false}, Case{"word ![caption](@/p/1.png)", false},
                          Case{"![caption](@/p/1.png) word", false}, Case{"![caption](@/p/1.png", false},
                          Case{"![caption]()", false}, Case{"[caption](@/p/1.png)", false},
                          Case{"![caption](https://other.example/p/1.png)", false},
                          Case{"![caption](@/p/1.png#a b)", false}}) {
        // The log must start empty for each case, or the counts would include earlier lines. The
        // picture is put again after the reset so that a refused line is not mistaken for an
        // absent file.
        service_->control("/control/site-reset", "{}");
        put_pictures(1);
        const UpdateMessage message = fetch("# Title\n" + c.line + "\nmore");
        EXPECT_EQ(message.images.size(), c.picture ? 1u : 0u) << c.line;
        EXPECT_EQ(pictures_fetched().size(), c.picture ? 1u : 0u) << c.line;
    }
}

TEST_F(PictureLines, ThePictureKeepsItsPixelsUnderItsAddress) {
    put_pictures(3);
    const UpdateMessage message = fetch("![three](@/p/3.png)\n");
    ASSERT_EQ(keys(message), (std::vector<std::string>{"/p/3.png"}));
    const Image& image = message.images.begin()->second;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // 3 × 2 pixels make 6 values, equal to the ones put because the colour is opaque.
    EXPECT_EQ(image.pixels, ImagePixels(6, 0xFF102030));
}

TEST_F(PictureLines, AtMostFourAttemptsAndAFailedOneCounts) {
    put_pictures(6);
    // Replaces two of the six pictures: the first fails by its status, the second arrives but
    // cannot be decoded. Both use up an attempt, so 3 and 4 are the last ones tried and 5 and 6
    // are not requested.
    put("/p/1.png", "not found", 404);
    put("/p/2.png", "not a png at all, but long enough");
    const UpdateMessage message = fetch(
        "![](@/p/1.png)\n![](@/p/2.png)\n![](@/p/3.png)\n![](@/p/4.png)\n![](@/p/5.png)\n![](@/p/6.png)");
    EXPECT_EQ(pictures_fetched(), (std::vector<std::string>{"/p/1.png", "/p/2.png", "/p/3.png", "/p/4.png"}));
    EXPECT_EQ(keys(message), (std::vector<std::string>{"/p/3.png", "/p/4.png"}));
}

TEST_F(PictureLines, ARepeatedPictureIsNeitherFetchedNorCountedAgain) {
    put_pictures(6);
    // Six lines name five different pictures. The repeat costs nothing, so 1 to 4 fill the four
    // attempts and only 5 is left out; had the repeat counted, 4 would be missing too.
    const UpdateMessage message =
        fetch("![](@/p/1.png)\n![again](@/p/1.png)\n![](@/p/2.png)\n![](@/p/3.png)\n"
              "![](@/p/4.png)\n![](@/p/5.png)\n");
    EXPECT_EQ(pictures_fetched(), (std::vector<std::string>{"/p/1.png", "/p/2.png", "/p/3.png", "/p/4.png"}));
    EXPECT_EQ(keys(message), (std::vector<std::string>{"/p/1.png", "/p/2.png", "/p/3.png", "/p/4.png"}));
}

TEST_F(PictureLines, PicturesElsewhereDoNotCount) {
    put_pictures(5);
    // The second address is the local machine, but with plain http and no port, so it is not the
    // site's origin. If these two lines used attempts, only pictures 1 and 2 would be fetched.
    const UpdateMessage message = fetch("![](https://other.example/p/1.png)\n![](http://127.0.0.1/p/1.png)\n"
                                        "![](@/p/1.png)\n![](@/p/2.png)\n![](@/p/3.png)\n![](@/p/4.png)\n");
    EXPECT_EQ(keys(message), (std::vector<std::string>{"/p/1.png", "/p/2.png", "/p/3.png", "/p/4.png"}));
}

TEST_F(PictureLines, AfterTheStopNothingMoreIsFetched) {
    put_pictures(1);
    // Put by hand because the fixture's fetch passes no stop flag and expects success. With the
    // flag already set, even the text is not requested, so the log stays empty.
    put("/apps/velmorant/content.php?m", "![](" + url("/p/1.png") + ")");
    UpdateMessage message;
    message.markdown_url = url("/apps/velmorant/content.php?m");
    const community::ServiceSetting site = this->site();
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(fetch_message_content(message, &stop, &site));
    EXPECT_TRUE(fetched().empty());
}

} // namespace
} // namespace velmorant::ui
