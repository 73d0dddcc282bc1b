/*
 * Pins the default patch, the default rack and the conversion of an older preset record into a
 * patch. The conversion tests start from default_preset(), change a few fields, pass the record
 * through legacy::from_preset and check the patch that comes out. The same record ties both sides
 * together, since its converted rack has to equal ui::init_rack(). A changed default therefore has
 * to be changed in the record, in the golden table and in the rack builder together.
 */
#include "model/default_patch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/envelope.h"
#include "model/legacy_preset.h"
#include "model/make_module.h"

namespace velmorant {
namespace {

using ui::ModuleType;

// The older model's default record, as the default rack is defined from it.
legacy::PresetData default_preset() {
    legacy::PresetData p;
    p.shaper_on = 1;
    p.shaper_mix = 1.0f;
    p.shaper_count = 2;
    p.shaper_x[1] = 1.0f;
    p.shaper_y[1] = 1.0f;
    // One switch for each of the five EQ stages; the golden rack below expects all five EQ modules
    // enabled.
    p.pre_clip_on = p.main_on = p.post_on = p.side_on = p.post_side_on = 1;
    for (auto* bands :
         {p.pre_clip_bands.data(), p.post_bands.data(), p.side_bands.data(), p.post_side_bands.data()}) {
        for (int i = 0; i < legacy::kPresetShortEq; ++i) bands[i] = ui::default_band();
    }
    for (BandData& band : p.main_bands) band = ui::default_band();
    p.delay_time = 4.0f;
    p.delay_feedback = 0.55f;
    p.phaser_depth = 50.0f;
    p.phaser_feedback = 50.0f;
    p.flanger_time = 4.0f;
    p.flanger_feedback = 0.55f;
    // With 1 the tail gate closes the chain, as in the golden table; with 0 it moves up to the
    // second place.
    p.gate_last = 1;
    p.gate = {-48.0f, 1.0f, 40.0f, 80.0f};
    p.space = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 300.0f};
    p.ideal_note = -1;
    return p;
}

TEST(DefaultPatch, InitHasNothingInUse) {
    const ui::Patch patch = legacy::effects_init_patch();
    EXPECT_STREQ(patch.name, "Init");
    EXPECT_STREQ(patch.author, "");
    EXPECT_EQ(patch.ideal_note, -1);
    EXPECT_EQ(patch.bpm, 0);
    EXPECT_EQ(patch.osc_order.count, 0);
    EXPECT_EQ(patch.routes.count, 0);
    EXPECT_EQ(patch.mod_order.count, -1);
    EXPECT_EQ(patch.rack.count, 0);
    EXPECT_EQ(patch.bake, (ui::BakeBlock{-1, 5, 5}));
    for (const ui::Oscillator& osc : patch.oscillators) EXPECT_EQ(osc, ui::Oscillator{});
    for (const ui::ModuleData& m : patch.rack.modules) EXPECT_EQ(m, ui::ModuleData{});
    // read_env returns just the points in use, so the filler points are checked on the stored
    // envelope instead: each repeats the last level at time 1.
    const ui::EnvShape first = ui::read_env(patch, 0);
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.points[1], (ShapePt{1.0f, 1.0f, 0.0f, 1}));
    for (int i = 2; i < kEnvPoints; ++i)
        EXPECT_EQ(patch.envelopes[18].points[i], (ShapePt{1.0f, 1.0f, 0.0f, 0}));

    // Copies of the default patch are equal byte for byte, padding included.
    const ui::Patch again = legacy::effects_init_patch();
    EXPECT_EQ(std::memcmp(&patch, &again, sizeof patch), 0);
}

TEST(DefaultRack, IsTheOlderChainInItsFixedOrder) {
    // The expected fields of one rack module. The params array covers the first six parameters,
    // and whatever a row leaves out is zero.
    struct Row {
        ModuleType type;
        int32_t id;
        uint8_t enabled;
        int32_t role;
        int32_t side;
        uint8_t side_variant;
        int32_t band_count;
        float gain_limit;
        std::array<float, 6> params;
    };
    // Rows stand in chain order, but the ids do not: the tail gate keeps id 2 although it comes
    // last. Ids belong to the stage and not to its place, which lets converted routes name a
    // module wherever it stands. The two EQs with ids 9 and 10 differ from the other three in
    // having 5 bands and a gain limit of 30.
    const Row golden[] = {
        {ModuleType::Eq, 1, 1, 1, 0, 0, 7, 96.0f, {}},
        {ModuleType::Waveshaper, 3, 1, 0, 0, 0, 7, 96.0f, {1.0f}},
        {ModuleType::Flanger, 4, 1, 0, 0, 0, 7, 96.0f, {0.0f, 4.0f, 0.55f}},
        {ModuleType::Space, 5, 1, 0, 0, 0, 7, 96.0f, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 300.0f}},
        {ModuleType::Eq, 6, 1, 4, 1, 1, 7, 96.0f, {}},
        {ModuleType::Eq, 7, 1, 2, 0, 0, 7, 96.0f, {}},
        {ModuleType::Saturator, 8, 1, 0, 0, 0, 7, 96.0f, {0.0f}},
        {ModuleType::Eq, 9, 1, 3, 0, 0, 5, 30.0f, {}},
        {ModuleType::Eq, 10, 1, 5, 1, 0, 5, 30.0f, {}},
        {ModuleType::TubeSaturator, 11, 1, 0, 0, 0, 7, 96.0f, {0.0f}},
        {ModuleType::Clipper, 12, 1, 0, 0, 0, 7, 96.0f, {0.0f, 0.0f, 0.0f}},
        {ModuleType::TailGate, 2, 0, 0, 0, 0, 7, 96.0f, {-48.0f, 1.0f, 40.0f, 80.0f}},
    };
    const ui::Rack rack = ui::init_rack();
    ASSERT_EQ(rack.count, 12);
    for (int i = 0; i < 12; ++i) {
        const Row& row = golden[i];
        const ui::ModuleData& m = rack.modules[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.type, row.type);
        EXPECT_EQ(m.id, row.id);
        EXPECT_EQ(m.enabled, row.enabled);
        EXPECT_EQ(m.role, row.role);
        EXPECT_EQ(m.side, row.side);
        EXPECT_EQ(m.side_variant, row.side_variant);
        EXPECT_EQ(m.band_count, row.band_count);
        EXPECT_EQ(m.gain_limit, row.gain_limit);
        // A module has more parameters than a row lists, so the test on k keeps the read inside
        // row.params and requires zero for the rest.
        for (int k = 0; k < ui::kModuleParams; ++k) EXPECT_EQ(m.params[k], k < 6 ? row.params[k] : 0.0f) << k;
        for (const BandData& band : m.bands) EXPECT_EQ(band, ui::default_band());
        // The shaper curve is compared with that of a freshly made module of the same type, so the
        // table needs no copy of it.
        EXPECT_EQ(m.shaper, ui::make_module(row.type, row.id, 0).shaper);
    }
    for (int i = 12; i < ui::kRackSlots; ++i) EXPECT_EQ(rack.modules[i], ui::ModuleData{});
    // Both calls must return the same object, which means default_rack() hands out one shared rack
    // rather than building a new one.
    EXPECT_EQ(&ui::default_rack(), &ui::default_rack());
    EXPECT_EQ(ui::default_rack(), rack);
}

TEST(DefaultRack, EqualsTheConversionOfTheOlderDefaultRecord) {
    // The converted record and the built rack must agree in each field, including ids and unused
    // slots.
    EXPECT_EQ(legacy::from_preset(default_preset()).rack, ui::init_rack());
}

TEST(LegacyConversion, GateFirstAndTheDriveSlotFollowTheRecord) {
    legacy::PresetData p = default_preset();
    p.gate_last = 0;
    const ui::Patch gate_first = legacy::from_preset(p);
    // The gate takes index 1 and pushes the later modules down by one, so the clipper moves from
    // index 10 to 11.
    EXPECT_EQ(gate_first.rack.modules[1].type, ModuleType::TailGate);
    EXPECT_EQ(gate_first.rack.modules[11].type, ModuleType::Clipper);

    // One setting of the switches that choose what fills the drive slot at index 6.
    struct Case {
        float drive_mode;
        float delay_on;
        uint8_t phaser_on;
        ModuleType expected;
    };
    // The fraction of drive_mode is ignored: 0.4 counts as 0 and gives the saturator, 1.9 counts
    // as 1 and gives the hard clip. Other values, even 1e30, which no int can hold, fall back to
    // the saturator. A delay that is on replaces the drive stage, and the phaser wins when both
    // are on.
    const Case cases[] = {
        {0.4f, 0.0f, 0, ModuleType::Saturator}, {1.9f, 0.0f, 0, ModuleType::HardClip},
        {2.0f, 0.0f, 0, ModuleType::Saturator}, {1e30f, 0.0f, 0, ModuleType::Saturator},
        {1.0f, 0.6f, 0, ModuleType::Delay},     {1.0f, 0.6f, 1, ModuleType::Phaser},
    };
    for (const Case& c : cases) {
        legacy::PresetData q = default_preset();
        q.drive_mode = c.drive_mode;
        q.delay_on = c.delay_on;
        q.phaser_on = c.phaser_on;
        q.drive = 33.0f;
        const ui::Patch patch = legacy::from_preset(q);
        EXPECT_EQ(patch.rack.modules[6].type, c.expected) << c.drive_mode;
        // The slot keeps id 8 and its first parameter keeps the drive value whichever type is
        // chosen, so routes to id 8 still find a module.
        EXPECT_EQ(patch.rack.modules[6].id, 8);
        EXPECT_EQ(patch.rack.modules[6].params[0], 33.0f);
    }
}

TEST(LegacyConversion, OscillatorsEnvelopesAndLevelRoutes) {
    legacy::PresetData p = default_preset();
    static const char kName[] = "Old Bass";
    p.name = kName;
    p.ideal_note = 48;
    // Bit i decides whether oscillator i follows the pitch: 0b101 sets it for 0 and 2 and clears
    // it for 1.
    p.pitch.follow_mask = 0b101;
    p.phase_sync = 1;
    p.retrigger = 2;
    p.oscillators[0].level = 0.8f;
    p.oscillators[0].adsr_on = 1;
    p.oscillators[0].env_count = 3;
    p.oscillators[0].env_length = 2.0f;
    p.oscillators[0].env_points[2] = {0.9f, 0.1f, 0.0f, 1};
    p.oscillators[1].adsr_mode = 1; // keeps its own envelope: no level route
    // More points than an oscillator envelope may hold; the converted count is cut to 12.
    p.oscillators[2].env_count = 30;
    // Patch envelopes 0 to 2 hold the oscillators' own envelopes, so older envelope n lands at n +
    // 3, here 7 at 10.
    p.envelopes[7].length = 3.5f;
    const ui::Patch patch = legacy::from_preset(p);

    EXPECT_EQ(patch.name, kName);
    EXPECT_EQ(patch.ideal_note, 48);
    EXPECT_EQ(patch.oscillators[0].kind, ui::OscKind::Sub);
    EXPECT_EQ(patch.oscillators[1].kind, ui::OscKind::Blend);
    EXPECT_EQ(patch.oscillators[2].kind, ui::OscKind::Wavetable);
    EXPECT_EQ(patch.oscillators[3].kind, ui::OscKind::Empty);
    EXPECT_EQ(patch.osc_order.count, 3);
    EXPECT_EQ(patch.oscillators[0].level, 0.8f);
    EXPECT_EQ(patch.oscillators[0].pitch_follow, 1);
    EXPECT_EQ(patch.oscillators[1].pitch_follow, 0);
    EXPECT_EQ(patch.oscillators[2].pitch_follow, 1);
    // The record has a single value for each of these settings, and the conversion writes it to
    // every slot, the empty one included.
    for (const ui::Oscillator& osc : patch.oscillators) {
        EXPECT_EQ(osc.phase_sync, 1);
        EXPECT_EQ(osc.retrigger, 2);
    }
    EXPECT_EQ(patch.legacy_retrigger, 2);

    EXPECT_EQ(patch.envelopes[0].on, 1);
    EXPECT_EQ(patch.envelopes[0].loop, 1);
    EXPECT_EQ(patch.envelopes[0].length, 2.0f);
    EXPECT_EQ(patch.envelopes[0].count, 3);
    EXPECT_EQ(patch.envelopes[0].points[2], (ShapePt{0.9f, 0.1f, 0.0f, 1}));
    // Points after the last used one repeat its level, 0.1, at time 1.
    EXPECT_EQ(patch.envelopes[0].points[3], (ShapePt{1.0f, 0.1f, 0.0f, 0}));
    EXPECT_EQ(patch.envelopes[1].on, 0);
    EXPECT_EQ(patch.envelopes[2].count, 12);
    EXPECT_EQ(patch.envelopes[10].length, 3.5f);
    // Envelope 10 is the last one filled from the record. The next is zeroed and does not keep the
    // two-point ramp of a default patch.
    EXPECT_EQ(patch.envelopes[11].count, 0);
    EXPECT_EQ(patch.envelopes[11].length, 0.0f);

    // Oscillators 0 and 2 each get a route from their own envelope to their level. Oscillator 1
    // has adsr_mode 1 and gets none, so the routes are packed without a gap.
    ASSERT_EQ(patch.routes.count, 2);
    EXPECT_EQ(patch.routes.items[0], (RouteData{0, ui::osc_target(0, 0), 1.0f, 0, 0.0f, 0.0f, 0}));
    EXPECT_EQ(patch.routes.items[1], (RouteData{2, ui::osc_target(2, 0), 1.0f, 0, 0.0f, 0.0f, 0}));
}

TEST(LegacyConversion, OlderRoutesMapToTheirModulesOrAreDropped) {
    legacy::PresetData p = default_preset();
    for (auto& osc : p.oscillators) osc.adsr_mode = 1; // no level routes in the way
    struct Case {
        int32_t source;
        int32_t code;
        int32_t expected_target; // 0: dropped
    };
    // Within a run, the parameter is the code minus the first code of that run: 21 - 1 = 20 on
    // module 1, and 33 - 22 = 11 on module 9. The last band of module 9 lies outside its run, as
    // code 127 gives parameter 14. Sources 0 to 7 are accepted, so 8 and -1 drop the route, and so
    // do codes 0 and 150.
    const Case cases[] = {
        {0, 1, ui::module_target(1, 0)},
        {1, 21, ui::module_target(1, 20)},
        {2, 22, ui::module_target(9, 0)},
        {3, 33, ui::module_target(9, 11)},
        {3, 127, ui::module_target(9, 14)},
        {4, 102, ui::module_target(6, 0)},
        {5, 123, ui::module_target(8, 0)},
        {6, 124, ui::module_target(11, 0)},
        {7, 142, ui::module_target(10, 14)},
        {0, 149, ui::module_target(4, 2)},
        {1, 166, 0}, // only with a DELAY in the drive slot
        {2, 244, ui::module_target(7, 20)},
        {8, 1, 0},
        {-1, 1, 0},
        {0, 150, 0},
        {0, 0, 0},
    };
    p.route_count = static_cast<int32_t>(std::size(cases));
    for (int i = 0; i < p.route_count; ++i) {
        p.routes[i] = {cases[i].source, cases[i].code, 40.0f, 0, 0.0f, 0.0f, 0};
    }
    const ui::Patch patch = legacy::from_preset(p);
    // Counts the kept routes. Dropped ones leave no hole, so the eleven kept cases must follow one
    // another in record order.
    int at = 0;
    for (const Case& c : cases) {
        if (c.expected_target == 0) continue;
        ASSERT_LT(at, patch.routes.count);
        // The shift by 3 matches the envelopes, which move up to make room for those of the
        // oscillators.
        EXPECT_EQ(patch.routes.items[at].source, c.source + 3) << c.code;
        EXPECT_EQ(patch.routes.items[at].target, c.expected_target) << c.code;
        EXPECT_EQ(patch.routes.items[at].depth, 40.0f); // carried over unclamped
        ++at;
    }
    EXPECT_EQ(patch.routes.count, at);

    // With the delay on, module 8 is a DELAY and code 166 reaches its parameter 1; the saturator
    // that stood there before has just parameter 0.
    p.delay_on = 1.0f;
    p.route_count = 1;
    p.routes[0] = {1, 166, 0.5f, 0, 0.0f, 0.0f, 0};
    const ui::Patch with_delay = legacy::from_preset(p);
    ASSERT_EQ(with_delay.routes.count, 1);
    EXPECT_EQ(with_delay.routes.items[0].target, ui::module_target(8, 1));
}

} // namespace
} // namespace velmorant
