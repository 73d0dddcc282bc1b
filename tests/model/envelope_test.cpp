/*
 * Checks how envelope shapes are written into and read from a patch, and which key blocks may be
 * baked. write_env and read_env both bring the point count into 0 to 16, so a damaged count on
 * either side cannot lead past the point array. bake_block_problem returns the message of the
 * first rule that fails, or null when the block is usable.
 */
#include "model/envelope.h"

#include <gtest/gtest.h>

#include "model/bake_block.h"

namespace velmorant::ui {
namespace {

TEST(EnvelopeShapes, WriteFillsUnusedPointsFromTheLastLevel) {
    Patch patch;
    EnvShape shape;
    shape.on = 1;
    shape.count = 3;
    shape.points[0] = {0.0f, 0.2f, 0.0f, 0};
    shape.points[1] = {0.5f, 0.9f, 0.3f, 2};
    shape.points[2] = {0.8f, 0.4f, 0.0f, 3};
    // Loop and length are no part of a shape, so write_env has to leave these two values as they
    // are.
    patch.envelopes[4].loop = 1;
    patch.envelopes[4].length = 3.0f;
    write_env(patch, 4, shape);
    const EnvData& env = patch.envelopes[4];
    EXPECT_EQ(env.on, 1);
    EXPECT_EQ(env.count, 3);
    EXPECT_EQ(env.points[1], shape.points[1]);
    for (int i = 3; i < kEnvPoints; ++i) EXPECT_EQ(env.points[i], (ShapePt{1.0f, 0.4f, 0.0f, 0}));
    EXPECT_EQ(env.loop, 1);
    EXPECT_EQ(env.length, 3.0f);
    // Reading back gives blank points after the third and not the stored filler, otherwise the
    // shapes would differ.
    EXPECT_EQ(read_env(patch, 4), shape);
}

TEST(EnvelopeShapes, EmptyAndOversizedShapes) {
    Patch patch;
    EnvShape empty;
    empty.count = -2;
    write_env(patch, 0, empty);
    EXPECT_EQ(patch.envelopes[0].count, 0);
    // An empty shape has no last level to repeat, so the filler uses 0.5.
    for (const ShapePt& p : patch.envelopes[0].points) EXPECT_EQ(p, (ShapePt{1.0f, 0.5f, 0.0f, 0}));

    EnvShape big;
    big.count = 40;
    for (int i = 0; i < kEnvPoints; ++i) big.points[i] = {i / 16.0f, 0.25f, 0.0f, 1};
    write_env(patch, 1, big);
    EXPECT_EQ(patch.envelopes[1].count, 16);
    EXPECT_EQ(patch.envelopes[1].points[15], big.points[15]);

    // The count is damaged directly in the patch, which shows that read_env clamps by itself and
    // does not rely on write_env.
    patch.envelopes[2].count = -1;
    EXPECT_EQ(read_env(patch, 2).count, 0);
    patch.envelopes[2].count = 99;
    EXPECT_EQ(read_env(patch, 2).count, 16);

    const EnvShape first = read_env(Patch{}, 0);
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.points[0], (ShapePt{0.0f, 0.0f, 0.0f, 1}));
    EXPECT_EQ(first.points[1], (ShapePt{1.0f, 1.0f, 0.0f, 1}));
    EXPECT_EQ(first.points[2], ShapePt{});
}

TEST(BakeBlockProblem, FirstFailingRuleGivesItsMessage) {
    Patch patch;
    patch.ideal_note = 40;
    patch.freeze_keys[3].key = 70;
    struct Case {
        int32_t ideal;
        BakeBlock block;
        const char* expected;
    };
    // A block is a key, the number of keys below it and the number above, at most 12 each. So {5,
    // 6, 0} would start at -1, {125, 0, 3} would end at 128, {42, 2, 0} reaches down to the ideal
    // note 40 and {66, 0, 4} reaches up to the freezer key 70.
    const Case cases[] = {
        {-1, {60, 2, 2}, "Set an ideal note first."},
        {40, {128, 0, 0}, "Choose a key."},
        {40, {-1, 0, 0}, "Choose a key."},
        {40, {60, 13, 0}, "Too many keys."},
        {40, {60, 0, -1}, "Too many keys."},
        {40, {5, 6, 0}, "The keys run off the keyboard."},
        {40, {125, 0, 3}, "The keys run off the keyboard."},
        {40, {42, 2, 0}, "The keys cover the ideal note."},
        {40, {66, 0, 4}, "The keys cover a freezer key."},
        {40, {100, 0, 0}, "The keys cover the pitch keys."},
        {40, {80, 0, 4}, "The keys cover the pitch keys."},
        {40, {60, 5, 5}, nullptr},
        {40, {110, 1, 12}, nullptr},
    };
    for (const Case& c : cases) {
        patch.ideal_note = c.ideal;
        const char* problem = bake_block_problem(patch, c.block);
        if (c.expected == nullptr) {
            EXPECT_EQ(problem, nullptr) << c.block.key;
        } else {
            EXPECT_STREQ(problem, c.expected) << c.block.key;
        }
    }
    patch.ideal_note = 40;
    // Key -1 switches the freezer key off; the block 48 to 72 would otherwise cover 70.
    patch.freeze_keys[3].key = -1;
    EXPECT_EQ(bake_block_problem(patch, {60, 12, 12}), nullptr);
}

} // namespace
} // namespace velmorant::ui
