/*
 * Drives the rack chain sample by sample and checks both what is heard and the state it keeps. A
 * patch is planned into one of two paths, whose slots borrow module instances from a pool per
 * kind; process_stereo runs the active path. A rack edit plans the other path and fades over to
 * it, a module edit updates records in place, and a silent reset switches at once. Probes put into
 * a pool count the calls the chain makes; they must go in before a commit hands out instances. The
 * last tests check that running allocates nothing and that another thread can read displays and
 * taps meanwhile.
 */
#include "rack/chain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "model/make_module.h"
#include "rack/clipper.h"
#include "rack/distortion.h"
#include "rack/hard_clip.h"
#include "rack/module_compare.h"
#include "rack/saturator.h"
#include "rack/tail_gate.h"
#include "rack/waveshaper.h"
#include "tests/rack/audio_probe.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::rack {
namespace {

using ui::ModuleType;

// Stands in a pool to watch what the chain calls; its wet signal is the input inverted, so a
// crossfade between dry and wet is plain to see.
class Probe final : public Module {
public:
    void prepare(ui::ModuleData const&, double rate) override {
        ++prepares;
        prepared_rate = rate;
    }
    void reset(ui::ModuleData const&, double) override { ++resets; }
    void changed(ui::ModuleData const&, ui::ModuleData const&, double) override { ++changes; }
    void split() override { ++splits; }
    // Inverting makes the count of active probes audible: one turns 0.5 into -0.5, two in a row
    // give 0.5 back.
    void process(ui::ModuleData const&, Frame& frame) override {
        ++processed;
        // Keeps the key the module holds at the moment of processing, which shows whether the
        // chain's note arrived in time.
        seen_note = note;
        frame.left = -frame.left;
        frame.right = -frame.right;
    }

    int prepares = 0, resets = 0, changes = 0, splits = 0, processed = 0, seen_note = -2;
    double prepared_rate = 0.0;
};

ui::ModuleData module(ModuleType type, int id) {
    return ui::make_module(type, id, 0);
}

// A fresh chain and patch per test. Tests that set no rate rely on the chain's initial one, whose
// counts are those of 48 kHz: 144 samples for a bypass fade and 240 per gate display entry.
class ChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        chain = std::make_unique<Chain>();
        patch = std::make_unique<ui::Patch>();
    }

    // Replaces the instances of one kind by probes.
    std::vector<Probe*> probe(ModuleType type) {
        // Call this before the commit: assigning to a pool entry destroys the instance there, and
        // slots hold plain pointers to theirs. The returned pointers are in pool order and stay
        // owned by the pool.
        std::vector<Probe*> probes;
        for (auto& instance : chain->pools[static_cast<std::size_t>(type)]) {
            auto p = std::make_unique<Probe>();
            probes.push_back(p.get());
            instance = std::move(p);
        }
        return probes;
    }

    // Fills the patch alone; the chain learns of it through a later commit, edit_rack or plan.
    void rack(std::initializer_list<ui::ModuleData> modules) {
        patch->rack = {};
        for (ui::ModuleData const& m : modules)
            patch->rack.modules[static_cast<std::size_t>(patch->rack.count++)] = m;
    }

    Chain::Path& live() { return chain->paths[static_cast<std::size_t>(chain->active)]; }
    // The path that is not being heard, into which a rack edit writes its plan.
    Chain::Path& other() { return chain->paths[static_cast<std::size_t>(1 - chain->active)]; }

    // Finds a slot by module id, since positions change with each reordering. A missing id is
    // recorded as a failure and an empty slot is returned, so the caller still gets a valid
    // reference.
    Chain::Slot const& slot_of(Chain::Path const& path, int id) {
        for (int i = 0; i < path.count; ++i)
            if (path.slots[static_cast<std::size_t>(i)].data.id == id)
                return path.slots[static_cast<std::size_t>(i)];
        ADD_FAILURE() << "no slot holds id " << id;
        static Chain::Slot const none{};
        return none;
    }

    // Processes one stereo sample and returns the left output; the right one is handed out on
    // request.
    double run(double left, double right = 0.0, double* out_right = nullptr) {
        double l = 0.0, r = 0.0;
        chain->process_stereo(left, right, l, r);
        if (out_right) *out_right = r;
        return l;
    }

    std::unique_ptr<Chain> chain;
    std::unique_ptr<ui::Patch> patch;
};

TEST_F(ChainTest, PoolsHoldOneMoreThanTheRackLimitOfEachKindBuiltFromItsClass) {
    // A null `is` means that just the pool's size is checked. The casts also tell the two
    // saturator kinds apart, which share one class template.
    struct Row {
        ModuleType type;
        std::size_t size;
        bool (*is)(Module*);
    } const rows[] = {
        {ModuleType::Eq, 9, nullptr},
        {ModuleType::Waveshaper, 5, [](Module* m) { return dynamic_cast<ShaperModule*>(m) != nullptr; }},
        {ModuleType::Saturator, 5, [](Module* m) { return dynamic_cast<SaturatorModule<0>*>(m) != nullptr; }},
        {ModuleType::HardClip, 5, [](Module* m) { return dynamic_cast<HardClipModule*>(m) != nullptr; }},
        {ModuleType::TubeSaturator, 5,
         [](Module* m) { return dynamic_cast<SaturatorModule<1>*>(m) != nullptr; }},
        {ModuleType::Clipper, 5, [](Module* m) { return dynamic_cast<ClipperModule*>(m) != nullptr; }},
        {ModuleType::TailGate, 5, [](Module* m) { return dynamic_cast<GateModule*>(m) != nullptr; }},
        {ModuleType::Distortion, 5, [](Module* m) { return dynamic_cast<DistortionModule*>(m) != nullptr; }},
        {ModuleType::ChordResonator, 5, nullptr},
    };
    for (auto const& row : rows) {
        auto const& pool = chain->pools[static_cast<std::size_t>(row.type)];
        ASSERT_EQ(pool.size(), row.size) << static_cast<int>(row.type);
        if (!row.is) continue;
        for (auto const& instance : pool) EXPECT_TRUE(row.is(instance.get())) << static_cast<int>(row.type);
    }
    std::vector<Module*> all;
    for (auto const& pool : chain->pools)
        for (auto const& instance : pool) all.push_back(instance.get());
    // Fourteen pools make 9 + 13 * 5 = 74 instances. The pairwise check makes sure that none of
    // them stands in two places, since two slots would then share one state.
    EXPECT_EQ(all.size(), 9u + 13u * 5u);
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) ASSERT_NE(all[i], all[j]);
}

TEST_F(ChainTest, PlanReusesInstancesByStableIdAndMarksOnlyChangedOnesDirty) {
    rack({module(ModuleType::Saturator, 1), module(ModuleType::Clipper, 2), module(ModuleType::TailGate, 3)});
    chain->commit(*patch);
    // The instances the committed rack uses; the cases below expect to meet these same pointers
    // again.
    Module* const sat = slot_of(live(), 1).module;
    Module* const clip = slot_of(live(), 2).module;
    Module* const gate = slot_of(live(), 3).module;

    ui::ModuleData hotter = module(ModuleType::Saturator, 1);
    hotter.params[0] = 80.0f;
    // There is no pool for this kind, so the plan is expected to leave the module out and still
    // succeed with the others.
    ui::ModuleData invalid = module(ModuleType::Clipper, 5);
    invalid.type = static_cast<ModuleType>(200);
    ui::ModuleData renamed = module(ModuleType::Clipper, 2);
    renamed.bands[3].gain = 12.0f; // a field CLIPPER does not use
    struct Expect {
        int id;
        Module* instance; // null: a fresh instance of the kind
        bool dirty;
    };
    struct Case {
        char const* what;
        std::vector<ui::ModuleData> modules;
        std::vector<Expect> expect;
    } const cases[] = {
        {"move",
         {module(ModuleType::TailGate, 3), module(ModuleType::Saturator, 1), module(ModuleType::Clipper, 2)},
         {{3, gate, false}, {1, sat, false}, {2, clip, false}}},
        {"insert",
         {module(ModuleType::Saturator, 1), module(ModuleType::HardClip, 9), module(ModuleType::Clipper, 2),
          module(ModuleType::TailGate, 3)},
         {{1, sat, false}, {9, nullptr, true}, {2, clip, false}, {3, gate, false}}},
        {"changed parameter", {hotter, renamed}, {{1, sat, true}, {2, clip, false}}},
        {"same id, other kind", {module(ModuleType::TubeSaturator, 1)}, {{1, nullptr, true}}},
        {"remove", {module(ModuleType::TailGate, 3)}, {{3, gate, false}}},
        {"kind without a pool", {module(ModuleType::Saturator, 1), invalid}, {{1, sat, false}}},
    };
    for (auto const& c : cases) {
        patch->rack = {};
        for (auto const& m : c.modules)
            patch->rack.modules[static_cast<std::size_t>(patch->rack.count++)] = m;
        // Each plan goes to the idle path and is not activated, so the cases are planned against
        // the same committed rack and do not build on one another.
        Chain::Path& out = other();
        ASSERT_TRUE(chain->plan(*patch, out)) << c.what;
        // Counts the slots and not the modules asked for: the case with the invalid kind offers
        // two modules and gets one slot.
        ASSERT_EQ(out.count, static_cast<int>(c.expect.size())) << c.what;
        for (std::size_t i = 0; i < c.expect.size(); ++i) {
            Chain::Slot const& slot = out.slots[i];
            EXPECT_EQ(slot.data.id, c.expect[i].id) << c.what;
            EXPECT_EQ(slot.dirty, c.expect[i].dirty) << c.what << " id " << c.expect[i].id;
            if (c.expect[i].instance) {
                EXPECT_EQ(slot.module, c.expect[i].instance) << c.what;
            } else {
                EXPECT_NE(slot.module, nullptr);
                EXPECT_NE(slot.module, sat);
                // The kinds that need a fresh instance here are HARD CLIP and TUBE SATURATOR.
                // Their pools do not contain `sat`, so the first entry is the one expected.
                auto const& pool = chain->pools[static_cast<std::size_t>(slot.data.type)];
                EXPECT_EQ(slot.module, pool[0].get() == sat ? pool[1].get() : pool[0].get())
                    << c.what << ": the first free instance in pool order";
            }
        }
    }
}

TEST_F(ChainTest, ASecondEditDuringTheFadeReusesThePendingPlan) {
    rack({module(ModuleType::Saturator, 1)});
    chain->commit(*patch);
    rack({module(ModuleType::Saturator, 1), module(ModuleType::Clipper, 2)});
    ASSERT_TRUE(chain->edit_rack(*patch));
    ASSERT_TRUE(chain->switching);
    // At 48 kHz the fade-out takes about 192 samples, so after 50 the old path is still heard and
    // the plan is pending.
    for (int n = 0; n < 50; ++n) run(0.1); // part-way through the fade-out
    Module* const pending_clip = slot_of(other(), 2).module;
    ASSERT_TRUE(slot_of(other(), 2).dirty);

    // The CLIPPER exists in the pending plan but not in the active path. Planning again must look
    // in both, or it would take a second instance for the same id.
    rack({module(ModuleType::Clipper, 2), module(ModuleType::Saturator, 1), module(ModuleType::HardClip, 3)});
    ASSERT_TRUE(chain->edit_rack(*patch));
    EXPECT_EQ(slot_of(other(), 2).module, pending_clip);
    EXPECT_TRUE(slot_of(other(), 2).dirty) << "a still-dirty slot stays dirty";
    // The SATURATOR is unchanged and already running in the active path, so activating the plan
    // must not reset it.
    EXPECT_FALSE(slot_of(other(), 1).dirty);
    EXPECT_TRUE(slot_of(other(), 3).dirty);
    EXPECT_LT(chain->fade, 1.0) << "the fade-out goes on";
}

TEST_F(ChainTest, ARackEditNeedingMoreFreeInstancesThanAPoolHoldsCommitsAtOnce) {
    rack({module(ModuleType::Saturator, 1), module(ModuleType::Saturator, 2),
          module(ModuleType::Saturator, 3)});
    // Three of the pool's five SATURATORs are now in use, which leaves two free.
    chain->commit(*patch);
    rack({module(ModuleType::Saturator, 1), module(ModuleType::Saturator, 2),
          module(ModuleType::Saturator, 3), module(ModuleType::Saturator, 4)});
    ASSERT_TRUE(chain->edit_rack(*patch)) << "one of the two free instances is enough";
    for (int n = 0; n < 10; ++n) run(0.1);

    // The active path holds three instances and the pending plan a fourth: one is left.
    rack({module(ModuleType::Saturator, 1), module(ModuleType::Saturator, 2),
          module(ModuleType::Saturator, 5), module(ModuleType::Saturator, 6)});
    // Ids 5 and 6 need two instances and one is left. Committing at once gives up the pending
    // plan, so its instance becomes free and the four modules fit.
    ASSERT_FALSE(chain->edit_rack(*patch)) << "the plan fails, so the edit commits without a fade";
    EXPECT_FALSE(chain->switching);
    EXPECT_EQ(chain->fade, 1.0);
    ASSERT_EQ(live().count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(live().slots[static_cast<std::size_t>(i)].dirty);
        // Two slots sharing an instance would run the same filters and memories twice per sample.
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(live().slots[static_cast<std::size_t>(i)].module,
                      live().slots[static_cast<std::size_t>(j)].module);
    }
    EXPECT_EQ(live().slots[2].data.id, 5);
    EXPECT_EQ(live().slots[3].data.id, 6);
}

TEST_F(ChainTest, RecordComparisonLooksOnlyAtWhatTheKindUses) {
    ui::ModuleData const base = module(ModuleType::Saturator, 1);
    ui::ModuleData const eq = module(ModuleType::Eq, 4);
    ui::ModuleData const shaper = module(ModuleType::Waveshaper, 5);
    struct Case {
        char const* what;
        ui::ModuleData a, b;
        bool same;
    };
    std::vector<Case> cases;
    cases.push_back({"identical", base, base, true});
    // Takes the record by value, so each change is made to a copy and the base records stay as
    // they are for the next case.
    auto with = [](ui::ModuleData m, auto change) {
        change(m);
        return m;
    };
    cases.push_back({"other id", base, with(base, [](auto& m) { m.id = 99; }), true});
    cases.push_back({"unused parameter", base, with(base, [](auto& m) { m.params[5] = 3.0f; }), true});
    cases.push_back({"unused curve", base, with(base, [](auto& m) { m.shaper.y[1] = 0.5f; }), true});
    cases.push_back({"drive", base, with(base, [](auto& m) { m.params[0] = 26.0f; }), false});
    cases.push_back({"enabled", base, with(base, [](auto& m) { m.enabled = 0; }), false});
    // NaN is unequal to itself, so two records that look the same count as different when a
    // compared value is NaN.
    cases.push_back({"NaN", with(base, [](auto& m) { m.params[0] = std::nanf(""); }),
                     with(base, [](auto& m) { m.params[0] = std::nanf(""); }), false});
    cases.push_back({"EQ band", eq, with(eq, [](auto& m) { m.bands[15].spread_dir = 0; }), false});
    cases.push_back({"EQ role", eq, with(eq, [](auto& m) { m.role = 3; }), false});
    cases.push_back({"curve", shaper, with(shaper, [](auto& m) { m.shaper.x[7] = 0.5f; }), false});
    for (auto const& c : cases) EXPECT_EQ(same_module(c.a, c.b), c.same) << c.what;
    double row[kModuleRowLength];
    // The returned lengths are 214 values for an EQ, of which 16 * 13 are its bands, and 19 for a
    // WAVESHAPER. A change in what a row holds has to be followed here.
    EXPECT_EQ(flatten_module(eq, row), 1 + 5 + 16 * 13);
    EXPECT_EQ(flatten_module(shaper, row), 1 + 1 + 1 + 16);
}

TEST_F(ChainTest, AnEmptyRackPassesTheInputUnchanged) {
    for (int n = 0; n < 500; ++n) {
        // The right channel is neither a copy nor a plain multiple of the left, so swapped or
        // mixed channels would show. The comparison is exact: even a gain off by one rounding step
        // would fail.
        double const l = test::sine(440.0, 48000.0, static_cast<std::size_t>(n)), r = -0.3 * l + 1e-9 * n;
        double out_r = 0.0;
        ASSERT_EQ(run(l, r, &out_r), l);
        ASSERT_EQ(out_r, r);
    }
}

// Counts how many samples the switch-over takes each way, and how long a bypass crossfade lasts.
struct FadeCounts {
    int out = 0, in = 0, bypass = 0;
};

// Feeds a constant level, so a change in the output can come from nothing but the fades and the
// edits. Each loop gives up after 100000 samples, which yields a count far outside what the caller
// accepts.
FadeCounts measure_fades(double rate) {
    auto chain = std::make_unique<Chain>();
    auto patch = std::make_unique<ui::Patch>();
    // Set before the commit, so the CLIPPER is prepared at the rate under test.
    chain->set_rate(rate);
    patch->rack.count = 1;
    patch->rack.modules[0] = ui::make_module(ModuleType::Clipper, 1, 0);
    chain->commit(*patch);
    double const x = 0.25; // below the CLIPPER's default knee: passes unchanged
    double l = 0.0, r = 0.0;
    chain->process_stereo(x, x, l, r);
    EXPECT_EQ(l, x);

    // Insert a module: the output falls to silence, the path switches, and it rises again.
    patch->rack.count = 2;
    patch->rack.modules[1] = ui::make_module(ModuleType::Waveshaper, 2, 0);
    EXPECT_TRUE(chain->edit_rack(*patch));
    FadeCounts counts;
    int n = 0;
    // The input is not zero, so an output of exactly 0 marks the bottom of the fade. The added 1
    // turns the zero-based index into a number of samples.
    for (; n < 100000; ++n) {
        chain->process_stereo(x, x, l, r);
        if (l == 0.0) break;
    }
    counts.out = n + 1;
    // Ends when the output equals the input exactly, which requires the fade to reach full level
    // and both default modules to pass 0.25 unchanged.
    for (n = 0; n < 100000; ++n) {
        chain->process_stereo(x, x, l, r);
        if (l == x) break;
    }
    counts.in = n + 1;

    // Disable the CLIPPER with a drive that makes its wet signal differ from the dry one.
    ui::ModuleData driven = patch->rack.modules[0];
    driven.params[0] = 40.0f;
    chain->edit_module(driven);
    // One sample at the new drive gives the wet level to compare against before the bypass begins.
    chain->process_stereo(x, x, l, r);
    double const wet = l;
    driven.enabled = 0;
    chain->edit_module(driven);
    for (n = 0; n < 100000; ++n) {
        chain->process_stereo(x, x, l, r);
        if (l == x) break;
    }
    // Were wet equal to dry, the loop above would stop at its first sample and the bypass count
    // would mean nothing.
    EXPECT_NE(wet, x);
    counts.bypass = n + 1;
    return counts;
}

TEST(ChainFades, SwitchOverAndBypassSampleCounts) {
    // The expected counts are 4 ms for each half of the switch-over and 3 ms for a bypass, rounded
    // up, with a floor of 16 samples. At 44100 Hz that is 176.4 and 132.3, so 177 and 133; at 5000
    // Hz the bypass would be 15 and becomes 16.
    struct Case {
        double rate;
        int fade, bypass;
    } const cases[] = {
        {48000.0, 192, 144}, {44100.0, 177, 133}, {96000.0, 384, 288},
        {4000.0, 16, 16},    {5000.0, 20, 16},    {1000.0, 16, 16},
    };
    for (auto const& c : cases) {
        FadeCounts const counts = measure_fades(c.rate);
        // One sample of slack each way for the rounding of the last step.
        EXPECT_NEAR(counts.out, c.fade, 1) << c.rate << " Hz, fade-out";
        EXPECT_NEAR(counts.in, c.fade, 1) << c.rate << " Hz, fade-in";
        EXPECT_NEAR(counts.bypass, c.bypass, 1) << c.rate << " Hz, bypass";
    }
}

TEST_F(ChainTest, UnchangedModulesKeepTheirStateAcrossASwitch) {
    ui::ModuleData sat = module(ModuleType::Saturator, 1);
    sat.params[0] = 100.0f;
    rack({sat});
    chain->commit(*patch);
    // A tenth of a second of tone lets the smoothed drive climb close to its target of 1.
    for (int n = 0; n < 4800; ++n) run(test::sine(200.0, 48000.0, static_cast<std::size_t>(n), 0.3));
    auto* const instance = static_cast<SaturatorModule<0>*>(live().slots[0].module);
    double const settled = instance->left.drive;
    ASSERT_GT(settled, 0.99);

    rack({module(ModuleType::Clipper, 2), sat});
    ASSERT_TRUE(chain->edit_rack(*patch));
    // Fading out and in takes about 192 + 192 = 384 samples, so 400 complete the switch.
    for (int n = 0; n < 400; ++n) run(0.1);
    ASSERT_FALSE(chain->switching);
    // The module has moved from the first slot to the second and still has its instance, because
    // reuse goes by id and kind and not by position.
    EXPECT_EQ(live().slots[1].module, instance);
    EXPECT_GT(instance->left.drive, 0.99) << "a reset would have dropped the smoothed drive to 0";
}

TEST_F(ChainTest, SilentResetSwitchesAtOnceAndResetsTheActivePath) {
    auto probes = probe(ModuleType::ChordResonator);
    rack({module(ModuleType::ChordResonator, 1)});
    chain->commit(*patch);
    rack({module(ModuleType::ChordResonator, 1), module(ModuleType::ChordResonator, 2)});
    ASSERT_TRUE(chain->edit_rack(*patch));
    run(0.5);
    ASSERT_TRUE(chain->switching);
    // Read after the edit has been planned, so the difference counts the silent reset's own call
    // and nothing earlier.
    int const resets = probes[0]->resets;

    chain->silent_reset();
    EXPECT_FALSE(chain->switching);
    // The fade-out begun by the edit is dropped, not finished: the new path is heard at full level
    // from the next sample.
    EXPECT_EQ(chain->fade, 1.0);
    EXPECT_EQ(live().count, 2);
    EXPECT_TRUE(chain->eq_routing_changed);
    EXPECT_EQ(probes[0]->resets, resets + 1);
    EXPECT_EQ(probes[1]->resets, 2) << "once when planned, once by the silent reset";
    EXPECT_EQ(probes[1]->prepares, 1) << "prepared when its path became active";
    EXPECT_EQ(run(0.5), 0.5) << "two inverters, full level at once";
}

TEST_F(ChainTest, BypassCrossfadesToDryThenStopsAndReenablingStartsClean) {
    auto probes = probe(ModuleType::ChordResonator);
    Probe& p = *probes[0];
    ui::ModuleData m = module(ModuleType::ChordResonator, 1);
    rack({m});
    chain->commit(*patch);
    EXPECT_EQ(run(0.5), -0.5);

    m.enabled = 0;
    chain->edit_module(m);
    EXPECT_EQ(p.changes, 1);
    std::vector<double> heard;
    // More than the 144 samples of the bypass fade, so the tail of the buffer is already fully
    // dry.
    for (int n = 0; n < 200; ++n) heard.push_back(run(0.5));
    // dry + (wet - dry) x mix with mix falling by 1/144 per sample.
    for (int n = 0; n < 143; ++n)
        ASSERT_NEAR(heard[static_cast<std::size_t>(n)], 0.5 - (1.0 - (n + 1) / 144.0), 1e-9) << n;
    EXPECT_NEAR(heard[143], 0.5, 1e-12);
    // Taken once the mix has reached 0; from here on the module must be left out altogether and
    // the input must pass exactly.
    int const processed = p.processed;
    for (int n = 0; n < 100; ++n) EXPECT_EQ(run(0.5), 0.5);
    EXPECT_EQ(p.processed, processed) << "a fully bypassed module is not called";

    int const prepares = p.prepares, resets = p.resets, splits = p.splits;
    // The module has stood still since its fade ended, so it must be prepared and reset before it
    // is heard again, or old state would sound.
    m.enabled = 1;
    chain->edit_module(m);
    double const first = run(0.5);
    EXPECT_EQ(p.prepares, prepares + 1);
    EXPECT_EQ(p.resets, resets + 1);
    EXPECT_EQ(p.splits, splits + 1) << "its stereo flag was cleared";
    EXPECT_TRUE(chain->eq_routing_changed);
    // The mix starts from 0 and has risen by one step, so the first sample is 0.5 - 1/144, about
    // 0.493.
    EXPECT_NEAR(first, 0.5 - 1.0 / 144.0, 1e-9);
    // With the sample above this makes 144 steps, after which the mix is full and the output
    // exactly inverted.
    for (int n = 0; n < 143; ++n) run(0.5);
    EXPECT_EQ(run(0.5), -0.5);
}

// For these two kinds the chain leaves `enabled` to the module and does not fade to dry: the mix
// stays at 1 and process is still called.
TEST_F(ChainTest, GateAndPitchShiftAreProcessedAtFullMixWhenDisabled) {
    auto shifters = probe(ModuleType::PitchShift);
    ui::ModuleData gate = module(ModuleType::TailGate, 1);
    gate.enabled = 0;
    ui::ModuleData shift = module(ModuleType::PitchShift, 2);
    shift.enabled = 0;
    rack({gate, shift});
    chain->commit(*patch);
    EXPECT_EQ(live().slots[0].module->mix, 1.0);
    EXPECT_EQ(live().slots[1].module->mix, 1.0);
    // The disabled gate passes its input as it is and the probe inverts it. A chain that bypassed
    // the second module would return +0.25.
    for (int n = 0; n < 100; ++n) EXPECT_EQ(run(0.25), -0.25);
    EXPECT_EQ(shifters[0]->processed, 100);
    EXPECT_EQ(live().slots[0].module->mix, 1.0);
}

TEST_F(ChainTest, AGateAfterADistortionKeysOnTheUndistortedInput) {
    ui::ModuleData dist = module(ModuleType::Distortion, 1);
    dist.params[0] = 100.0f; // hard clip at full drive: everything above 1/1024 becomes +-1
    dist.params[1] = 2.0f;
    ui::ModuleData gate = module(ModuleType::TailGate, 2); // opens at -48 dB
    rack({dist, gate});
    struct Case {
        double level_db;
        bool open;
    } const cases[] = {{-60.0, false}, {-30.0, true}};
    // At -60 dB the amplitude is 0.001, just above 1/1024, so the distortion drives both levels to
    // about full scale. A gate listening to its own input would open in both cases; keyed on the
    // undistorted signal it stays shut for the first.
    for (auto const& c : cases) {
        chain->commit(*patch);
        // Clears what the previous level left in the modules, since committing the same rack again
        // finds them unchanged.
        chain->silent_reset();
        double const amplitude = std::pow(10.0, c.level_db / 20.0);
        std::vector<double> heard;
        for (std::size_t n = 0; n < 48000; ++n)
            heard.push_back(run(test::sine(300.0, 48000.0, n, amplitude)));
        // Measured over the second half second, after the gate has had time to settle from its
        // start.
        double const level = test::peak(heard, 24000);
        // The CSV is written on failure alone, because the streamed message is not evaluated when
        // the expectation holds.
        if (c.open)
            EXPECT_GT(level, 0.99) << test::dump_csv("gate_after_distortion_open", {heard});
        else
            EXPECT_LT(level, 1e-6) << test::dump_csv("gate_after_distortion_closed", {heard});
    }
}

TEST_F(ChainTest, OnlyTheFirstFourGatesGetDisplaysAndTheFifthStillGates) {
    std::vector<GateDisplay> displays(kGateDisplayCount);
    chain->gate_displays = displays.data();
    rack({module(ModuleType::TailGate, 11), module(ModuleType::TailGate, 12),
          module(ModuleType::TailGate, 13), module(ModuleType::TailGate, 14),
          module(ModuleType::TailGate, 15)});
    chain->commit(*patch);
    // A tenth of a second of silence: 4800 samples at 240 per entry give the 20 entries expected
    // below.
    for (int n = 0; n < 4800; ++n) run(0.0);
    for (int g = 0; g < kGateDisplayCount; ++g) {
        auto const& gate = static_cast<GateModule const&>(*live().slots[static_cast<std::size_t>(g)].module);
        EXPECT_EQ(gate.display, &displays[static_cast<std::size_t>(g)]);
        EXPECT_EQ(displays[static_cast<std::size_t>(g)].written.load(), 20u) << "one entry per 5 ms";
        EXPECT_EQ(displays[static_cast<std::size_t>(g)].entries[0].id.load(), 11 + g);
    }
    // The fifth gate has no display to write to, so it must cope with a null pointer and go on
    // closing.
    auto const& fifth = static_cast<GateModule const&>(*live().slots[4].module);
    EXPECT_EQ(fifth.display, nullptr);
    EXPECT_EQ(fifth.gain, 0.0) << "closed on silence like the others";
}

TEST_F(ChainTest, ScopeTapsFollowThePathOrderAndAMovedModuleStartsAfresh) {
    std::vector<ScopeTap> taps(kScopeTapCount);
    chain->scope_taps = taps.data();
    probe(ModuleType::ChordResonator);
    taps[5].id = 77; // left over from an earlier rack
    ui::ModuleData eq = module(ModuleType::Eq, 1);
    eq.enabled = 0; // skipped modules are tapped too
    // The SATURATOR gets no tap here, so tap 1 belongs to id 3. Taps are numbered among the tapped
    // modules and not by slot.
    rack({eq, module(ModuleType::Saturator, 2), module(ModuleType::ChordResonator, 3)});
    chain->commit(*patch);
    // Multiples of 0.125 are exact in float, so the stored samples can be compared for equality.
    // The disabled EQ leaves them as they came in.
    for (int n = 0; n < 10; ++n) run(0.125 * n, -0.5);
    EXPECT_EQ(taps[0].id.load(), 1);
    EXPECT_EQ(taps[1].id.load(), 3);
    // An id of 0 marks a tap without a module; a stale id would have the editor draw a module that
    // is gone.
    EXPECT_EQ(taps[5].id.load(), 0);
    EXPECT_EQ(taps[0].left_written.load(), 10u);
    EXPECT_EQ(taps[1].right_written.load(), 10u);
    EXPECT_EQ(taps[0].left[9].load(), 0.125f * 9);
    EXPECT_EQ(taps[0].right[9].load(), -0.5f);

    // The same two modules in reverse order, so both taps change owner although neither module is
    // new.
    rack({module(ModuleType::ChordResonator, 3), eq});
    chain->commit(*patch);
    run(0.25, 0.75);
    EXPECT_EQ(taps[0].id.load(), 3);
    EXPECT_EQ(taps[0].left_written.load(), 1u) << "the tap changed hands and was cleared first";
    EXPECT_EQ(taps[0].left[0].load(), -0.25f) << "the probe's output";
    EXPECT_EQ(taps[1].id.load(), 1);
    EXPECT_EQ(taps[1].right_written.load(), 1u);
    // The disabled EQ now stands after the probe, so it is tapped with the probe's inverted
    // signal.
    EXPECT_EQ(taps[1].right[0].load(), -0.75f);

    rack({});
    chain->commit(*patch);
    run(0.0);
    EXPECT_EQ(taps[0].id.load(), 0);
    EXPECT_EQ(taps[1].id.load(), 0);
}

TEST_F(ChainTest, ActivationClearsStateSoTheFirstStereoFrameSplits) {
    auto probes = probe(ModuleType::ChordResonator);
    ui::ModuleData m = module(ModuleType::ChordResonator, 1);
    rack({m});
    chain->commit(*patch);
    Module& instance = *live().slots[0].module;
    EXPECT_FALSE(instance.stereo);
    // Modulation left from an earlier use of the instance would shift the new module's settings.
    for (float v : instance.modulation) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(probes[0]->prepares, 1);
    EXPECT_EQ(probes[0]->resets, 1);
    chain->note = 64;
    // Two frames and one split: the first stereo frame sets the flag, and while it is set the
    // second needs no further split.
    run(0.1);
    run(0.1);
    EXPECT_EQ(probes[0]->splits, 1);
    EXPECT_EQ(probes[0]->seen_note, 64);
    EXPECT_TRUE(instance.stereo);
}

TEST_F(ChainTest, AModuleEditReachesBothPathsAndEachInstanceOnce) {
    auto probes = probe(ModuleType::ChordResonator);
    ui::ModuleData m = module(ModuleType::ChordResonator, 7);
    rack({m});
    chain->commit(*patch);
    rack({module(ModuleType::Saturator, 2), m});
    ASSERT_TRUE(chain->edit_rack(*patch));
    // Both paths point to one instance, which is what could lead an edit to be announced twice.
    ASSERT_EQ(slot_of(other(), 7).module, slot_of(live(), 7).module);

    m.params[3] = 12.0f;
    chain->edit_module(m);
    EXPECT_EQ(probes[0]->changes, 1);
    EXPECT_EQ(slot_of(live(), 7).data.params[3], 12.0f);
    // The pending path keeps its own copy of the record. Without the edit there, the old value
    // would come back when the paths switch.
    EXPECT_EQ(slot_of(other(), 7).data.params[3], 12.0f);

    ui::ModuleData stranger = module(ModuleType::Saturator, 7); // same id, other kind
    // Id and kind must both match, as in planning, so this record is ignored and no instance is
    // handed settings of another kind.
    chain->edit_module(stranger);
    EXPECT_EQ(probes[0]->changes, 1);
    EXPECT_EQ(slot_of(live(), 7).data.type, ModuleType::ChordResonator);
}

TEST_F(ChainTest, SetRatePreparesIdleInstancesOnly) {
    auto probes = probe(ModuleType::ChordResonator);
    rack({module(ModuleType::ChordResonator, 1)});
    chain->commit(*patch);
    Module* const busy = live().slots[0].module;
    // The one prepare call of the busy instance dates from the commit, while the idle ones get
    // theirs here at the new rate.
    chain->set_rate(96000.0);
    for (Probe* p : probes) {
        if (p == busy) {
            EXPECT_EQ(p->prepares, 1) << "in use: prepared again only when the patch is re-applied";
        } else {
            EXPECT_EQ(p->prepares, 1);
            EXPECT_EQ(p->resets, 1);
            EXPECT_EQ(p->prepared_rate, 96000.0);
        }
    }
    EXPECT_EQ(chain->rate, 96000.0);
    EXPECT_EQ(chain->master.latency, 4096);
    chain->set_rate(400000.0);
    EXPECT_EQ(chain->master.latency, 8192);
}

// A count outside 0 to kMaxRoutes is pulled to the nearer end: -4 becomes 0 and 10000 becomes
// kMaxRoutes.
TEST_F(ChainTest, RoutesAreCopiedWithTheirCountClamped) {
    patch->routes.count = 3;
    patch->routes.items[2].target = 1234;
    chain->commit(*patch);
    EXPECT_EQ(chain->routes.count, 3);
    EXPECT_EQ(chain->routes.items[2].target, 1234);
    ui::RouteTable table;
    table.count = -4;
    chain->set_routes(table);
    EXPECT_EQ(chain->routes.count, 0);
    table.count = 10000;
    chain->set_routes(table);
    EXPECT_EQ(chain->routes.count, ui::kMaxRoutes);
}

// A full rack: four each of seven kinds, two EQs and two PITCH SHIFTs.
void full_rack(ui::Patch& patch, int first_id) {
    ModuleType const kinds[] = {ModuleType::Saturator, ModuleType::TubeSaturator, ModuleType::HardClip,
                                ModuleType::Clipper,   ModuleType::Distortion,    ModuleType::TailGate,
                                ModuleType::Waveshaper};
    patch.rack = {};
    // Each copy adds one EQ or PITCH SHIFT and the seven kinds, so four copies make 32 modules.
    // Ids follow the slots: with first_id 100 they run from 100 to 131.
    for (int copy = 0; copy < 4; ++copy) {
        int const last = patch.rack.count++;
        patch.rack.modules[static_cast<std::size_t>(last)] =
            ui::make_module(copy < 2 ? ModuleType::Eq : ModuleType::PitchShift, first_id + last, 0);
        for (ModuleType kind : kinds) {
            int const slot = patch.rack.count++;
            patch.rack.modules[static_cast<std::size_t>(slot)] = ui::make_module(kind, first_id + slot, 0);
        }
    }
}

TEST_F(ChainTest, PlanningSwitchingAndProcessingAllocateNothing) {
    std::vector<ScopeTap> taps(kScopeTapCount);
    std::vector<GateDisplay> displays(kGateDisplayCount);
    chain->scope_taps = taps.data();
    chain->gate_displays = displays.data();
    full_rack(*patch, 1);
    ASSERT_EQ(patch->rack.count, ui::kRackSlots);
    auto moved = std::make_unique<ui::Patch>(*patch);
    // Swaps an EQ with a WAVESHAPER, the first slot with the last. The plan changes the order but
    // finds each instance by id, so it succeeds with full pools in use.
    std::swap(moved->rack.modules[0], moved->rack.modules[31]);
    ui::ModuleData edited = patch->rack.modules[3];
    edited.params[0] = 70.0f;

    // Counting starts here, so patches, taps and displays have to be built above it.
    test::AllocGuard guard;
    chain->commit(*patch);
    for (int n = 0; n < 500; ++n) run(test::sine(100.0, 48000.0, static_cast<std::size_t>(n), 0.4));
    EXPECT_TRUE(chain->edit_rack(*moved));
    // Long enough for the 384 samples of the switch-over, so the guarded stretch includes the
    // change of paths.
    for (int n = 0; n < 500; ++n) run(test::sine(100.0, 48000.0, static_cast<std::size_t>(n), 0.4));
    chain->edit_module(edited);
    chain->route_eqs(true);
    chain->silent_reset();
    full_rack(*patch, 100); // every id new: more instances than are free, so this commits
    // Each kind with four modules has one free instance left, too few for four new ids. This takes
    // the failing plan and the immediate commit under the guard as well.
    EXPECT_FALSE(chain->edit_rack(*patch));
    for (int n = 0; n < 500; ++n) run(test::sine(100.0, 48000.0, static_cast<std::size_t>(n), 0.4));
    EXPECT_EQ(guard.count(), 0);
}

// The editor reads the gate displays and scope taps while the audio thread writes them: an entry
// or a sample below a published count is complete.
TEST(ChainConcurrency, DisplaysAndTapsAreReadWhileTheChainRuns) {
    auto chain = std::make_unique<Chain>();
    // Done before the commit and before the editor thread starts, while no slot points into the
    // pool.
    for (auto& instance : chain->pools[static_cast<std::size_t>(ModuleType::ChordResonator)])
        instance = std::make_unique<Probe>();
    auto patch = std::make_unique<ui::Patch>();
    std::vector<GateDisplay> displays(kGateDisplayCount);
    std::vector<ScopeTap> taps(kScopeTapCount);
    chain->gate_displays = displays.data();
    chain->scope_taps = taps.data();
    patch->rack.count = 2;
    // The tap stands before the gate, so every tapped sample is the inverted input.
    patch->rack.modules[0] = ui::make_module(ModuleType::ChordResonator, 22, 0);
    patch->rack.modules[1] = ui::make_module(ModuleType::TailGate, 21, 0);
    chain->commit(*patch);

    std::atomic<bool> done{false};
    // Plain integers are enough: the editor thread alone writes them, and the main thread reads
    // them after join, which orders the two.
    int bad_entries = 0, bad_samples = 0;
    std::thread editor([&] {
        while (!done.load(std::memory_order_acquire)) {
            GateDisplay const& display = displays[0];
            // The count is loaded with acquire, so the entry published with it is visible to the
            // relaxed load that follows.
            std::uint32_t const written = display.written.load(std::memory_order_acquire);
            // Looks at the newest entry, at index written - 1 wrapped to the ring. Before the
            // first entry there is nothing to check.
            if (written > 0 &&
                display.entries[(written - 1) % kGateDisplayEntries].id.load(std::memory_order_relaxed) != 21)
                ++bad_entries;
            ScopeTap const& tap = taps[0];
            std::uint64_t const samples = tap.left_written.load(std::memory_order_acquire);
            // The mask wraps the index and needs a tap length that is a power of two. The input is
            // constant, so a complete sample reads -0.5 even if the writer has meanwhile gone
            // round the ring.
            if (samples > 0 && tap.id.load(std::memory_order_acquire) == 22 &&
                tap.left[(samples - 1) & (kScopeTapLength - 1)].load(std::memory_order_relaxed) != -0.5f)
                ++bad_samples;
        }
    });
    for (int n = 0; n < 96000; ++n) {
        double l = 0.0, r = 0.0;
        chain->process_stereo(0.5, 0.5, l, r);
    }
    // Set after the last sample, so the editor reads during the whole run; the join must come
    // before the counters are checked.
    done.store(true, std::memory_order_release);
    editor.join();
    EXPECT_EQ(bad_entries, 0);
    EXPECT_EQ(bad_samples, 0);
    // At 240 samples per entry, 96000 samples make 400 entries, so the reading thread has cost the
    // writer none.
    EXPECT_EQ(displays[0].written.load(), 400u);
    EXPECT_EQ(taps[0].left_written.load(), 96000u);
}

} // namespace
} // namespace velmorant::rack
