/*
 * Fixes the values a patch, a module and an edit have when they are default constructed, and the
 * numbering of route targets. Other code relies on those values to recognise unused slots and to
 * compare patches, and patches may be copied as plain bytes.
 */
#include "model/patch.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmorant::ui {
namespace {

TEST(PatchRecord, DefaultConstructedPatchIsTheInitPatch) {
    const Patch patch;
    EXPECT_STREQ(patch.name, "Init");
    EXPECT_STREQ(patch.author, "");
    EXPECT_EQ(patch.ideal_note, -1);
    // -1 means the modulator list is implied and not stored, which differs from a stored list with
    // no entries.
    EXPECT_EQ(patch.mod_order.count, -1);
    EXPECT_EQ(patch.routes.count, 0);
    EXPECT_EQ(patch.rack.count, 0);
    EXPECT_EQ(patch.osc_order.count, 0);
    EXPECT_EQ(patch.bake, (BakeBlock{-1, 5, 5}));
    for (const auto& key : patch.freeze_keys) EXPECT_EQ(key.key, -1);
    for (const auto& osc : patch.oscillators) {
        EXPECT_EQ(osc.kind, OscKind::Empty);
        EXPECT_EQ(osc.pitch_follow, 1);
        EXPECT_EQ(osc.root_key, 60);
        EXPECT_EQ(osc.sample_length, 1.0f);
    }
    for (const auto& macro : patch.macros) EXPECT_EQ(macro.depth, 1.0f);
    for (const auto& env : patch.envelopes) {
        EXPECT_EQ(env.count, 2);
        EXPECT_EQ(env.points[1], (ShapePt{1.0f, 1.0f, 0.0f, 1}));
        EXPECT_EQ(env.points[15], (ShapePt{1.0f, 1.0f, 0.0f, 0}));
    }
}

TEST(PatchRecord, EmptyModuleAndDefaultEditCarryTheEmptyRecordValues) {
    const Edit edit;
    EXPECT_EQ(edit.kind, 0);
    EXPECT_EQ(edit.band.peaks, 3);
    EXPECT_EQ(edit.band.spread_mode, 2);
    EXPECT_EQ(edit.band.spread_dir, 2);
    // An empty module record is not all zero: it is enabled and has 7 bands and a gain limit of
    // 96.
    EXPECT_EQ(edit.module.enabled, 1);
    EXPECT_EQ(edit.module.band_count, 7);
    EXPECT_EQ(edit.module.gain_limit, 96.0f);
    for (const auto& band : edit.module.bands) EXPECT_EQ(band, BandData{});
    EXPECT_EQ(edit.module.shaper.count, 0);
    EXPECT_EQ(edit.shape.count, 0);
}

TEST(PatchRecord, CopiesByBytesAreEqualPatches) {
    Patch a;
    a.rack.count = 1;
    a.rack.modules[0].id = 7;
    std::strcpy(a.oscillators[2].sample, "kicks/one.wav");
    Patch b;
    // The cast to void pointer tells the compiler that overwriting the object's bytes is intended.
    // The sample path sits inside the record, so it is copied too.
    std::memcpy(static_cast<void*>(&b), &a, sizeof a);
    EXPECT_EQ(a, b);
}

TEST(TargetIds, EncodeAndDecodeSlotsAndParameters) {
    // A target id is the slot id times 64 plus the parameter, so 0x400000 is 65536 * 64. Module
    // 65535 with parameter 63 gives 0x3FFFFF, one below it, which keeps modules and oscillators
    // apart.
    EXPECT_EQ(osc_target(0, 0), 0x400000);
    EXPECT_EQ(target_slot_id(osc_target(7, 5)), kOscSlotBase + 7);
    EXPECT_EQ(target_param(osc_target(7, 5)), 5);
    EXPECT_EQ(target_slot_id(module_target(65535, 63)), 65535);
    EXPECT_EQ(target_param(module_target(12, 2)), 2);
    // Negative ids round down, so -64 gives slot -1 and cannot be taken for a real slot.
    EXPECT_EQ(target_slot_id(-64), -1);
}

} // namespace
} // namespace velmorant::ui
