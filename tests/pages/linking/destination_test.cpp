// Target ids decoded against a patch, their names, the read-out of link strengths, the live
// source values and the names of the sources.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "model/make_module.h"
#include "pages/linking/destination.h"
#include "pages/linking/modulation_targets.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Checks how a target id is split into a slot and a parameter and resolved against a patch, how
// destinations and strengths read as text, and which modulation sources count as live. The tests
// start from a default Patch, add modules through the two helpers or set oscillator kinds, and
// then query it; the validity tests put the same ids to valid_target and destination_of, so the
// two must agree. The last tests run modulation_now on a shared fixture and source_name over
// several modulator lists. Modules are appended at the rack's count, so a test has to stay within
// the rack's array.
void add_module(Patch& patch, ModuleData module) {
    patch.rack.modules[patch.rack.count++] = module;
}

// The band count is stored as given, even when negative or above sixteen, which the band count
// test relies on. The role changes the name: 2 reads as PRE and 3 as POST.
ModuleData eq(int id, int band_count, int role = 0) {
    ModuleData module = make_module(ModuleType::Eq, id, 0);
    module.band_count = band_count;
    module.role = role;
    return module;
}

TEST(ValidTarget, OscillatorParametersFollowTheKind) {
    struct Row {
        OscKind kind;
        const char* valid; // parameters 0..7
    };
    // One letter per parameter, V where the kind accepts it. Sampler takes 0 to 3, while Blend and
    // Wavetable share 0 to 4 and then differ: 6 belongs to Blend and 7 to Wavetable.
    for (Row const& row :
         {Row{OscKind::Empty, "--------"}, Row{OscKind::Sampler, "VVVV----"}, Row{OscKind::Sub, "VVVVVV--"},
          Row{OscKind::Blend, "VVVVV-V-"}, Row{OscKind::Wavetable, "VVVVV--V"}}) {
        Patch patch;
        patch.oscillators[3].kind = row.kind;
        for (int p = 0; p < kTargetParams; ++p) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(row.kind) << ", parameter " << p);
            // The range test comes first because the row's string covers just the oscillator
            // parameters, while p runs on to kTargetParams.
            bool const expected = p < kOscTargets && row.valid[p] == 'V';
            EXPECT_EQ(valid_target(patch, osc_target(3, p)), expected);
            Destination const d = destination_of(patch, osc_target(3, p));
            // Kind 6 means no destination, 4 the oscillator's level (parameter 0) and 5 its other
            // parameters. The level carries neither a parameter index nor a descriptor, hence the
            // p > 0 in the checks below.
            EXPECT_EQ(d.kind, !expected ? 6 : p == 0 ? 4 : 5);
            EXPECT_EQ(d.slot, expected ? kOscSlotBase + 3 : 0);
            EXPECT_EQ(d.param, expected && p > 0 ? p : -1);
            EXPECT_EQ(d.info, expected && p > 0 ? &kOscTargetInfo[p] : nullptr);
            EXPECT_EQ(d.band, -1);
        }
    }
}

TEST(ValidTarget, OscillatorIdsTheOscillatorRefusesAreLookedUpAsModules) {
    // Stored patches never hold such a module id; a hand-made one shows the order of the rules.
    Patch patch;
    patch.oscillators[0].kind = OscKind::Sampler;
    // The module takes the id that oscillator 0 uses as its slot, so an id the Sampler refuses
    // still finds something to resolve to.
    add_module(patch, eq(kOscSlotBase, 16));
    // An EQ has three parameters per band, so the remainder gives the kind and the quotient the
    // band: 5 is kind 2 of band 1, 9 is kind 0 of band 3, and 47 is kind 2 of band 15, the last
    // one.
    for (int p : {5, 9, 47}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(valid_target(patch, osc_target(0, p)));
        Destination const d = destination_of(patch, osc_target(0, p));
        EXPECT_EQ(d.kind, p % 3);
        EXPECT_EQ(d.band, p / 3);
        EXPECT_EQ(d.slot, kOscSlotBase);
    }
    // Parameter 48 would be band 16, one past the last, so both the oscillator and the EQ refuse
    // it.
    EXPECT_FALSE(valid_target(patch, osc_target(0, 48)));
    EXPECT_EQ(destination_of(patch, osc_target(0, 2)).kind, 5) << "the oscillator comes first";
}

TEST(ValidTarget, EqBandsBelowTheBandCountUpToSixteen) {
    struct Row {
        int band_count;
        int valid_params; // 0..valid_params-1
    };
    // Valid parameters are three times the band count, held between 0 and 16 bands: 3 bands give
    // 9, -1 gives none and 40 gives 48, the same as 16.
    for (Row const& row : {Row{16, 48}, Row{3, 9}, Row{0, 0}, Row{-1, 0}, Row{40, 48}}) {
        Patch patch;
        add_module(patch, eq(7, row.band_count));
        for (int p = 0; p < kTargetParams; ++p) {
            SCOPED_TRACE(testing::Message() << "bands " << row.band_count << ", parameter " << p);
            EXPECT_EQ(valid_target(patch, module_target(7, p)), p < row.valid_params);
        }
    }
    Patch patch;
    add_module(patch, eq(7, 7));
    // Written out by hand to pin the id layout: the slot sits above the low six bits, which hold
    // the parameter. Here 455 gives slot 7 and parameter 7, which is band 2 (7 / 3) and kind 1 (7
    // % 3).
    Destination const d = destination_of(patch, (7 << 6) | 7);
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.slot, 7);
    EXPECT_EQ(d.band, 2);
    EXPECT_EQ(d.param, -1);
    EXPECT_EQ(d.info, nullptr);
}

TEST(ValidTarget, ModuleParametersWithASpan) {
    for (int type = 1; type < kModuleTypes; ++type) {
        ModuleInfo const& info = kModules[type];
        Patch patch;
        add_module(patch, make_module(static_cast<ModuleType>(type), 5, 0));
        for (int p = 0; p < kTargetParams; ++p) {
            SCOPED_TRACE(testing::Message() << info.name << ", parameter " << p);
            // A parameter whose span is 0 cannot be modulated although it exists. The count is
            // tested first so that params is not read past the module's own entries.
            bool const expected = p < info.param_count && info.params[p].span != 0.0;
            EXPECT_EQ(valid_target(patch, module_target(5, p)), expected);
            Destination const d = destination_of(patch, module_target(5, p));
            EXPECT_EQ(d.kind, expected ? 3 : 6);
            // Compares addresses: the destination must point into the kModules table itself, not
            // at a copy.
            EXPECT_EQ(d.info, expected ? &info.params[p] : nullptr);
        }
    }
    // None of these types offers a parameter to modulate, so a whole module can be without
    // targets.
    for (ModuleType type :
         {ModuleType::Space, ModuleType::Clipper, ModuleType::TailGate, ModuleType::Waveshaper}) {
        Patch patch;
        add_module(patch, make_module(type, 5, 0));
        for (int p = 0; p < kTargetParams; ++p) EXPECT_FALSE(valid_target(patch, module_target(5, p)));
    }
    Patch patch;
    // The rack is empty here. Id 0 is slot 0 with parameter 0, and -64 is slot -1 with parameter
    // 0; neither slot exists, and a negative id must be refused like any other.
    EXPECT_FALSE(valid_target(patch, 0));
    EXPECT_FALSE(valid_target(patch, -64));
    EXPECT_EQ(destination_of(patch, module_target(5, 0)).kind, 6) << "no module with the id";
}

TEST(DestinationName, EqRolesOrdinalsAndOscillatorOrder) {
    Patch patch;
    add_module(patch, eq(7, 16));
    add_module(patch, eq(8, 16, 2));
    add_module(patch, eq(9, 16, 3));
    add_module(patch, eq(10, 16));
    add_module(patch, make_module(ModuleType::Flanger, 11, 0));
    add_module(patch, make_module(ModuleType::Flanger, 12, 0));
    // The playing order differs from the slot order on purpose. Names count by position in
    // osc_order, so slot 2 comes first as plain "OSC A" and slot 0 second as "OSC A 2".
    for (int slot : {2, 0, 1}) {
        patch.oscillators[slot].kind = OscKind::Blend;
        patch.osc_order.items[patch.osc_order.count++] = slot;
    }
    struct Row {
        int target;
        const char* name;
    };
    // Bands are shown from 1, so parameter 4 is band index 1 and reads "2 FREQ". Ordinals count
    // only modules with the same short name: the EQ with id 10 is "EQ#2", since PRE and POST
    // between the two are not counted. Id 13 is not in the rack and reads "?".
    for (Row const& row :
         {Row{module_target(7, 4), "EQ 2 FREQ"}, Row{module_target(8, 8), "PRE 3 Q"},
          Row{module_target(9, 0), "POST 1 GAIN"}, Row{module_target(10, 4), "EQ#2 2 FREQ"},
          Row{module_target(11, 2), "FLANGER FEEDBACK"}, Row{module_target(12, 2), "FLANGER#2 FEEDBACK"},
          Row{module_target(13, 0), "?"}, Row{osc_target(2, 6), "OSC A BLEND"},
          Row{osc_target(0, 0), "OSC A 2 LEVEL"}, Row{osc_target(1, 1), "OSC A 3 OCTAVE"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(destination_name(patch, row.target), row.name);
    }
    EXPECT_EQ(module_short_name(patch.rack, 8), "PRE");
    EXPECT_EQ(module_short_name(patch.rack, 9), "POST");
    // The naming function passed in decides which modules count as namesakes, here the short base
    // name.
    EXPECT_EQ(name_ordinal(patch.rack, 10, module_short_base), 2);
}

TEST(StrengthText, EachDestinationInItsUnit) {
    Patch patch;
    patch.oscillators[0].kind = OscKind::Blend;
    patch.oscillators[1].kind = OscKind::Wavetable;
    add_module(patch, eq(7, 16));
    add_module(patch, make_module(ModuleType::Delay, 8, 0));
    add_module(patch, make_module(ModuleType::Saturator, 9, 0));
    struct Row {
        int target;
        float s;
        const char* text;
    };
    // Strength is a fraction of the destination's range. For a band gain the range is 24 dB, so
    // -0.5 reads "-12.0 dB". A level is capped, so 1.7 reads "100 %". Id 20 has no module behind
    // it and falls back to the bare number with three decimals.
    for (Row const& row : {
             Row{osc_target(0, 0), 1.7f, "100 %"},
             Row{osc_target(0, 0), 0.25f, "25 %"},
             Row{module_target(7, 2), 0.25f, "x2.00"},
             Row{module_target(7, 0), -0.5f, "-12.0 dB"},
             Row{module_target(7, 1), 0.5f, "2.50 oct"},
             Row{module_target(8, 1), 0.5f, "3.90 ms"},
             Row{module_target(8, 2), 0.5f, "0.95"},
             Row{module_target(8, 0), 0.5f, "50 %"},
             Row{module_target(9, 0), 0.5f, "50 %"},
             Row{osc_target(0, 2), 1.0f, "12.00 st"},
             // Oscillator rows in "%" hold fractions of 1: a full-strength link is the whole range.
             Row{osc_target(0, 6), 1.0f, "100 %"},
             Row{osc_target(1, 7), 0.5f, "50 %"},
             Row{osc_target(1, 7), -0.25f, "-25 %"},
             Row{module_target(20, 0), 0.5f, "0.500"},
         }) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(strength_text(destination_of(patch, row.target), row.s), row.text);
    }
    Destination unnamed;
    unnamed.kind = 3;
    EXPECT_EQ(strength_text(unnamed, 0.25f), "0.250") << "a module parameter without its descriptor";
}

// Gives each source its own value, a tenth of its index, and switches on envelopes 2 and 5 only,
// so a result shows both which source it came from and whether its switch was respected.
class LiveSources : public testing::Test {
protected:
    LiveSources() {
        for (int i = 0; i < kModulators; ++i) live->modulator_values[i] = 0.1f * static_cast<float>(i);
        patch.envelopes[2].on = 1;
        patch.envelopes[5].on = 1;
        // No source can yield 7 by the rules tested here, so a 7 left in the array proves that
        // nothing was written.
        std::fill(std::begin(values), std::end(values), 7.0f);
    }
    std::unique_ptr<LiveState> live = std::make_unique<LiveState>();
    Patch patch;
    // One entry per modulator, since modulation_now fills the whole array when it returns true.
    float values[kModulators];
};

// Covers the three ways to have nothing live: no live block, a block without a held key or
// preview, and a macro that is not running. The result is false each time and the caller's array
// must stay as it was.
TEST_F(LiveSources, NothingLiveLeavesTheValuesAlone) {
    EXPECT_FALSE(modulation_now(patch, nullptr, values));
    EXPECT_FALSE(modulation_now(patch, live.get(), values));
    patch.mod_is_macro[5] = 1; // a macro whose manual flag is clear is not running
    EXPECT_FALSE(modulation_now(patch, live.get(), values));
    for (float v : values) EXPECT_EQ(v, 7.0f);
}

TEST_F(LiveSources, AHeldNoteShowsEverySourceAndZeroForOneSwitchedOff) {
    live->key_held = 1;
    ASSERT_TRUE(modulation_now(patch, live.get(), values));
    for (int i = 0; i < kModulators; ++i) {
        SCOPED_TRACE(i);
        // Sources 2 and 5 read 0.2 and 0.5. The others have live values too but are switched off,
        // so they read 0 and not -1.
        EXPECT_FLOAT_EQ(values[i], i == 2 || i == 5 ? 0.1f * i : 0.0f);
    }
}

TEST_F(LiveSources, APreviewedMacroAloneIsLive) {
    live->preview_modulator = 2;
    ASSERT_TRUE(modulation_now(patch, live.get(), values));
    EXPECT_FLOAT_EQ(values[2], 0.2f);
    // Envelope 5 is switched on but neither held nor previewed, and -1 marks it as not live. That
    // differs from 0, which is a live source with no output.
    EXPECT_EQ(values[5], -1.0f);
    live->preview_modulator = 4; // switched off: previewed, yet 0
    ASSERT_TRUE(modulation_now(patch, live.get(), values));
    EXPECT_EQ(values[4], 0.0f);
}

TEST_F(LiveSources, ARunningMacroIsLiveAndTheOthersAreNot) {
    patch.mod_is_macro[5] = 1;
    // The manual flag makes a macro run without a held key, so 5 shows its value of 0.5 while
    // envelope 2, though switched on, stays at -1.
    patch.macros[5].manual = 1;
    ASSERT_TRUE(modulation_now(patch, live.get(), values));
    EXPECT_FLOAT_EQ(values[5], 0.5f);
    EXPECT_EQ(values[2], -1.0f);
    EXPECT_EQ(values[0], -1.0f);
}

TEST(SourceName, MacrosCountThroughTheModulatorList) {
    Patch patch;
    patch.mod_is_macro[3] = 1;
    patch.mod_is_macro[7] = 1;
    patch.mod_is_macro[12] = 1;
    struct Row {
        int count;
        std::vector<int> order;
        int source;
        const char* name;
    };
    // A macro's number is its place among the macros in the list. In 7, 4, 3 the entry 4 is an
    // envelope and is passed over, so 3 is the second macro. An unlisted macro gets the number of
    // macros in the list, which is 2 for source 12. Envelopes are simply numbered by source plus
    // one.
    for (Row const& row : {
             Row{3, {7, 4, 3}, 3, "MACRO 2"},
             Row{3, {7, 4, 3}, 7, "MACRO 1"},
             Row{3, {7, 4, 3}, 12, "MACRO 2"}, // not listed: the macros of the whole list
             Row{-1, {}, 7, "MACRO 2"},        // the implied list 0..10
             Row{-1, {}, 12, "MACRO 2"},
             Row{2, {25, 12}, 12, "MACRO 1"}, // an entry outside 0..18 is no macro
             Row{3, {7, 4, 3}, 4, "ENV 5"},
             Row{3, {7, 4, 3}, 19, "ENV 20"},
             Row{3, {7, 4, 3}, -1, "ENV 0"},
         }) {
        SCOPED_TRACE(row.name);
        patch.mod_order.count = row.count;
        // Clears the entries of the row before, so a shorter list cannot pick up old ones.
        patch.mod_order.items = {};
        for (std::size_t i = 0; i < row.order.size(); ++i) patch.mod_order.items[i] = row.order[i];
        EXPECT_EQ(source_name(patch, row.source), row.name);
    }
}

} // namespace
