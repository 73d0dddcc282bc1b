// The links of one EQ band: which bands count as routed, and the edits that take a band's routes
// out of modulators with few and with many routes while every other route keeps its place.
#include <gtest/gtest.h>

#include <vector>

#include "model/apply_edit.h"
#include "model/edit_kinds.h"
#include "model/make_module.h"
#include "model/targets.h"
#include "pages/point_editors/band_links.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// The id differs from the EQ's rack slot, which is 1, so a lookup that mistook one for the other
// would not find the module.
constexpr int kEqId = 9;

// The Delay in slot 0 is there for the cases that need a module with a valid id that is not an EQ.
Patch eq_patch() {
    Patch patch{};
    patch.rack.count = 2;
    patch.rack.modules[0] = make_module(ModuleType::Delay, 3, 0);
    patch.rack.modules[1] = make_module(ModuleType::Eq, kEqId, 0);
    return patch;
}

// Appends at the route count without a bounds check, so the caller must stay within the table.
// Tests pass distinct depths to recognise a route after its neighbours are gone.
void add(Patch& patch, int source, int target, float depth = 0.5f) {
    RouteData& r = patch.routes.items[std::size_t(patch.routes.count++)];
    r.source = source;
    r.target = target;
    r.depth = depth;
}

TEST(BandLinks, ABandIsRoutedOnlyWhenItAcceptsLinksAndARouteFeedsOneOfItsIds) {
    // A band owns three consecutive ids starting at three times its number: band 2 of module 9
    // gets 576 + 6, 7 and 8.
    EXPECT_EQ(band_targets(kEqId, 2), (std::array<int, 3>{kEqId * 64 + 6, kEqId * 64 + 7, kEqId * 64 + 8}));
    struct Case {
        const char* name;
        int module_id;
        int band;
        int band_count;
        int target; // of the one route
        bool stale; // the route lies past the route count
        bool routed;
    };
    // Most refused cases still aim the route at an id the band would own by that arithmetic, such
    // as 21 for band 7 or 48 for band 16, so the refusal must come from the check on the band or
    // module and not from a missing route.
    const std::vector<Case> cases = {
        {"its Q", kEqId, 2, 7, module_target(kEqId, 8), false, true},
        {"its gain", kEqId, 0, 7, module_target(kEqId, 0), false, true},
        {"another band", kEqId, 2, 7, module_target(kEqId, 9), false, false},
        {"a route past the count", kEqId, 2, 7, module_target(kEqId, 7), true, false},
        {"at the band count", kEqId, 7, 7, module_target(kEqId, 21), false, false},
        {"a negative band count", kEqId, 0, -3, module_target(kEqId, 0), false, false},
        {"a count past 16 still ends at band 15", kEqId, 15, 40, module_target(kEqId, 45), false, true},
        {"band 16 does not exist", kEqId, 16, 40, module_target(kEqId, 48), false, false},
        {"a negative band", kEqId, -1, 7, module_target(kEqId, -1), false, false},
        {"no module with the id", 12, 0, 7, module_target(12, 0), false, false},
        {"not an EQ", 3, 0, 7, module_target(3, 0), false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch = eq_patch();
        patch.rack.modules[1].band_count = c.band_count;
        add(patch, 4, c.target);
        // The item stays in the array with its target intact, so a scan that ignored the count
        // would still find it.
        if (c.stale) patch.routes.count = 0;
        EXPECT_EQ(band_routed(patch, c.module_id, c.band), c.routed);
    }
}

TEST(BandLinks, UnlinkingSendsALinkSetToSmallModulatorsAndRouteDeletionsToLargeOnes) {
    Patch patch = eq_patch();
    int const gain = module_target(kEqId, 6);
    int const freq = module_target(kEqId, 7);
    int const other = module_target(kEqId, 0);
    add(patch, 2, gain); // modulator 2: four links, all to the band
    add(patch, 2, freq);
    add(patch, 2, freq);
    add(patch, 2, gain);
    // The depths 0.1 to 0.4 mark the routes that must survive, since several share the same source
    // and target.
    add(patch, 5, other, 0.1f); // modulator 5: six links, the band's fourth and sixth
    add(patch, 5, other, 0.2f);
    add(patch, 5, module_target(3, 1), 0.3f);
    add(patch, 5, freq);
    add(patch, 7, other); // modulator 7: nothing to lose
    add(patch, 5, other, 0.4f);
    add(patch, 5, gain);

    std::vector<Edit> const edits = band_unlink_edits(patch, kEqId, 2);
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, kind_of(EditKind::EnvelopeLinks));
    EXPECT_EQ(edits[0].index, 2);
    EXPECT_EQ(edits[0].links.count, 0);
    for (int i : {1, 2}) {
        EXPECT_EQ(edits[std::size_t(i)].kind, kind_of(EditKind::Route));
        EXPECT_EQ(edits[std::size_t(i)].index, 5);
        EXPECT_FLOAT_EQ(edits[std::size_t(i)].value, 1.0f);
    }
    // The id of freq is one higher than that of gain, so sorting by id would give the opposite
    // order.
    EXPECT_EQ(edits[1].sub, freq) << "in table order";
    EXPECT_EQ(edits[2].sub, gain);

    // Eleven routes lose four from modulator 2 and two from modulator 5, which leaves five in
    // their former order. Modulator 7's route has the default depth 0.5 and stays between two of
    // modulator 5.
    for (Edit const& e : edits) apply_edit(patch, e);
    ASSERT_EQ(patch.routes.count, 5);
    float const depths[] = {0.1f, 0.2f, 0.3f, 0.5f, 0.4f};
    int const sources[] = {5, 5, 5, 7, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(patch.routes.items[std::size_t(i)].source, sources[i]) << i;
        EXPECT_FLOAT_EQ(patch.routes.items[std::size_t(i)].depth, depths[i]) << i;
    }
    EXPECT_FALSE(band_routed(patch, kEqId, 2));
    EXPECT_TRUE(band_unlink_edits(patch, kEqId, 2).empty());
    EXPECT_TRUE(band_unlink_edits(patch, kEqId, 7).empty()) << "a band past the count has no links";
}

} // namespace
