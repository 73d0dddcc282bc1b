// The parameter helpers: conversions between plain and normalised values, texts both ways, list
// entries and the container's lookup.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "vst3/parameters.h"
#include "vst3/ustring.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Keeps only the low byte of each unit, which is enough for the ASCII texts used here. A null
// pointer gives an empty string.
std::string narrow(const char16* text) {
    std::string out;
    for (; text && *text; ++text) out += char(*text);
    return out;
}

std::string text_of(const Parameter& p, double normalized) {
    // Zeroed first, so the buffer reads as empty text if toString writes nothing.
    String128 text{};
    p.toString(normalized, text);
    return narrow(text);
}

TEST(VstParameter, PlainParameterIsItsOwnNormalisedValueClampedToUnitRange) {
    Parameter p(u"Master", 1, u"dB", 0.8, 0);
    EXPECT_EQ(p.getInfo().id, 1u);
    EXPECT_EQ(narrow(p.getInfo().title), "Master");
    EXPECT_EQ(narrow(p.getInfo().units), "dB");
    EXPECT_DOUBLE_EQ(p.getInfo().defaultNormalizedValue, 0.8);
    EXPECT_DOUBLE_EQ(p.getNormalized(), 0.8);
    EXPECT_DOUBLE_EQ(p.toPlain(0.25), 0.25);
    EXPECT_DOUBLE_EQ(p.toNormalized(0.25), 0.25);
    // The return value tells whether the stored value changed. The limit applies first: 1.7 is
    // stored as 1.0, so setting 1.0 afterwards counts as no change.
    EXPECT_TRUE(p.setNormalized(1.7));
    EXPECT_DOUBLE_EQ(p.getNormalized(), 1.0);
    EXPECT_FALSE(p.setNormalized(1.0)) << "no change";
    EXPECT_TRUE(p.setNormalized(-3.0));
    EXPECT_DOUBLE_EQ(p.getNormalized(), 0.0);
    EXPECT_EQ(text_of(p, 0.5), "0.5000");
    double value = 0;
    ASSERT_TRUE(p.fromString(u"0.25", value));
    EXPECT_DOUBLE_EQ(value, 0.25);
    EXPECT_FALSE(p.fromString(u"loud", value));
}

// With a step count of 1 the text switches just above the middle: 0.5 still reads Off.
TEST(VstParameter, TwoStepParameterReadsOnAndOff) {
    Parameter p(u"Legato", 28, nullptr, 0.0, 1);
    EXPECT_EQ(text_of(p, 0.0), "Off");
    EXPECT_EQ(text_of(p, 0.5), "Off");
    EXPECT_EQ(text_of(p, 0.51), "On");
    EXPECT_EQ(text_of(p, 1.0), "On");
}

TEST(VstRangeParameter, ConvertsLinearlyBetweenItsBounds) {
    struct Case {
        double min, max, plain, normalized;
    };
    // Plain is min + normalized * (max - min): 40 + 0.5 * 260 = 170, and -24 + 0.25 * 48 = -12.
    const Case cases[] = {
        {40, 300, 40, 0.0}, {40, 300, 300, 1.0},  {40, 300, 170, 0.5},
        {-24, 24, 0, 0.5},  {-24, 24, -12, 0.25}, {0, 20000, 5000, 0.25},
    };
    for (const Case& c : cases) {
        // The last argument is the default as a plain value, which must appear normalised in the
        // info.
        RangeParameter p(u"R", 2, u"BPM", c.min, c.max, c.plain);
        EXPECT_NEAR(p.getInfo().defaultNormalizedValue, c.normalized, 1e-12) << c.min << ".." << c.max;
        EXPECT_NEAR(p.toPlain(c.normalized), c.plain, 1e-9);
        EXPECT_NEAR(p.toNormalized(c.plain), c.normalized, 1e-12);
    }
}

TEST(VstRangeParameter, TextsArePlainValuesAndInputIsLimitedToTheRange) {
    RangeParameter p(u"Tempo", 2, u"BPM", 40, 300, 120);
    EXPECT_EQ(text_of(p, 0.5), "170.0000");
    double normalized = -1;
    ASSERT_TRUE(p.fromString(u"300", normalized));
    EXPECT_DOUBLE_EQ(normalized, 1.0);
    // Typed numbers beyond the range are accepted and limited, here to 300, while the empty text
    // below is refused.
    ASSERT_TRUE(p.fromString(u"1000", normalized));
    EXPECT_DOUBLE_EQ(normalized, 1.0);
    ASSERT_TRUE(p.fromString(u"0", normalized));
    EXPECT_DOUBLE_EQ(normalized, 0.0);
    EXPECT_FALSE(p.fromString(u"", normalized));
}

TEST(VstRangeParameter, SteppedRangeGivesWholeValues) {
    RangeParameter p(u"Steps", 3, nullptr, 0, 4, 0, 4);
    EXPECT_DOUBLE_EQ(p.toPlain(0.0), 0.0);
    // Four steps make five equal slots: 0.49 * 5 = 2.45, cut to 2. In the other direction 3
    // becomes 3 / 4 = 0.75.
    EXPECT_DOUBLE_EQ(p.toPlain(0.49), 2.0);
    EXPECT_DOUBLE_EQ(p.toPlain(1.0), 4.0);
    EXPECT_DOUBLE_EQ(p.toNormalized(3.0), 0.75);
    EXPECT_EQ(text_of(p, 0.75), "3");
}

// The limit must hold for typed whole numbers too: 1000 ends at step 4 and -7 at step 0.
TEST(VstRangeParameter, SteppedRangeTextsStayWithinTheBounds) {
    RangeParameter p(u"Steps", 3, nullptr, 0, 4, 0, 4);
    struct Case {
        const char16* text;
        double normalized;
    };
    for (const Case c : {Case{u"3", 0.75}, Case{u"1000", 1.0}, Case{u"-7", 0.0}}) {
        double normalized = -1;
        ASSERT_TRUE(p.fromString(c.text, normalized));
        EXPECT_DOUBLE_EQ(normalized, c.normalized) << narrow(c.text);
    }
}

TEST(VstStringListParameter, EntriesGiveStepsAndTextsBothWays) {
    StringListParameter p(u"Pitch Algorithm", 18);
    EXPECT_EQ(p.getInfo().flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    p.appendString(u"Granular");
    EXPECT_EQ(p.getInfo().stepCount, 0) << "one entry, no steps";
    // With a single entry there are no steps to divide by, and any position means entry 0.
    EXPECT_DOUBLE_EQ(p.toPlain(0.7), 0.0);
    p.appendString(u"Phase vocoder");
    p.appendString(u"Signalsmith");
    EXPECT_EQ(p.getInfo().stepCount, 2);

    struct Case {
        double normalized;
        const char* text;
    };
    // Three entries split the range into thirds: 0.33 * 3 = 0.99 gives entry 0, 0.34 * 3 = 1.02
    // gives entry 1. At 1.0 the product is 3 and must be held to the last index, 2.
    const Case cases[] = {{0.0, "Granular"},      {0.33, "Granular"},    {0.34, "Phase vocoder"},
                          {0.5, "Phase vocoder"}, {0.67, "Signalsmith"}, {1.0, "Signalsmith"}};
    for (const Case& c : cases) EXPECT_EQ(text_of(p, c.normalized), c.text) << c.normalized;

    double normalized = -1;
    ASSERT_TRUE(p.fromString(u"Signalsmith", normalized));
    EXPECT_DOUBLE_EQ(normalized, 1.0);
    ASSERT_TRUE(p.fromString(u"Phase vocoder", normalized));
    EXPECT_DOUBLE_EQ(normalized, 0.5);
    // Only a whole entry matches, not the beginning of one.
    EXPECT_FALSE(p.fromString(u"Phase", normalized));
    EXPECT_TRUE(p.replace(0, u"Grains"));
    EXPECT_EQ(text_of(p, 0.0), "Grains");
    // The valid indices are 0 to 2, and replace does not append.
    EXPECT_FALSE(p.replace(3, u"None"));
}

// Limiting has to come before any conversion to an integer step, because casting 1e300 or a NaN to
// int is undefined. A NaN also fails ordinary comparisons, so it needs its own path to the lower
// end.
TEST(VstParameter, HostValuesOutsideTheUnitRangeReadAsItsNearestEnd) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kHuge = 1e300;
    RangeParameter steps(u"Steps", 3, nullptr, 0, 4, 0, 4);
    StringListParameter list(u"Pitch Algorithm", 18);
    list.appendString(u"Granular");
    list.appendString(u"Phase vocoder");
    list.appendString(u"Signalsmith");
    struct Case {
        double normalized;
        double plain;
        const char* text;
    };
    for (const Case c :
         {Case{-0.5, 0.0, "Granular"}, Case{-kHuge, 0.0, "Granular"}, Case{kNaN, 0.0, "Granular"},
          Case{1.5, 4.0, "Signalsmith"}, Case{kHuge, 4.0, "Signalsmith"}}) {
        EXPECT_DOUBLE_EQ(steps.toPlain(c.normalized), c.plain) << c.normalized;
        EXPECT_EQ(text_of(list, c.normalized), c.text) << c.normalized;
    }

    Parameter plain(u"Master", 1, u"dB", 0.8, 0);
    // Storing differs from reading: a NaN reads as the lower end, but setNormalized refuses it and
    // keeps 0.8.
    EXPECT_FALSE(plain.setNormalized(kNaN)) << "a NaN changes nothing";
    EXPECT_DOUBLE_EQ(plain.getNormalized(), 0.8);
}

TEST(VstParameterContainer, KeepsOrderAndFindsById) {
    ParameterContainer container;
    container.addParameter(u"Master", u"dB", 0, 0.8, ParameterInfo::kCanAutomate, 1);
    // The test neither keeps nor deletes this object; it is left to the container.
    container.addParameter(new RangeParameter(u"Tempo", 2, u"BPM", 40, 300, 120));
    // Added at index 2, so its id becomes 2, equal to Tempo's. The count of 3 shows that both
    // entries are kept.
    container.addParameter(u"Auto id");
    ASSERT_EQ(container.getParameterCount(), 3);
    EXPECT_EQ(container.getParameterByIndex(1)->getInfo().id, 2u);
    EXPECT_EQ(container.getParameterByIndex(2)->getInfo().id, 2u) << "without a tag the index is the id";
    // Looks up by id, not position: id 1 is Master at index 0, while index 1 holds Tempo.
    EXPECT_EQ(narrow(container.getParameter(1)->getInfo().title), "Master");
    EXPECT_EQ(container.getParameter(7), nullptr);
    EXPECT_EQ(container.getParameterByIndex(3), nullptr);
    EXPECT_EQ(container.getParameterByIndex(-1), nullptr);
    container.removeAll();
    EXPECT_EQ(container.getParameterCount(), 0);
    // Lookup by id must forget the removed entries as well, or it would return a stale pointer.
    EXPECT_EQ(container.getParameter(1), nullptr);
}

TEST(VstUString, CopiesAreCutToTheBufferAndTerminated) {
    // Four units hold three characters and the terminator.
    char16 small[4];
    UString(small, 4).fromAscii("VELMORANT");
    EXPECT_EQ(narrow(small), "VEL");
    UString(small, 4).assign(u"ab");
    // Without a new terminator the old third letter would remain and this would read "abL".
    EXPECT_EQ(narrow(small), "ab");
    // Two characters are already there, so one more fits before the terminator.
    UString(small, 4).append(u"cdef");
    EXPECT_EQ(narrow(small), "abc");
}

} // namespace
