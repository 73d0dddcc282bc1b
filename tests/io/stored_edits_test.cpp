// Edits must leave a patch that a save and reload gives back: routes the stored form cannot carry
// would vanish silently, or make the whole stored patch unreadable.
#include <gtest/gtest.h>

#include "io/patch_blob.h"
#include "model/apply_edit.h"
#include "model/default_patch.h"
#include "tests/model/builders.h"

namespace velmorant::ui {
namespace {

using test::route;

Patch reloaded(const Patch& patch, bool* ok) {
    const std::vector<uint8_t> blob = write_patch(patch);
    Patch out = legacy::effects_init_patch();
    *ok = read_patch(out, blob.data(), blob.size(), kPatchBlobVersion);
    return out;
}

Patch two_oscillators() {
    Patch patch = test::with_oscillators({OscKind::Sub, OscKind::Wavetable});
    patch.rack = init_rack();
    return patch;
}

TEST(StoredEdits, LinksOfListedModulatorsSurviveAndUnlistedOnesAreNeverMade) {
    Patch patch = two_oscillators();
    Edit links;
    links.kind = kind_of(EditKind::EnvelopeLinks);
    links.index = 4;
    links.links.count = 2;
    links.links.routes[0] = route(0, osc_target(0, 5), 0.5f);
    links.links.routes[1] = route(0, module_target(4, 1), -0.25f);
    links.links.routes[1].curve = 0.5f;
    apply_edit(patch, links);
    ASSERT_EQ(patch.routes.count, 2);

    links.index = 14; // the patch lists modulators 0..10 only
    apply_edit(patch, links);
    ASSERT_EQ(patch.routes.count, 2);

    bool ok = false;
    const Patch back = reloaded(patch, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.routes, patch.routes);
}

TEST(StoredEdits, MacroRoutesPastThirtyFiveStayReadable) {
    Patch patch = two_oscillators();
    patch.mod_is_macro[4] = 1; // a macro in a list that was never materialised
    for (int i = 0; i < 30; ++i) test::add_route(patch, route(i % 4, osc_target(i % 2, 0), 0.5f));
    Edit macro;
    macro.kind = kind_of(EditKind::MacroRoutes);
    macro.index = 4;
    macro.route_count = 6;
    for (int i = 0; i < 6; ++i) macro.routes[i] = route(4, osc_target(i % 2, 1 + i % 3), 0.1f * (i + 1));
    apply_edit(patch, macro);
    ASSERT_EQ(patch.routes.count, 36);

    bool ok = false;
    const Patch back = reloaded(patch, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.routes, patch.routes);
    EXPECT_EQ(back.mod_order, patch.mod_order);
}

} // namespace
} // namespace velmorant::ui
