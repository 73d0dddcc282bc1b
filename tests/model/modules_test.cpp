/*
 * Pins the static table of module kinds and the table of oscillator targets. One test fixes the
 * names, limits and parameter counts, another checks that the defaults lie in range, and a third
 * fixes which parameters can be modulated. The span of a parameter carries that last fact, with 0
 * meaning that no link may be made to it. Parameters are addressed by index, so their order
 * matters as much as their values.
 */
#include "model/modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace velmorant::ui {
namespace {

// What one table row must hold. The two parameter names are null for a kind without parameters.
struct RowExpectation {
    ModuleType type;
    const char* name;
    int limit;
    int param_count;
    const char* first_param;
    const char* last_param;
};

TEST(ModuleTable, RowsHaveTheirNamesLimitsAndParameterCounts) {
    const RowExpectation rows[] = {
        {ModuleType::Eq, "EQ", 8, 0, nullptr, nullptr},
        {ModuleType::Waveshaper, "WAVESHAPER", 4, 1, "DRY / WET", "DRY / WET"},
        {ModuleType::Flanger, "FLANGER", 4, 3, "WET", "FEEDBACK"},
        {ModuleType::Space, "SPACE", 4, 6, "SPACE", "SIDE LOW CUT"},
        {ModuleType::Saturator, "SATURATOR", 4, 1, "DRIVE", "DRIVE"},
        {ModuleType::HardClip, "HARD CLIP", 4, 1, "DRIVE", "DRIVE"},
        {ModuleType::Phaser, "PHASER", 4, 3, "MIX", "FEEDBACK"},
        {ModuleType::Delay, "DELAY", 4, 3, "MIX", "FEEDBACK"},
        {ModuleType::TubeSaturator, "TUBE SATURATOR", 4, 1, "DRIVE", "DRIVE"},
        {ModuleType::Clipper, "CLIPPER", 4, 3, "DRIVE", "KNEE"},
        {ModuleType::TailGate, "TAIL GATE", 4, 4, "THRESHOLD", "RELEASE"},
        {ModuleType::PitchShift, "PITCH SHIFT", 4, 7, "SEMITONES", "FORMANTS"},
        {ModuleType::Distortion, "DISTORTION", 4, 2, "DRIVE", "MODE"},
        {ModuleType::ChordResonator, "CHORD RESONATOR", 4, 10, "CHORD", "MASK"},
    };
    // Equal sizes make sure that a newly added kind also gets a row here.
    ASSERT_EQ(std::size(rows), kModules.size());
    for (const RowExpectation& row : rows) {
        const ModuleInfo& info = module_info(row.type);
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(info.name, row.name);
        EXPECT_EQ(info.limit, row.limit);
        EXPECT_EQ(info.param_count, row.param_count);
        // The EQ has no parameters, and param_count - 1 would give index -1 for it.
        if (row.first_param != nullptr) {
            EXPECT_STREQ(info.params[0].name, row.first_param);
            EXPECT_STREQ(info.params[info.param_count - 1].name, row.last_param);
        }
        // Unused entries have an empty name, not a null one, so code that prints names needs no
        // null check.
        for (int i = info.param_count; i < kModuleParams; ++i) EXPECT_STREQ(info.params[i].name, "");
    }
}

TEST(ModuleTable, DefaultsLieInsideTheirRangesAndUnusedRowsAreBlank) {
    for (const ModuleInfo& info : kModules) {
        for (int i = 0; i < kModuleParams; ++i) {
            const ParamInfo& p = info.params[i];
            SCOPED_TRACE(std::string(info.name) + " #" + std::to_string(i));
            // Entries past the count are all zero, so the strict min < max check below must not
            // reach them.
            if (i >= info.param_count) {
                EXPECT_EQ(p.min, 0.0f);
                EXPECT_EQ(p.max, 0.0f);
                EXPECT_EQ(p.span, 0.0);
                continue;
            }
            EXPECT_LT(p.min, p.max);
            EXPECT_GE(p.default_value, p.min);
            EXPECT_LE(p.default_value, p.max);
            EXPECT_GE(p.span, 0.0);
            EXPECT_GE(p.decimals, 0);
            EXPECT_LE(p.decimals, 2);
        }
    }
    for (const ParamInfo& p : kOscTargetInfo) {
        EXPECT_GE(p.default_value, p.min);
        EXPECT_LE(p.default_value, p.max);
        // Unlike module parameters, every oscillator target has a positive span; which of them a
        // slot accepts depends on the oscillator's kind.
        EXPECT_GT(p.span, 0.0);
    }
}

// Only these parameters take modulation links; everything else has span 0.
TEST(ModuleTable, ModulationSpansAreExactlyTheLinkableParameters) {
    struct Span {
        ModuleType type;
        int param;
        double span;
    };
    // Spans are compared exactly and as doubles. The delay time runs from 0.2 to 8.0, and its span
    // has to be the double 7.8, which subtracting the two floats would not give. EQ bands are
    // missing here because the EQ has no entries in the parameter table; routes to them are
    // checked against the band count.
    const Span spans[] = {
        {ModuleType::Flanger, 0, 100.0},       {ModuleType::Flanger, 1, 7.8},
        {ModuleType::Flanger, 2, 1.9},         {ModuleType::Saturator, 0, 100.0},
        {ModuleType::HardClip, 0, 100.0},      {ModuleType::Phaser, 0, 100.0},
        {ModuleType::Delay, 0, 100.0},         {ModuleType::Delay, 1, 7.8},
        {ModuleType::Delay, 2, 1.9},           {ModuleType::TubeSaturator, 0, 100.0},
        {ModuleType::PitchShift, 0, 12.0},     {ModuleType::PitchShift, 2, 100.0},
        {ModuleType::Distortion, 0, 100.0},    {ModuleType::ChordResonator, 3, 100.0},
        {ModuleType::ChordResonator, 4, 24.0}, {ModuleType::ChordResonator, 5, 100.0},
    };
    // The count and the list work together: 16 nonzero spans in the table and 16 distinct rows
    // that match leave no room for another linkable parameter.
    int linkable = 0;
    for (const ModuleInfo& info : kModules) {
        for (int i = 0; i < info.param_count; ++i) linkable += info.params[i].span != 0.0 ? 1 : 0;
    }
    EXPECT_EQ(linkable, static_cast<int>(std::size(spans)));
    for (const Span& s : spans) EXPECT_EQ(module_info(s.type).params[s.param].span, s.span);
}

TEST(ModuleTable, SpotValuesMatchTheDesign) {
    const ParamInfo& time = module_info(ModuleType::Delay).params[1];
    EXPECT_STREQ(time.unit, "ms");
    EXPECT_EQ(time.min, 0.2f);
    EXPECT_EQ(time.max, 8.0f);
    EXPECT_EQ(time.default_value, 4.0f);
    EXPECT_EQ(time.decimals, 2);
    const ParamInfo& feedback = module_info(ModuleType::Flanger).params[2];
    EXPECT_EQ(feedback.min, -0.95f);
    EXPECT_EQ(feedback.default_value, 0.55f);
    EXPECT_STREQ(feedback.unit, "");
    EXPECT_EQ(module_info(ModuleType::TailGate).params[1].min, 0.1f);
    EXPECT_EQ(module_info(ModuleType::Clipper).params[2].default_value, -6.0f);
    EXPECT_EQ(module_info(ModuleType::Space).params[5].default_value, 300.0f);
    EXPECT_STREQ(module_info(ModuleType::Space).params[1].unit, "x");
    // 4095 is twelve bits, all set.
    EXPECT_EQ(module_info(ModuleType::ChordResonator).params[9].max, 4095.0f);
    EXPECT_EQ(module_info(ModuleType::PitchShift).params[4].default_value, 1.0f);

    // The order is the parameter index inside a target id: 5 is HIGH CUT, 6 is BLEND and 7 is WT
    // POSITION. Moving an entry would make existing routes point at a different parameter.
    const char* names[] = {"LEVEL", "OCTAVE",   "SEMITONE", "FINE",
                           "PHASE", "HIGH CUT", "BLEND",    "WT POSITION"};
    const double spans[] = {1, 3, 12, 100, 360, 5, 1, 1};
    for (int i = 0; i < kOscTargets; ++i) {
        EXPECT_STREQ(kOscTargetInfo[i].name, names[i]);
        EXPECT_EQ(kOscTargetInfo[i].span, spans[i]);
    }
    // The default is a plain value of 20000, while the unit and the span of 5 are in octaves.
    EXPECT_EQ(kOscTargetInfo[5].default_value, 20000.0f);
    EXPECT_STREQ(kOscTargetInfo[5].unit, "oct");
}

} // namespace
} // namespace velmorant::ui
