// Target ids as the user reads them, and the live source values the editors show.
#include <gtest/gtest.h>

#include <memory>

#include "model/make_module.h"
#include "pages/linking/modulation_targets.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// The list order becomes the display order, so a test can show slots in a different order from
// their indices.
Patch with_oscillators(std::initializer_list<std::pair<int, OscKind>> slots) {
    Patch patch;
    for (auto [slot, kind] : slots) {
        patch.oscillators[slot].kind = kind;
        patch.osc_order.items[patch.osc_order.count++] = slot;
    }
    return patch;
}

// Appends to the rack. The order of calls matters, because modules of the same type are numbered
// by their place.
void add_module(Patch& patch, ModuleData module) {
    patch.rack.modules[patch.rack.count++] = module;
}

// Display order is 2, 0, 1, so slot 2 takes the plain name and slot 0 becomes the second. The SUB
// does not count towards the BLEND numbers.
TEST(OscName, CountsSlotsOfTheSameKindInDisplayOrder) {
    Patch patch =
        with_oscillators({{2, OscKind::Blend}, {0, OscKind::Blend}, {1, OscKind::Blend}, {3, OscKind::Sub}});
    EXPECT_EQ(osc_name(patch, 2), "OSC A");
    EXPECT_EQ(osc_name(patch, 0), "OSC A 2");
    EXPECT_EQ(osc_name(patch, 1), "OSC A 3");
    EXPECT_EQ(osc_name(patch, 3), "SUB");
    EXPECT_EQ(osc_name(patch, 5), "OSC") << "an empty slot";
    EXPECT_EQ(osc_name(patch, 9), "OSC");
}

TEST(DestinationName, NamesOscillatorAndModuleTargets) {
    Patch patch = with_oscillators({{0, OscKind::Sub}, {1, OscKind::Wavetable}});
    add_module(patch, make_module(ModuleType::Eq, 7, 0));
    add_module(patch, make_module(ModuleType::Delay, 8, 0));
    add_module(patch, make_module(ModuleType::Delay, 9, 0));
    struct Row {
        int target;
        const char* name;
    };
    // The number in "EQ 2 FREQ" is the band, while "#2" marks the second module of a type.
    // Parameter 5 is a high cut on the SUB but nothing on the wavetable, so validity depends on
    // the oscillator kind.
    for (Row const& row :
         {Row{osc_target(0, 0), "SUB LEVEL"}, Row{osc_target(0, 5), "SUB HIGH CUT"},
          Row{osc_target(1, 7), "OSC B WT POSITION"}, Row{osc_target(1, 5), "?"},
          Row{module_target(7, 4), "EQ 2 FREQ"}, Row{module_target(7, 0), "EQ 1 GAIN"},
          Row{module_target(8, 0), "DELAY MIX"}, Row{module_target(9, 2), "DELAY#2 FEEDBACK"},
          Row{module_target(12, 0), "?"}, Row{0, "?"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(destination_name(patch, row.target), row.name);
        // Both functions must agree: a target is valid exactly when it has a name.
        EXPECT_EQ(valid_target(patch, row.target), std::string(row.name) != "?");
    }
}

TEST(ModuleShortName, RolesKeepTheirNamesAndPlainEqsAreNumbered) {
    Patch patch;
    ModuleData pre = make_module(ModuleType::Eq, 1, 0);
    // The role replaces the type name and also takes this module out of the count, so the next EQ
    // is "EQ" rather than "EQ#2".
    pre.role = 2;
    add_module(patch, pre);
    add_module(patch, make_module(ModuleType::Eq, 2, 0));
    add_module(patch, make_module(ModuleType::Eq, 3, 0));
    add_module(patch, make_module(ModuleType::Saturator, 4, 0));
    EXPECT_EQ(module_short_name(patch.rack, 1), "PRE");
    EXPECT_EQ(module_short_name(patch.rack, 2), "EQ");
    EXPECT_EQ(module_short_name(patch.rack, 3), "EQ#2");
    EXPECT_EQ(module_short_name(patch.rack, 4), "SAT");
    EXPECT_EQ(module_short_name(patch.rack, 5), "");
}

TEST(ModulationNow, ReportsLiveSourcesOnlyWhenSomethingRuns) {
    auto live = std::make_unique<LiveState>();
    Patch patch;
    float values[kModulators];
    // 7 is a value the function never reports here, so finding it afterwards proves that a false
    // return wrote nothing.
    std::fill(std::begin(values), std::end(values), 7.0f);
    EXPECT_FALSE(modulation_now(patch, nullptr, values));
    EXPECT_FALSE(modulation_now(patch, live.get(), values));
    EXPECT_EQ(values[0], 7.0f) << "untouched";

    // Every source gets a live value, so a 0 or -1 in the result comes from the function's own
    // choice and not from the input.
    for (int i = 0; i < kModulators; ++i) live->modulator_values[i] = 0.5f;
    patch.envelopes[0].on = 1;
    live->key_held = 1;
    ASSERT_TRUE(modulation_now(patch, live.get(), values));
    EXPECT_EQ(values[0], 0.5f);
    EXPECT_EQ(values[1], 0.0f) << "a source that is off reports 0 while a note is held";

    // With no note held, a macro set to manual is enough to make the call succeed. Envelope 0 is
    // still switched on but needs a note, so it reports -1, unlike the 0 of a switched-off source
    // during a note.
    live->key_held = 0;
    patch.mod_is_macro[3] = 1;
    patch.macros[3].manual = 1;
    patch.envelopes[3].on = 1;
    ASSERT_TRUE(modulation_now(patch, live.get(), values));
    EXPECT_EQ(values[3], 0.5f);
    EXPECT_EQ(values[0], -1.0f) << "not running";
}

} // namespace
