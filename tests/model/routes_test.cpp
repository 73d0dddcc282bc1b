/*
 * Checks the modulation routes of a patch: which targets are valid, how a route's values are
 * repaired, and how the table is cleaned, written and read. sanitize_routes uses the other two
 * checks, dropping a route when its modulator is not listed, its target is not valid or its depth
 * is not finite. write_links and read_links handle the routes of one modulator as a set of at most
 * four. Used routes stay packed at the front and the rest of the table is blank, which lets equal
 * tables be compared byte for byte.
 */
#include "model/routes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "tests/model/builders.h"

namespace velmorant::ui {
namespace {

using test::add_module;
using test::add_route;
using test::route;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A patch with one oscillator slot of each kind and four modules, so slot numbers also select the
// kind. The EQ with id 13 is module index 3, and its band count is changed by the tests while the
// EQ with id 10 keeps the default of 7.
class RouteTargets : public ::testing::Test {
protected:
    void SetUp() override {
        patch = test::with_oscillators(
            {OscKind::Sub, OscKind::Blend, OscKind::Wavetable, OscKind::Sampler, OscKind::Empty});
        add_module(patch, ModuleType::Eq, 10);
        add_module(patch, ModuleType::Space, 11);
        add_module(patch, ModuleType::Flanger, 12);
        add_module(patch, ModuleType::Eq, 13);
    }
    Patch patch;
};

TEST_F(RouteTargets, OscillatorParametersFollowTheKind) {
    // Valid parameters per slot: SUB 0..5, BLEND 0..4 and 6, WAVETABLE 0..4 and 7, SAMPLER 0..3.
    const char* expected[] = {"11111100", "11111010", "11111001", "11110000", "00000000"};
    for (int slot = 0; slot < 5; ++slot) {
        for (int p = 0; p < 8; ++p) {
            // Parameters 0 to 3 are shared by the four sounding kinds. The last three belong to
            // one kind each: 5 to SUB, 6 to BLEND and 7 to WAVETABLE.
            EXPECT_EQ(route_target_valid(patch, osc_target(slot, p)), expected[slot][p] == '1')
                << "slot " << slot << " param " << p;
        }
        EXPECT_FALSE(route_target_valid(patch, osc_target(slot, 8)));
    }
}

TEST_F(RouteTargets, ModuleParametersNeedASpanAndEqBandsTheBandCount) {
    // Each EQ band takes three parameters, so band 6 ends at 6 * 3 + 2 = 20 and band 7 would begin
    // at 21.
    EXPECT_TRUE(route_target_valid(patch, module_target(10, 20)));  // band 6 Q, band count 7
    EXPECT_FALSE(route_target_valid(patch, module_target(10, 21))); // band 7
    patch.rack.modules[3].band_count = 0;
    EXPECT_FALSE(route_target_valid(patch, module_target(13, 0)));
    patch.rack.modules[3].band_count = 20; // behaves as 16
    // Sixteen bands give 16 * 3 = 48 parameters, 0 to 47.
    EXPECT_TRUE(route_target_valid(patch, module_target(13, 47)));
    EXPECT_FALSE(route_target_valid(patch, module_target(13, 48)));
    patch.rack.modules[3].band_count = -1;
    EXPECT_FALSE(route_target_valid(patch, module_target(13, 0)));

    // These parameters exist but have a span of 0, so they cannot be linked.
    for (int p = 0; p < 6; ++p) EXPECT_FALSE(route_target_valid(patch, module_target(11, p))) << p; // SPACE
    EXPECT_TRUE(route_target_valid(patch, module_target(12, 2)));
    EXPECT_FALSE(route_target_valid(patch, module_target(12, 3)));
    EXPECT_FALSE(route_target_valid(patch, module_target(99, 0)));
    // Id 0 decodes to module 0 and -5 to slot -1, and neither can be in a rack.
    EXPECT_FALSE(route_target_valid(patch, 0));
    EXPECT_FALSE(route_target_valid(patch, -5));
}

TEST(RouteValues, DepthDecidesDropAndRangeModeKeepsTheSwingInsideLevel) {
    RouteData infinite = route(0, 1, kInf);
    infinite.offset = kNaN;
    const RouteData before = infinite;
    EXPECT_FALSE(sanitize_route_values(infinite));
    // The bytes are compared because the offset is NaN and would not equal itself. A refused route
    // must be left untouched, even in the fields that could have been repaired.
    EXPECT_EQ(std::memcmp(&infinite, &before, sizeof before), 0);

    // In range mode the offset and the offset plus depth must both lie in 0 to 1.5. The offset 1.0
    // is kept and the depth is cut from 1.0 to 0.5, since 1.0 + 1.0 would be too much. Bipolar is
    // cleared as well.
    RouteData level = route(0, 1, 1.0f);
    level.offset = 1.0f;
    level.range = 1;
    level.bipolar = 1;
    ASSERT_TRUE(sanitize_route_values(level));
    EXPECT_EQ(level.offset, 1.0f);
    EXPECT_EQ(level.depth, 0.5f);
    EXPECT_EQ(level.bipolar, 0);

    // Only the depth can drop a route. Here the depth is cut to 16, the NaN offset becomes 0, the
    // curve is clamped to -1 and any nonzero bipolar becomes 1.
    RouteData wild = route(0, 1, 40.0f);
    wild.offset = kNaN;
    wild.curve = -9.0f;
    wild.bipolar = 7;
    ASSERT_TRUE(sanitize_route_values(wild));
    EXPECT_EQ(wild.depth, 16.0f);
    EXPECT_EQ(wild.offset, 0.0f);
    EXPECT_EQ(wild.curve, -1.0f);
    EXPECT_EQ(wild.bipolar, 1);
}

TEST_F(RouteTargets, RandomTablesLandInRangeAndASecondPassChangesNothing) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 engine(547);
    auto pick = [&engine](int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); };
    // About a third of the values are special ones, which uniform numbers between -20 and 20 would
    // hardly ever produce.
    auto value = [&] {
        const float specials[] = {kNaN, kInf, -kInf, 1e30f, -40.0f, 0.0f, 1.5f};
        if (pick(3) == 0) return specials[pick(7)];
        return static_cast<float>(std::uniform_real_distribution<double>(-20.0, 20.0)(engine));
    };
    // Three of these are valid: the high cut of the SUB slot, parameter 20 of EQ 10 and the first
    // flanger parameter. The others name nothing or a parameter that takes no link.
    const int32_t targets[] = {0,
                               -64,
                               osc_target(0, 5),
                               osc_target(1, 5),
                               osc_target(3, 4),
                               osc_target(4, 0),
                               module_target(10, 20),
                               module_target(10, 21),
                               module_target(12, 0),
                               module_target(11, 1)};
    for (int round = 0; round < 200; ++round) {
        Patch table = patch;
        // Runs from -10 to kMaxRoutes + 9, so negative and too large counts are covered.
        table.routes.count = pick(kMaxRoutes + 20) - 10;
        for (RouteData& r : table.routes.items) {
            r = route(pick(22) - 2, targets[pick(10)], value());
            r.offset = value();
            r.curve = value();
            r.bipolar = pick(3) - 1;
            r.range = static_cast<uint8_t>(pick(3));
        }
        sanitize_routes(table);
        ASSERT_GE(table.routes.count, 0);
        for (int i = 0; i < table.routes.count; ++i) {
            const RouteData& r = table.routes.items[i];
            ASSERT_TRUE(modulator_listed(table, r.source));
            ASSERT_TRUE(route_target_valid(table, r.target));
            // Written as comparisons that must hold, which NaN fails, so this also proves that no
            // NaN is left.
            ASSERT_TRUE(r.depth >= -16.0f && r.depth <= 16.0f);
            ASSERT_TRUE(r.offset >= -16.0f && r.offset <= 16.0f);
            ASSERT_TRUE(r.curve >= -1.0f && r.curve <= 1.0f);
            ASSERT_TRUE(r.bipolar == 0 || r.bipolar == 1);
            if (r.range != 0) {
                ASSERT_TRUE(r.offset >= 0.0f && r.offset <= 1.5f);
                // The small margin allows for float rounding when the offset and the depth are
                // added again.
                ASSERT_TRUE(r.offset + r.depth >= -1e-6f && r.offset + r.depth <= 1.5f + 1e-6f);
                ASSERT_EQ(r.bipolar, 0);
            }
        }
        // Cleaning must settle in one pass. If a repaired value could be repaired again, a patch
        // would keep changing each time it is cleaned.
        Patch again = table;
        sanitize_routes(again);
        ASSERT_EQ(std::memcmp(&again.routes, &table.routes, sizeof table.routes), 0) << round;
    }
}

TEST_F(RouteTargets, SanitizeRoutesKeepsValidRoutesInOrderAndZeroesTheTail) {
    add_route(patch, route(0, osc_target(0, 0)));     // kept
    // With no stored list the listed modulators are 0 to 10.
    add_route(patch, route(12, osc_target(0, 0)));    // modulator 12 not listed
    add_route(patch, route(19, osc_target(0, 0)));    // no such modulator
    add_route(patch, route(1, module_target(11, 0))); // SPACE has no targets
    add_route(patch, route(2, osc_target(4, 0)));     // EMPTY slot
    add_route(patch, route(3, module_target(12, 1), kNaN));
    add_route(patch, route(4, module_target(12, 1), 30.0f)); // kept, depth clamped
    add_route(patch, route(5, 0));
    sanitize_routes(patch);
    ASSERT_EQ(patch.routes.count, 2);
    EXPECT_EQ(patch.routes.items[0], route(0, osc_target(0, 0)));
    EXPECT_EQ(patch.routes.items[1], route(4, module_target(12, 1), 16.0f));
    for (int i = 2; i < kMaxRoutes; ++i) ASSERT_EQ(patch.routes.items[i], RouteData{}) << i;

    // The same kept routes give byte-identical tables.
    Patch other = patch;
    // The added route has a listed modulator but no real target, so it is dropped and its slot
    // blanked again. Without that, its leftover bytes would make the two tables differ.
    add_route(other, route(9, -3));
    sanitize_routes(other);
    EXPECT_EQ(std::memcmp(&other.routes, &patch.routes, sizeof patch.routes), 0);
}

TEST_F(RouteTargets, SanitizeRoutesFollowsTheMaterialisedList) {
    add_route(patch, route(12, osc_target(0, 0)));
    Patch implied = patch;
    sanitize_routes(implied);
    EXPECT_EQ(implied.routes.count, 0);

    // A stored list replaces the implied one, so modulator 12 counts as listed once it stands in
    // the list.
    patch.mod_order.count = 12;
    for (int i = 0; i < 11; ++i) patch.mod_order.items[i] = i;
    patch.mod_order.items[11] = 12;
    sanitize_routes(patch);
    EXPECT_EQ(patch.routes.count, 1);

    // A negative count is treated as zero, and the first route is blanked although it would be
    // valid.
    patch.routes.count = -4;
    patch.routes.items[0] = route(0, osc_target(0, 0));
    sanitize_routes(patch);
    EXPECT_EQ(patch.routes.count, 0);
    EXPECT_EQ(patch.routes.items[0], RouteData{});
}

// Builds a link set whose routes carry source 17 on purpose: write_links has to put in the
// modulator it was given. At most four targets fit.
EnvLinks links_to(std::initializer_list<int32_t> targets, int32_t count = -1) {
    EnvLinks links;
    int i = 0;
    for (int32_t t : targets) links.routes[i++] = route(17, t, 0.25f);
    links.count = count >= 0 ? count : i; // a count above 4 may name routes that are not there
    return links;
}

TEST_F(RouteTargets, WriteLinksReplacesTheModulatorsRoutesWhereTheFirstStood) {
    add_route(patch, route(1, osc_target(0, 1)));
    add_route(patch, route(2, osc_target(0, 2))); // replaced here
    add_route(patch, route(1, osc_target(0, 3)));
    add_route(patch, route(2, osc_target(0, 4))); // dropped
    // The new set goes where the modulator's first route stood, at index 1, and its second old
    // route disappears. The link to SPACE is not valid and is skipped, so two routes replace two
    // and the count stays at 4.
    write_links(patch, 2, links_to({osc_target(1, 6), module_target(11, 0), osc_target(2, 7)}));
    ASSERT_EQ(patch.routes.count, 4);
    EXPECT_EQ(patch.routes.items[0], route(1, osc_target(0, 1)));
    EXPECT_EQ(patch.routes.items[1], route(2, osc_target(1, 6), 0.25f));
    EXPECT_EQ(patch.routes.items[2], route(2, osc_target(2, 7), 0.25f)); // SPACE link skipped
    EXPECT_EQ(patch.routes.items[3], route(1, osc_target(0, 3)));
    EXPECT_EQ(patch.routes.items[4], RouteData{});
}

TEST_F(RouteTargets, WriteLinksAppendsNewSetsUsesAtMostFourAndEmptySetsRemove) {
    add_route(patch, route(1, osc_target(0, 1)));
    const EnvLinks six =
        links_to({osc_target(0, 0), osc_target(0, 1), osc_target(0, 2), osc_target(0, 3)}, 6);
    // Modulator 3 has no routes yet, so the set goes to the end. The count claims 6 but just four
    // routes are read, giving 1 + 4 = 5.
    write_links(patch, 3, six);
    ASSERT_EQ(patch.routes.count, 5);
    EXPECT_EQ(patch.routes.items[0].source, 1);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(patch.routes.items[i], route(3, osc_target(0, i - 1), 0.25f));

    write_links(patch, 3, links_to({}, 0));
    EXPECT_EQ(patch.routes.count, 1);
    EXPECT_EQ(patch.routes.items[1], RouteData{});
}

TEST_F(RouteTargets, WriteLinksMaterialisesTheListPastThirtyFiveRoutes) {
    // Identical routes are allowed, so one route repeated 34 times is enough to reach the
    // threshold.
    for (int i = 0; i < 34; ++i) add_route(patch, route(0, osc_target(0, 0)));
    write_links(patch, 5, links_to({osc_target(0, 1)}));
    EXPECT_EQ(patch.routes.count, 35);
    EXPECT_EQ(patch.mod_order.count, -1);
    write_links(patch, 6, links_to({osc_target(0, 1)}));
    EXPECT_EQ(patch.routes.count, 36);
    // The 36th route makes write_links store the implied list 0 to 10, while with 35 the count was
    // still -1.
    ASSERT_EQ(patch.mod_order.count, 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(patch.mod_order.items[i], i);
}

// Routes of a modulator the patch does not list are dropped by every reload, so they are never
// created in the first place.
TEST_F(RouteTargets, WriteLinksRefusesModulatorsThePatchDoesNotList) {
    add_route(patch, route(1, osc_target(0, 1)));
    const Patch before = patch;
    // Modulator 14 is outside the implied list 0 to 10, and below neither 19 nor -1 is a modulator
    // at all. In each case the whole patch must stay as it was.
    write_links(patch, 14, links_to({osc_target(0, 0)}));
    EXPECT_EQ(patch, before);
    write_links(patch, 19, links_to({osc_target(0, 0)}));
    write_links(patch, -1, links_to({osc_target(0, 0)}));
    EXPECT_EQ(patch, before);

    patch.mod_order.count = 12;
    for (int i = 0; i < 11; ++i) patch.mod_order.items[i] = i;
    patch.mod_order.items[11] = 14;
    write_links(patch, 14, links_to({osc_target(0, 0)}));
    EXPECT_EQ(patch.routes.count, 2);
    // The stored list now decides alone: 14 was accepted because it is listed, and 12 is refused
    // because it is not.
    write_links(patch, 12, links_to({osc_target(0, 0)})); // not in the list
    EXPECT_EQ(patch.routes.count, 2);
}

} // namespace
// read_links skips routes with target 0 or a negative target and stops after four. It does not ask
// whether the slot accepts the parameter: slot 0 is a SUB, which has no parameter 6, yet that
// route is returned. Code that needs valid targets has to clean the table first.
TEST_F(RouteTargets, ReadLinksTakesTheFirstFourRoutesToATargetInTableOrder) {
    add_route(patch, route(2, osc_target(0, 1)));
    add_route(patch, route(1, 0)); // names nothing
    add_route(patch, route(1, osc_target(0, 3), 0.25f));
    add_route(patch, route(3, osc_target(0, 0)));
    add_route(patch, route(1, -64));
    for (int p = 4; p < 8; ++p) add_route(patch, route(1, osc_target(0, p)));
    const EnvLinks one = read_links(patch, 1);
    ASSERT_EQ(one.count, 4);
    EXPECT_EQ(one.routes[0], route(1, osc_target(0, 3), 0.25f));
    // The routes with parameters 4, 5 and 6 follow the first one, and the one with parameter 7 no
    // longer fits.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(one.routes[i].target, osc_target(0, 3 + i));
    EXPECT_EQ(read_links(patch, 2).count, 1);
    EXPECT_EQ(read_links(patch, 9).count, 0);
    patch.routes.count = -3; // a damaged count reads as none
    EXPECT_EQ(read_links(patch, 1).count, 0);
}

} // namespace velmorant::ui
