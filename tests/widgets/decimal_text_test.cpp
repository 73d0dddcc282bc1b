// Numbers to text and back without the locale: fixed decimals with rounding and no negative zero,
// and parsing that takes a whole signed number between blanks and nothing else.
#include "widgets/decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using velmorant::ui::decimal_text;
using velmorant::ui::leading_decimal;
using velmorant::ui::parse_decimal;
using velmorant::ui::signed_decimal_text;

// Serves the signed table further down; the first test has a local variable of the same name that
// hides it.
double inf() {
    return std::numeric_limits<double>::infinity();
}

struct PrintCase {
    double value;
    int decimals;
    const char* text;
};

// The sign is decided after rounding: -0.04 to one decimal is a plain 0.0, while -0.06 becomes
// -0.1. The number of decimals is held between 0 and 17, so 40 prints 17 of them and -3 prints
// none.
TEST(DecimalText, PrintsFixedDecimals) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<PrintCase> cases = {
        {0.5, 2, "0.50"},
        {1234.5678, 1, "1234.6"},
        {-3.26, 1, "-3.3"},
        {2.6, 0, "3"},
        {-0.04, 1, "0.0"},
        {-0.0, 2, "0.00"},
        {-0.06, 1, "-0.1"},
        {1e21, 0, "1000000000000000000000"},
        {0.125, 40, "0.12500000000000000"},
        {7.0, -3, "7"},
        {inf, 2, "inf"},
        {-inf, 1, "-inf"},
    };
    for (const PrintCase& c : cases) EXPECT_EQ(decimal_text(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(decimal_text(std::numeric_limits<double>::quiet_NaN(), 1), "nan");
    // The longest case: a sign, the 309 integer digits of the largest double, the point and 17
    // decimals make 328 characters.
    EXPECT_EQ(decimal_text(-std::numeric_limits<double>::max(), 17).size(), 309u + 1 + 1 + 17);
}

struct ParseCase {
    const char* text;
    bool ok;
    double value;
};

TEST(DecimalText, ParsesAWholeFiniteNumberOnly) {
    const std::vector<ParseCase> cases = {
        {"0.5", true, 0.5},  {"  -12.25\t", true, -12.25},
        {"+3", true, 3},     {"1e3", true, 1000},
        {".5", true, 0.5},   {"-0", true, -0.0},
        {"0,5", false, 0},   {"12 dB", false, 0},
        {"", false, 0},      {"   ", false, 0},
        {"+-1", false, 0},   {"++1", false, 0},
        {"inf", false, 0},   {"nan", false, 0},
        {"1e999", false, 0}, {"0x10", false, 0},
        {"1 2", false, 0},   {"-", false, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 99, so a refused text that still writes to the output is noticed.
        double out = 99.0;
        EXPECT_EQ(parse_decimal(c.text, out), c.ok);
        // Negative zero compares equal to zero, so this does not check the sign kept for "-0".
        EXPECT_EQ(out, c.ok ? c.value : 99.0);
    }
    // For a value just above 0.3, 17 decimals are 17 significant digits, enough to restore a
    // double exactly.
    double round_trip = 0.0;
    ASSERT_TRUE(parse_decimal(decimal_text(0.1 + 0.2, 17), round_trip));
    EXPECT_EQ(round_trip, 0.1 + 0.2);
}

// The plus depends on the rounded text and not on the raw value, so -0.04 to one decimal gets one.
TEST(DecimalText, SignedTextsCarryAPlusUnlessNegative) {
    const std::vector<PrintCase> cases = {
        {0.5, 2, "+0.50"},  {12.0, 1, "+12.0"}, {-3.0, 1, "-3.0"},
        {-0.04, 1, "+0.0"}, {0.0, 0, "+0"},     {-inf(), 0, "-inf"},
    };
    for (const PrintCase& c : cases) EXPECT_EQ(signed_decimal_text(c.value, c.decimals), c.text) << c.value;
}

// What a typed entry takes: the number at the start, whatever follows it.
TEST(DecimalText, LeadingNumberIgnoresWhatFollows) {
    // Reading stops at the first character that cannot continue the number: "1.5.3" gives 1.5 and
    // "0,5" gives 0. There must still be a finite number at the start, so "1e999" is refused as a
    // whole and not read as 1.
    const std::vector<ParseCase> cases = {
        {"-.5", true, -0.5}, {"+2.5", true, 2.5}, {"12 dB", true, 12}, {"1.5.3", true, 1.5},
        {"3-4", true, 3},    {"  7", true, 7},    {"0,5", true, 0},    {"+-", false, 0},
        {"++1", false, 0},   {"-", false, 0},     {".", false, 0},     {"", false, 0},
        {"x1", false, 0},    {"1e999", false, 0}, {"nan", false, 0},   {"-inf", false, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        double out = 99.0;
        EXPECT_EQ(leading_decimal(c.text, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : 99.0);
    }
}

} // namespace
