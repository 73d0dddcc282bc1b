// CLIPPER and WAVESHAPER: the two stateless modules.
#include <gtest/gtest.h>

#include <memory>

#include "model/make_module.h"
#include "rack/module_kinds.h"

namespace velmorant::rack {
namespace {

using ui::ModuleType;

TEST(StatelessModules, ClipperReadsItsSettingsAsStored) {
    auto clipper = build_module(ModuleType::Clipper);
    ui::ModuleData data = ui::make_module(ModuleType::Clipper, 1, 0); // DRIVE 0, CEILING 0, KNEE -6
    struct Case {
        float drive_db, ceiling_db, knee_db;
        double x, y;
    } const cases[] = {
        {0, 0, -6, 0.4, 0.4},
        {0, 0, -6, 0.6, 0.5912071449519202},
        {0, 0, -6, -3.0, -1.0},
        {6, -6, -60, 0.05, 0.09523958801806785}, // x2 into a knee from -60 dB, under the -6 dB ceiling
        {6, -6, -60, 0.5, 0.5011872336272722},
    };
    for (auto const& c : cases) {
        data.params[0] = c.drive_db;
        data.params[1] = c.ceiling_db;
        data.params[2] = c.knee_db;
        // Modulation offsets are ignored: every CLIPPER setting is read as stored.
        clipper->modulation[0] = 1.0f;
        clipper->modulation[1] = -1.0f;
        Frame f{c.x, -c.x, true};
        clipper->process(data, f);
        EXPECT_NEAR(f.left, c.y, 1e-9) << c.x;
        EXPECT_NEAR(f.right, -c.y, 1e-9) << c.x;
    }
}

TEST(StatelessModules, WaveshaperMixesItsCurveByTheUnclampedDryWet) {
    auto shaper = build_module(ModuleType::Waveshaper);
    ui::ModuleData data = ui::make_module(ModuleType::Waveshaper, 1, 0); // identity curve, DRY / WET 1
    struct Case {
        float dry_wet;
        double x, y;
    } const cases[] = {
        {1.0f, 0.5, 0.5}, {1.0f, 1.7, 1.0},  {1.0f, -4.0, -1.0}, {0.0f, 1.7, 1.7},
        {0.5f, 3.0, 2.0}, {2.0f, 3.0, -1.0}, // beyond the table's range: an extrapolated mix
    };
    for (auto const& c : cases) {
        data.params[0] = c.dry_wet;
        Frame f{c.x, c.x, true};
        shaper->process(data, f);
        EXPECT_NEAR(f.left, c.y, 1e-7) << c.dry_wet << " " << c.x;
        EXPECT_NEAR(f.right, c.y, 1e-7) << c.dry_wet << " " << c.x;
    }
    // The record's own curve is used: a half-height curve.
    data.params[0] = 1.0f;
    data.shaper.y[1] = 0.5f;
    Frame f{-0.8, 0.2, true};
    shaper->process(data, f);
    EXPECT_NEAR(f.left, -0.4, 1e-7);
    EXPECT_NEAR(f.right, 0.1, 1e-7);
}

TEST(StatelessModules, MonoFramesLeaveTheRightValueAlone) {
    for (ModuleType type : {ModuleType::Clipper, ModuleType::Waveshaper}) {
        auto module = build_module(type);
        ui::ModuleData data = ui::make_module(type, 1, 0);
        Frame f{2.0, 123.0, false};
        module->process(data, f);
        EXPECT_NEAR(f.left, 1.0, 0.01) << static_cast<int>(type) << ": the left value is shaped";
        EXPECT_EQ(f.right, 123.0) << static_cast<int>(type);
        EXPECT_FALSE(f.stereo);
    }
}

} // namespace
} // namespace velmorant::rack
