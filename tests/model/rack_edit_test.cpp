/*
 * Exercises inserting, moving and removing modules in a rack. Each operation returns whether it
 * was carried out, and the tests compare whole racks to show that a refused insert changes
 * nothing. Modules are found by id, while positions are clamped into the rack, so a position out
 * of range is no reason to refuse.
 */
#include "model/rack_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/make_module.h"

namespace velmorant::ui {
namespace {

std::vector<int32_t> ids(const Rack& rack) {
    std::vector<int32_t> out;
    for (int i = 0; i < rack.count; ++i) out.push_back(rack.modules[i].id);
    return out;
}

// Appends the modules in the given order. A kind other than EQ allows four, so a longer list fails
// the expectation inside this helper.
Rack rack_of(std::initializer_list<int32_t> module_ids, ModuleType type = ModuleType::Delay) {
    Rack rack;
    for (int32_t id : module_ids) EXPECT_TRUE(insert_module(rack, make_module(type, id, 0), rack.count));
    return rack;
}

TEST(RackInsert, KindLimitsAndTheRackSizeAreKept) {
    Rack rack = rack_of({1, 2, 3, 4});
    const Rack full_of_delays = rack;
    EXPECT_FALSE(insert_module(rack, make_module(ModuleType::Delay, 5, 0), 0));
    EXPECT_EQ(rack, full_of_delays);

    for (int32_t id = 10; id < 18; ++id)
        EXPECT_TRUE(insert_module(rack, make_module(ModuleType::Eq, id, 0), 99));
    EXPECT_FALSE(insert_module(rack, make_module(ModuleType::Eq, 18, 0), 0)); // ninth EQ

    int32_t id = 100;
    // The rack holds 4 delays and 8 EQs, and the remaining 20 slots take five more kinds at four
    // each. Delay is skipped because it is already at its limit.
    for (int type = 1; type < kModuleTypes && rack.count < kRackSlots; ++type) {
        if (static_cast<ModuleType>(type) == ModuleType::Delay) continue;
        for (int k = 0; k < 4 && rack.count < kRackSlots; ++k) {
            EXPECT_TRUE(insert_module(rack, make_module(static_cast<ModuleType>(type), id++, 0), rack.count));
        }
    }
    ASSERT_EQ(rack.count, 32);
    EXPECT_FALSE(insert_module(rack, make_module(ModuleType::ChordResonator, id, 0), 0));
}

TEST(RackInsert, RefusesBadIdsTypesAndTypeChangesButReplacesSameKind) {
    Rack rack = rack_of({1, 2, 3});
    const Rack before = rack;
    EXPECT_FALSE(insert_module(rack, make_module(ModuleType::Delay, 0, 0), 0));
    // There are 14 kinds numbered from 0, so 14 is the first invalid type.
    EXPECT_FALSE(insert_module(rack, make_module(static_cast<ModuleType>(14), 9, 0), 0));
    // Id 2 already belongs to a delay, and an insert may not change the type of an existing
    // module.
    EXPECT_FALSE(insert_module(rack, make_module(ModuleType::Flanger, 2, 0), 0));
    EXPECT_EQ(rack, before);

    ModuleData replacement = make_module(ModuleType::Delay, 3, 0);
    replacement.params[0] = 12.0f;
    // The same id and kind replace the old record and move it to the requested position, so the
    // count stays at 3.
    EXPECT_TRUE(insert_module(rack, replacement, 0));
    EXPECT_EQ(ids(rack), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(rack.modules[0], replacement);
    EXPECT_EQ(rack.count, 3);
}

TEST(RackInsert, PositionsAreClampedToTheRack) {
    Rack rack = rack_of({1, 2});
    // -3 becomes 0 and 50 becomes the end, giving 7, 1, 2, 8; position 2 then puts 9 in front of
    // 2.
    EXPECT_TRUE(insert_module(rack, make_module(ModuleType::Eq, 7, 0), -3));
    EXPECT_TRUE(insert_module(rack, make_module(ModuleType::Eq, 8, 0), 50));
    EXPECT_TRUE(insert_module(rack, make_module(ModuleType::Eq, 9, 0), 2));
    EXPECT_EQ(ids(rack), (std::vector<int32_t>{7, 1, 9, 2, 8}));
}

TEST(RackMove, MovesKeepTheOtherModulesInOrder) {
    struct Case {
        int32_t id;
        int32_t position;
        std::vector<int32_t> expected;
    };
    // The position is the index after the move. For {2, 3} the module is first taken out, leaving
    // 1, 3, 4, 5, and then put back at index 3. Moving a module to where it already stands still
    // succeeds.
    const Case cases[] = {
        {4, -5, {4, 1, 2, 3, 5}}, {1, 100, {2, 3, 4, 5, 1}}, {2, 3, {1, 3, 4, 2, 5}},
        {5, 1, {1, 5, 2, 3, 4}},  {3, 2, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        Rack rack = rack_of({1, 2, 3, 4});
        // The fifth module is an EQ because four delays are the limit.
        insert_module(rack, make_module(ModuleType::Eq, 5, 0), 4);
        EXPECT_TRUE(move_module(rack, c.id, c.position));
        EXPECT_EQ(ids(rack), c.expected) << c.id << " to " << c.position;
    }
    Rack rack = rack_of({1, 2});
    EXPECT_FALSE(move_module(rack, 9, 0));
}

TEST(RackRemove, FreedSlotBecomesAnEmptyRecord) {
    Rack rack = rack_of({1, 2, 3});
    EXPECT_TRUE(remove_module(rack, 1));
    EXPECT_EQ(ids(rack), (std::vector<int32_t>{2, 3}));
    // The later modules close the gap, so the slot that falls free is the last one and not the one
    // that held the removed module.
    EXPECT_EQ(rack.modules[2], ModuleData{});
    EXPECT_FALSE(remove_module(rack, 1));
}

} // namespace
} // namespace velmorant::ui
