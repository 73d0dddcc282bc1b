/*
 * Runs a table of addresses through safe_https_url, one test per row, and compares the verdict
 * with the one in the row. Several rows sit on either side of one rule, such as a '@' in the
 * authority (refused) and in the path (accepted), so a check that is too strict shows up as well
 * as one that is too lax.
 */
#include "community/safe_https_url.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velmorant::ui {
namespace {

struct UrlCase {
    const char* name;
    std::string url;
    bool safe;
    // Found by gtest through argument-dependent lookup; without it a failing row would be printed
    // as the raw bytes of the struct.
    friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
};

class SafeHttpsUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(SafeHttpsUrl, OnlyPlainHttpsAddressesPass) {
    EXPECT_EQ(safe_https_url(GetParam().url), GetParam().safe) << GetParam().url;
}

const std::string kLongPath = "https://example.invalid/" + std::string(2048 - 24, 'p');

// Row names become test names, so they must be unique and free of spaces and punctuation. The nul
// row needs its explicit length: 24 bytes of address, the 'a' and the NUL make 26, whereas a plain
// literal would stop before the NUL.
INSTANTIATE_TEST_SUITE_P(
    Urls, SafeHttpsUrl,
    testing::Values(UrlCase{"oneByteHost", "https://a", true}, UrlCase{"schemeAlone", "https://", false},
                    UrlCase{"empty", "", false}, UrlCase{"length2048", kLongPath, true},
                    UrlCase{"length2049", kLongPath + "p", false},
                    UrlCase{"plainHttp", "http://example.invalid/", false},
                    UrlCase{"upperCaseScheme", "HTTPS://example.invalid/", false},
                    UrlCase{"atInAuthority", "https://user@example.invalid/", false},
                    UrlCase{"atInPath", "https://example.invalid/a@b", true},
                    UrlCase{"atAfterQuery", "https://example.invalid?x=@", true},
                    UrlCase{"authorityBeginsWithDash", "https://-example.invalid/", false},
                    UrlCase{"dashInsideHost", "https://ex-ample.invalid/", true},
                    UrlCase{"ninthByteSlash", "https:///example.invalid", false},
                    UrlCase{"emptyAuthorityBeforeQuery", "https://?q", false},
                    UrlCase{"emptyAuthorityBeforeFragment", "https://#f", false},
                    UrlCase{"space", "https://example.invalid/a b", false},
                    UrlCase{"tab", "https://example.invalid/a\tb", false},
                    UrlCase{"lineFeed", "https://example.invalid/\n", false},
                    UrlCase{"nul", std::string("https://example.invalid/a\0b", 26), false},
                    UrlCase{"delete", "https://example.invalid/\x7f", false},
                    UrlCase{"backslash", "https://example.invalid\\@evil.invalid/", false},
                    UrlCase{"utf8Path", "https://example.invalid/caf\xc3\xa9", true},
                    UrlCase{"portAndQuery", "https://127.0.0.1:8443/x?y=1#z", true}),
    [](const testing::TestParamInfo<UrlCase>& p) { return p.param.name; });

} // namespace
} // namespace velmorant::ui
