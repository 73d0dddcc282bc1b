// The summed live modulation of one target, route by route.
#include <gtest/gtest.h>

#include <cmath>

#include "pages/point_editors/mod_amount.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Checks mod_amount with hand-worked sums: first one route at a time from a table, then several
// routes to one target. A row gives the route, the state of source 2 and the amount expected, and
// the loop turns it into a fresh patch with that single route.
struct Case {
    const char* name;
    RouteData route;
    bool macro;
    bool on;
    float value;
    float expected;
};

TEST(ModAmount, EachRouteContributesAsTheEngineComputesIt) {
    constexpr int kTarget = 7 * 64 + 1;
    // Unipolar gives 0.5 · 2 + 0.25 = 1.25, bipolar (0.75 - 0.5) · 2 + 0.25 = 0.75, and a macro
    // scales the whole sum, (0.5 · 2 + 0.5) · 0.5 = 0.75. A source at -1 adds nothing, not even
    // the offset.
    Case const cases[] = {
        {"unipolar", {2, kTarget, 2.0f, 0, 0.25f, 0.0f, 0}, false, false, 0.5f, 1.25f},
        {"bipolar, source on", {2, kTarget, 2.0f, 1, 0.25f, 0.0f, 0}, false, true, 0.75f, 0.75f},
        {"bipolar, source off", {2, kTarget, 2.0f, 1, 0.25f, 0.0f, 0}, false, false, 0.75f, 0.0f},
        {"not running", {2, kTarget, 2.0f, 0, 0.25f, 0.0f, 0}, false, true, -1.0f, 0.0f},
        {"curved", {2, kTarget, 1.0f, 0, 0.0f, 0.5f, 0}, false, true, 0.5f, 0.25f},
        {"curve caps the value at 1", {2, kTarget, 1.0f, 0, 0.0f, 0.5f, 0}, false, true, 3.0f, 1.0f},
        {"macro scaled by its depth", {2, kTarget, 2.0f, 0, 0.5f, 0.0f, 0}, true, true, 0.5f, 0.75f},
        {"macro off", {2, kTarget, 2.0f, 0, 0.5f, 0.0f, 0}, true, false, 0.5f, 0.0f},
        {"bipolar macro", {2, kTarget, 2.0f, 1, 0.5f, 0.0f, 0}, true, true, 0.75f, 0.5f},
        {"macro not running", {2, kTarget, 2.0f, 0, 0.5f, 0.0f, 0}, true, true, -1.0f, 0.0f},
        {"curve below 0", {2, kTarget, 1.0f, 0, 0.0f, -0.5f, 0}, false, true, 0.25f, 0.5f},
        {"other target", {2, kTarget + 1, 2.0f, 0, 0.5f, 0.0f, 0}, false, true, 0.5f, 0.0f},
    };
    for (Case const& row : cases) {
        SCOPED_TRACE(row.name);
        Patch patch;
        patch.routes.items[0] = row.route;
        patch.routes.count = 1;
        patch.mod_is_macro[2] = row.macro ? 1 : 0;
        // Set for every row, so a row without a macro would come out halved if the depth were
        // applied to it.
        patch.macros[2].depth = 0.5f;
        patch.envelopes[2].on = row.on ? 1 : 0;
        float sources[kModulators] = {};
        sources[2] = row.value;
        EXPECT_FLOAT_EQ(mod_amount(patch, sources, kTarget), row.expected);
    }
}

TEST(ModAmount, SumsEveryRouteToTheTarget) {
    Patch patch;
    patch.routes.items[0] = {0, 100, 1.0f, 0, 0.0f, 0.0f, 0};
    patch.routes.items[1] = {1, 100, -0.5f, 0, 0.1f, 0.0f, 0};
    // Source 40 must be skipped before `sources` is indexed with it.
    patch.routes.items[2] = {40, 100, 1.0f, 0, 0.0f, 0.0f, 0}; // no such source
    patch.routes.count = 3;
    float sources[kModulators] = {};
    sources[0] = 0.5f;
    sources[1] = 1.0f;
    // The second route gives 1 · -0.5 + 0.1, so the total is 0.1.
    EXPECT_FLOAT_EQ(mod_amount(patch, sources, 100), 0.5f - 0.5f + 0.1f);
}

} // namespace
