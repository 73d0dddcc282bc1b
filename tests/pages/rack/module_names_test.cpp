// Module names numbered by rack order, the EQ role names and side flag, and the showroom patch.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/make_module.h"
#include "model/rack_edit.h"
#include "pages/rack/module_names.h"
#include "pages/rack/showroom_patch.h"
#include "tests/pages/rack/rack_fixture.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::rack_of;
using M = ModuleType;

// A name is the module's base name plus a count from the front of the rack: the first module with
// that base name carries no number, the second gets 2.
TEST(ModuleNames, NumberedByRackOrder) {
    Rack rack = rack_of({M::Eq, M::Delay, M::Eq, M::Delay});
    EXPECT_EQ(module_name(rack, 1), "EQ");
    EXPECT_EQ(module_name(rack, 2), "DELAY");
    EXPECT_EQ(module_name(rack, 3), "EQ 2");
    EXPECT_EQ(module_name(rack, 4), "DELAY 2");
    EXPECT_EQ(module_name(rack, 77), "");
    // Moves id 3 from index 2 to index 0, giving the id order 3, 1, 2, 4. The ids stay with their
    // modules, so id 3 loses its number and id 1 becomes the second EQ.
    ASSERT_TRUE(move_module(rack, 3, 0));
    EXPECT_EQ(module_name(rack, 3), "EQ") << "the numbering follows the order, not the ids";
    EXPECT_EQ(module_name(rack, 1), "EQ 2");
    EXPECT_EQ(module_name(Rack{}, 0), "") << "an empty rack's unused slots have no name";
}

TEST(ModuleNames, EqRolesAndTheSideFlag) {
    struct Case {
        int role;
        int side;
        const char* name;
    };
    // Roles 1 to 5 have a fixed name, and role 2 keeps its own even with side set. Roles 0, 6 and
    // -1 fall back to the side flag: set gives SIDE EQ, clear gives EQ.
    Case const cases[] = {
        {0, 0, "EQ"},           {0, 1, "SIDE EQ"}, {1, 0, "MAIN EQ"},
        {2, 1, "PRE-CLIP EQ"},  {3, 0, "POST EQ"}, {4, 0, "SIDE EQ"},
        {5, 0, "POST SIDE EQ"}, {6, 1, "SIDE EQ"}, {-1, 0, "EQ"},
    };
    for (Case const c : cases) {
        SCOPED_TRACE(c.role);
        ModuleData eq = make_module(M::Eq, 1, c.side);
        eq.role = c.role;
        EXPECT_STREQ(module_base_name(eq), c.name);
    }
    EXPECT_STREQ(module_base_name(make_module(M::TubeSaturator, 1, 1)), "TUBE SATURATOR")
        << "side counts on EQs only";

    // A SIDE EQ by role and one by its side flag share one count.
    Rack rack;
    ModuleData by_role = make_module(M::Eq, 1, 0);
    by_role.role = 4;
    insert_module(rack, by_role, 0);
    insert_module(rack, make_module(M::Eq, 2, 1), 1);
    EXPECT_EQ(module_name(rack, 2), "SIDE EQ 2");
}

TEST(ShowroomPatch, OneOscillatorOfEveryKindAndOneModuleOfEveryType) {
    Patch const patch = showroom_patch();
    EXPECT_EQ(patch, showroom_patch()) << "the same patch every time";
    ASSERT_EQ(patch.osc_order.count, 4);
    OscKind const kinds[4] = {OscKind::Sub, OscKind::Blend, OscKind::Wavetable, OscKind::Sampler};
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(patch.osc_order.items[slot], slot);
        EXPECT_EQ(patch.oscillators[slot].kind, kinds[slot]);
        EXPECT_EQ(patch.oscillators[slot].on, 1);
    }
    for (int slot = 4; slot < kOscillatorSlots; ++slot)
        EXPECT_EQ(patch.oscillators[slot].kind, OscKind::Empty);
    EXPECT_EQ(patch.oscillators[0].retrigger, 2);
    EXPECT_EQ(patch.oscillators[1].retrigger, 0);
    EXPECT_EQ(patch.pitch.envelope, 1);
    EXPECT_FLOAT_EQ(patch.pitch.amount, 12.0f);
    EXPECT_EQ(patch.pitch.on, 0);

    ASSERT_EQ(patch.rack.count, kModuleTypes);
    std::set<int> ids;
    // Types run in enum value order with ids one higher, so type 0 sits at index 0 with id 1. The
    // page drag tests address the showroom cards by these ids.
    for (int t = 0; t < kModuleTypes; ++t) {
        SCOPED_TRACE(t);
        ModuleData const& m = patch.rack.modules[t];
        EXPECT_EQ(m, make_module(static_cast<M>(t), t + 1, 0));
        ids.insert(m.id);
    }
    // The set drops duplicates, so 14 entries prove that the ids are distinct. The number is a
    // literal, so a new module type has to be entered here as well.
    EXPECT_EQ(ids.size(), 14u);
    EXPECT_EQ(patch.routes.count, 0);
    EXPECT_EQ(patch.mod_order.count, -1);
}

} // namespace
