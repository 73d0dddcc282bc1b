// The engine's route lists: after every whole patch and every edit they hold what a fresh scan of
// the live route table finds, and the sums the per-sample and control-rate passes build from them
// equal, bitwise, the sums of a scan of the whole table in table order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/route_rules.h"
#include "engine_fixture.h"
#include "model/make_module.h"
#include "model/modules.h"
#include "model/targets.h"
#include "tests/engine/whole_patch.h"
#include "tests/host/process_block.h"
#include "tests/support/alloc_guard.h"

namespace velmorant {
namespace {

using ui::ModuleType;

constexpr double kRate = 48000.0;
// The one modulator that mixed_patch turns into a macro; the macro sums below are checked for this
// source alone.
constexpr int kMacro = 4;

RouteData route(int source, int target, float depth, float offset = 0.0f, int bipolar = 0,
                float curve = 0.0f) {
    RouteData r;
    r.source = source;
    r.target = target;
    r.depth = depth;
    r.offset = offset;
    r.bipolar = bipolar;
    r.curve = curve;
    return r;
}

enum class Shapes { kFlat, kLooping };

// Flat: the modulator sits at `y` whatever its position, so the expected control-rate sums need
// no clock arithmetic. Looping: a one-beat rising ramp in Loop mode, so every sample differs.
void set_modulator(ui::Patch& patch, int m, float y, Shapes shapes) {
    EnvData& env = patch.envelopes[static_cast<std::size_t>(m)];
    env.on = 1;
    env.length = 1.0f;
    if (shapes == Shapes::kFlat) {
        // With a single point the value is y at every position, which lets scanned_module_sums
        // read points[0].y instead of evaluating the envelope.
        env.count = 1;
        env.points[0] = {0.0f, y, 0.0f, 1};
        patch.mod_mode[static_cast<std::size_t>(m)] = 1;
    } else {
        env.count = 2;
        env.points[0] = {0.0f, 0.0f, 0.0f, 1};
        env.points[1] = {1.0f, y, 0.0f, 1};
        env.loop = 1;
        patch.mod_mode[static_cast<std::size_t>(m)] = 3;
    }
}

// Four oscillators of every rendered kind and a SAMPLER, seven listed modulators (one a manual
// macro, one switched off), a rack of EQ 1, SPACE 2, SATURATOR 4 and DELAY 7, and a table that
// interleaves routes into oscillators, modules, a LEVEL, and targets and sources that name nothing.
// Depths of very different sizes into the same parameter make the sums depend on their order.
ui::Patch mixed_patch(Shapes shapes = Shapes::kFlat) {
    ui::Patch patch;
    auto osc = [&](int slot, ui::OscKind kind) { test::sounding_oscillator(patch, slot, kind, 0, 0.5f); };
    osc(0, ui::OscKind::Sub);
    osc(1, ui::OscKind::Sampler);
    osc(3, ui::OscKind::Blend);
    osc(6, ui::OscKind::Wavetable);
    patch.mod_order.count = 7;
    for (int m = 0; m < 7; ++m) {
        patch.mod_order.items[static_cast<std::size_t>(m)] = m;
        // Each modulator gets its own height, from 0.15 for modulator 0 to 0.75 for modulator 6,
        // so a share taken from the wrong source changes the sum.
        set_modulator(patch, m, 0.15f + 0.1f * static_cast<float>(m), shapes);
    }
    // This has to follow the loop above, since set_modulator switches on each modulator it sets.
    patch.envelopes[5].on = 0;
    patch.mod_is_macro[kMacro] = 1;
    patch.macros[kMacro] = {0.7f, 0.3f, 1};

    auto add = [&](ModuleType type, int id) {
        // Modules are appended, so the order of the calls below is their order in the rack. The EQ
        // goes in first, and the band count set afterwards through modules[0] relies on that.
        patch.rack.modules[static_cast<std::size_t>(patch.rack.count++)] = ui::make_module(type, id, 0);
    };
    add(ModuleType::Eq, 1);
    add(ModuleType::Space, 2);
    add(ModuleType::Saturator, 4);
    add(ModuleType::Delay, 7);
    // Two bands of three parameters give the EQ parameters 0 to 5. The route to parameter 4
    // therefore lands in band 1, while the one to parameter 7 reaches nothing.
    patch.rack.modules[0].band_count = 2;

    // Four routes with depths 1e-9, 3.3, 1e9 and -1e9 meet in parameter 1 of oscillator 0. A
    // double in the hundreds of millions cannot resolve 1e-9, so adding the shares in another
    // order can change the last bits, and the exact comparisons below notice it.
    std::vector<RouteData> const table = {
        route(0, ui::osc_target(0, 1), 1e-9f),
        route(1, ui::module_target(4, 0), 0.5f, 0.1f),
        route(2, ui::osc_target(0, 1), 3.3f, 0.0f, 1),
        route(3, ui::osc_target(3, 6), 0.25f, 0.0f, 0, 0.5f),
        route(kMacro, ui::osc_target(0, 3), 2.0f, 0.2f),
        route(0, ui::osc_target(0, 0), 0.8f), // a level link
        route(1, ui::osc_target(1, 2), 0.6f),
        route(5, ui::osc_target(0, 2), 1.0f, 0.5f), // its modulator is off
        route(2, ui::module_target(1, 4), 0.3f),    // EQ band 1 frequency
        route(3, ui::module_target(1, 7), 0.3f),    // past the EQ's two bands
        route(19, ui::osc_target(0, 1), 1.0f),      // no such modulator
        route(0, 0, 1.0f),                          // names nothing
        route(6, ui::osc_target(6, 7), 0.4f, 0.0f, 1, -0.5f),
        route(2, ui::osc_target(2, 1), 1.0f), // an empty slot
        route(kMacro, ui::module_target(2, 1), 1.5f, 0.1f, 1),
        route(3, ui::osc_target(0, 1), 1e9f),
        route(0, ui::osc_target(0, 1), -1e9f),
        route(1, ui::osc_target(3, 9), 1.0f), // not an oscillator parameter
        route(6, ui::module_target(7, 0), 0.2f),
        route(2, ui::module_target(4, 0), 1e-7f),
        route(kMacro, ui::osc_target(3, 0), 0.5f),
        route(1, ui::osc_target(6, 4), 0.7f, 0.0f, 0, 1.0f),
    };
    // The table order is kept, because the lists store positions in this table and the sums are
    // added up in the same order.
    for (RouteData const& r : table) patch.routes.items[static_cast<std::size_t>(patch.routes.count++)] = r;
    return patch;
}

// What the lists must hold, from a plain scan of the table.
struct ScannedLists {
    std::array<std::vector<int>, kOscSlots> osc;
    std::vector<int> rack;
};

// Finds the expected lists without using the engine's own. A route may land in both lists, in one
// or in none, and each list holds table indices in ascending order.
ScannedLists scan(ui::RouteTable const& routes) {
    ScannedLists out;
    // The clamp covers a table whose count lies beyond its capacity, as in the overfull case
    // below, where the count is kMaxRoutes + 40.
    for (int i = 0; i < std::clamp(routes.count, 0, ui::kMaxRoutes); ++i) {
        RouteData const& r = routes.items[static_cast<std::size_t>(i)];
        if (r.source < 0 || r.source >= ui::kModulators) continue;
        // The rack list asks only for a positive target, so a route into an oscillator is not
        // filtered out here; the rack pass has to match slot ids itself.
        if (r.target > 0) out.rack.push_back(i);
        // Module ids fall outside the range 0 to kOscSlots - 1 once the base is subtracted. The
        // oscillator's kind and whether the slot is in use are not asked, so the route into empty
        // slot 2 is still listed, as is a level link with parameter 0.
        int const slot = ui::target_slot_id(r.target) - ui::kOscSlotBase;
        if (slot >= 0 && slot < kOscSlots && ui::target_param(r.target) < ui::kOscTargets)
            out.osc[static_cast<std::size_t>(slot)].push_back(i);
    }
    return out;
}

// Compares the engine's lists with a scan of the patch that is live now, so call it after the
// change has been applied. Only the entries below each count are read; what an earlier, longer
// list left behind them does not matter. Comparing whole vectors checks the order as well as the
// contents.
void expect_lists_match(Engine const& e) {
    ScannedLists const want = scan(e.live_patch->routes);
    RouteLists const& have = e.route_lists;
    for (std::size_t s = 0; s < kOscSlots; ++s) {
        std::vector<int> const got(have.osc[s].begin(), have.osc[s].begin() + have.osc_count[s]);
        EXPECT_EQ(got, want.osc[s]) << "oscillator slot " << s;
    }
    std::vector<int> const got(have.rack.begin(), have.rack.begin() + have.rack_count);
    EXPECT_EQ(got, want.rack) << "rack routes";
}

// Gives an engine that already plays the mixed patch, so its lists have been built once before a
// test starts to change them.
std::unique_ptr<Engine> mixed_engine(Shapes shapes = Shapes::kFlat) {
    auto synth = test::make_synth(kRate);
    test::play_patch(*synth, mixed_patch(shapes));
    return synth;
}

struct EditStep {
    char const* name;
    // A plain function pointer, so the builders can't capture anything; each fills a new Edit from
    // constants.
    void (*build)(ui::Edit&);
    bool rewrites_table; // the edit is known to change the route table of the patch at this point
};

// Applied one after the other to the same engine, so later steps meet tables earlier ones left.
std::vector<EditStep> edit_steps() {
    return {
        {"0 module parameter",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::ModuleParam);
             e.index = 2;
             e.sub = 0;
             e.value = 33.0f;
         },
         false},
        {"7 oscillator member",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::OscMember);
             e.index = 0;
             e.sub = 9;
             e.value = 0.3f;
         },
         false},
        {"14 one route changed",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::Route);
             e.index = 2;
             // The target travels in sub, while the route itself is built with target 0. Modulator
             // 2 already feeds this parameter with depth 3.3, so the step meets an existing route.
             e.sub = ui::osc_target(0, 1);
             e.links.routes[0] = route(2, 0, 0.75f);
         },
         true},
        {"14 one route removed",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::Route);
             e.index = 0;
             e.sub = ui::osc_target(0, 1);
             // The value of 1 is what sets this removal apart from the step before it, which uses
             // the same kind and leaves value alone.
             e.value = 1.0f;
         },
         true},
        {"6 modulator links",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::EnvelopeLinks);
             e.index = 3;
             // In mixed_patch modulator 3 feeds oscillator 3, EQ 1 and oscillator 0. The two
             // routes here name other targets, so both the old and the new lists are affected.
             e.links.count = 2;
             e.links.routes[0] = route(3, ui::osc_target(6, 3), 0.5f);
             e.links.routes[1] = route(3, ui::module_target(7, 0), 0.5f);
         },
         true},
        // Inserting re-checks the table, which drops the routes that name nothing.
        {"16 insert module",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::InsertModule);
             e.module = ui::make_module(ModuleType::Clipper, 9, 0);
             e.sub = 1;
         },
         true},
        {"17 remove module",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::RemoveModule);
             e.index = 4;
         },
         true},
        {"21 remove oscillator",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::RemoveOscillator);
             // Slot 3 is the Blend oscillator, which has routes of its own in mixed_patch, so
             // removing it has to change the table.
             e.index = 3;
         },
         true},
        {"20 add oscillator",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::AddOscillator);
             // Fills the slot that the step before emptied. The table is expected to stay as it
             // is: the routes removed with the old oscillator do not come back.
             e.index = 3;
             e.sub = 2;
         },
         false},
        {"26 macro routes",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::MacroRoutes);
             e.index = kMacro;
             // This kind carries its routes in routes and route_count, where the EnvelopeLinks
             // step uses links.
             e.route_count = 2;
             e.routes[0] = route(kMacro, ui::osc_target(3, 2), 0.5f);
             e.routes[1] = route(kMacro, ui::osc_target(0, 4), 0.25f);
         },
         true},
        {"23 remove modulator",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::RemoveModulator);
             e.index = 1;
         },
         true},
        {"24 move modulator",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::MoveModulator);
             e.index = 2;
             // Moving a modulator is expected to leave the route table alone, so the lists must
             // survive it unchanged.
             e.sub = 0;
         },
         false},
        {"19 default rack", [](ui::Edit& e) { e.kind = ui::kind_of(ui::EditKind::ResetRack); }, true},
        {"200 unknown kind", [](ui::Edit& e) { e.kind = 200; }, false},
    };
}

// Runs the steps on one engine without resetting it. After each step the lists are compared with a
// new scan, so a list that was patched wrongly shows at the step that did it, and SCOPED_TRACE
// names that step.
TEST(RouteListsMaintenance, EveryEditLeavesTheListsOfAFreshScanWithoutAllocating) {
    auto synth = mixed_engine();
    Engine& e = *synth;
    expect_lists_match(e);
    for (EditStep const& step : edit_steps()) {
        SCOPED_TRACE(step.name);
        ui::Edit edit;
        step.build(edit);
        // Copied before the guard starts, so the copy can't count as an allocation of apply_edit.
        ui::RouteTable const before = e.live_patch->routes;
        {
            // The inner scope keeps the guard around apply_edit alone; the scans further down
            // build vectors and do allocate.
            test::AllocGuard guard;
            e.apply_edit(edit);
            if (test::counts_malloc()) {
                EXPECT_EQ(guard.count(), 0);
            }
        }
        // Without this check a step that had stopped changing the table would still pass, because
        // the old lists would still be right.
        bool const rewritten = !(e.live_patch->routes == before);
        EXPECT_EQ(rewritten, step.rewrites_table) << "the step tests what its name says";
        expect_lists_match(e);
    }
}

TEST(RouteListsMaintenance, EveryWayAWholePatchArrivesRebuildsTheLists) {
    auto synth = mixed_engine();
    Engine& e = *synth;
    ui::Patch other = mixed_patch();
    // Reversing the table and cutting three entries moves the routes to other indices, so lists
    // left over from the previous patch can't pass for the new ones. The cut takes the routes that
    // stood first before the reversal.
    std::reverse(other.routes.items.begin(), other.routes.items.begin() + other.routes.count);
    other.routes.count -= 3;

    test::play_patch(e, other);
    expect_lists_match(e);

    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(64, kRate));
    {
        SCOPED_TRACE("pending patch taken over");
        *e.pending_patch = mixed_patch();
        e.pending_program = e.program.load();
        // Raised after the patch and its program are in place. process_block takes the patch over
        // and resets the flag, and the lists are compared only once that is confirmed.
        e.pending = 1;
        e.process_block(block->data());
        ASSERT_EQ(e.pending, 0);
        EXPECT_EQ(e.route_lists.osc_count[0], static_cast<int>(scan(e.live_patch->routes).osc[0].size()));
        expect_lists_match(e);
    }
    {
        SCOPED_TRACE("A/B switch");
        // The patch to switch to is planted in the other slot, with editor copies for both sides,
        // before the request is made.
        e.other_patch = std::make_unique<ui::Patch>(other);
        e.editor_patch = std::make_unique<ui::Patch>(*e.live_patch);
        e.other_editor_patch = std::make_unique<ui::Patch>(other);
        // Requests slot 1. A new LiveState holds -1 here, so any slot number differs from that
        // idle value.
        e.live.ab_switch_request.store(1);
        block->clear_inputs();
        e.process_block(block->data());
        ASSERT_EQ(e.ab_slot, 1);
        // Makes sure the swap really happened; otherwise the lists would merely be compared with
        // the table they were built from before.
        ASSERT_TRUE(e.live_patch->routes == other.routes);
        expect_lists_match(e);
    }
    {
        SCOPED_TRACE("an empty table and one beyond its limit");
        ui::Patch empty = mixed_patch();
        // Zero routes must bring all counts down to zero, although the lists were full a moment
        // ago.
        empty.routes.count = 0;
        test::play_patch(e, empty);
        expect_lists_match(e);
        ui::Patch overfull = mixed_patch();
        // The count now claims 40 more routes than the table can hold. Both the scan and the
        // engine have to stop at kMaxRoutes.
        overfull.routes.count = ui::kMaxRoutes + 40;
        test::play_patch(e, overfull);
        expect_lists_match(e);
        EXPECT_LE(e.route_lists.rack_count, ui::kMaxRoutes);
    }
}

// The share of one route as the modulation routes define it.
double route_share(RouteData const& r, double v) {
    double const shaped = curved(v, double{r.curve});
    // Bipolar moves the centre to zero before the depth applies, and the offset is added
    // afterwards, unscaled. With a shaped value of 0.55, depth 1.5, offset 0.1 and bipolar set,
    // the share is 1.5 * 0.05 + 0.1 = 0.175.
    return double{r.depth} * (r.bipolar ? shaped - 0.5 : shaped) + double{r.offset};
}

// Runs the oscillator pass for every slot and compares each with a scan of the whole table.
void expect_oscillator_sums_match(Engine& e, ui::Patch const& patch) {
    for (int s = 0; s < kOscSlots; ++s) {
        auto const slot = static_cast<std::size_t>(s);
        // Starts from the macro sums the control-rate pass left behind, not from zero, and adds
        // the per-sample shares on top.
        std::array<double, kOscSlots> sum = e.osc_mod_sum[slot];
        for (int i = 0; i < patch.routes.count; ++i) {
            RouteData const& r = patch.routes.items[static_cast<std::size_t>(i)];
            if (osc_slot_of(r.target) != s) continue;
            int const p = ui::target_param(r.target);
            // Parameter 0, the level, takes no part in this pass, and the loops over the results
            // start at 1 for the same reason.
            if (p == 0 || !osc_param_modulatable(patch.oscillators[slot].kind, p)) continue;
            if (r.source < 0 || r.source >= ui::kModulators) continue;
            auto const m = static_cast<std::size_t>(r.source);
            // Macro shares are already in the starting sum, so adding them here would count them
            // twice.
            if (patch.mod_is_macro[m] || !patch.envelopes[m].on) continue;
            double position = 0.0;
            double const v =
                e.evaluate_modulator(patch.envelopes[m], modulator_mode(patch, r.source), position, kRate);
            sum[static_cast<std::size_t>(p)] += route_share(r, v);
        }
        // Must be copied before route_modulation runs, because that call moves osc_mod on by one
        // step.
        std::array<double, kOscSlots> want = e.osc_mod[slot];
        // One smoothing step covers a fixed fraction of the remaining distance. With smoothing
        // 0.1, a value of 0 and a sum of 1, the result is 0.1, and 0.19 a step later.
        for (std::size_t p = 1; p < kOscSlots; ++p) want[p] += (sum[p] - want[p]) * e.smoothing;
        e.route_modulation(s, patch, kRate);
        for (std::size_t p = 1; p < kOscSlots; ++p)
            EXPECT_EQ(e.osc_mod[slot][p], want[p]) << "slot " << s << " parameter " << p;
    }
}

TEST(RouteListsSums, OscillatorSumsEqualAScanOfTheWholeTableBitwise) {
    auto synth = mixed_engine(Shapes::kLooping);
    Engine& e = *synth;
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(64, kRate));
    block->note_on(0, 60, 1.0f);
    e.process_block(block->data());
    // Past the first samples, so the loop, the clocks and the smoothing are all under way.
    for (int sample = 0; sample < 40; ++sample) {
        SCOPED_TRACE("sample " + std::to_string(sample));
        // The clocks are moved by hand, since route_modulation is called here without
        // process_block. Forty steps of 0.01 take beat_clock 0.4 further, so the looping ramps are
        // read at changing places.
        e.mod_clock += 97.0;
        e.beat_clock += 0.01;
        expect_oscillator_sums_match(e, *e.live_patch);
    }
    // The same after edits reshaped the table.
    for (EditStep const& step : edit_steps()) {
        SCOPED_TRACE(step.name);
        ui::Edit edit;
        step.build(edit);
        e.apply_edit(edit);
        e.mod_clock += 31.0;
        // Both sides start from osc_mod_sum as it stands, so the macro sums need no refresh after
        // the edit.
        expect_oscillator_sums_match(e, *e.live_patch);
    }
}

// Tells whether a module has a parameter to modulate at this number. The EQ's range grows with its
// bands, three parameters each; for other types the parameter must exist and have a span other
// than zero.
bool module_takes(ui::ModuleData const& data, int param) {
    if (data.type == ModuleType::Eq) return param < 3 * std::clamp(data.band_count, 0, ui::kEqBands);
    ui::ModuleInfo const& info = ui::module_info(data.type);
    return param < info.param_count && info.params[static_cast<std::size_t>(param)].span != 0.0;
}

using ModuleSums = std::map<rack::Module const*, std::vector<float>>;

// The rack offsets a scan of the whole table gives: every route in table order into every slot of
// the active path (and the pending one while a switch waits), each module object once per route.
ModuleSums scanned_module_sums(Engine const& e, ui::Patch const& patch) {
    std::vector<rack::Chain::Path const*> paths = {&e.chain.paths[static_cast<std::size_t>(e.chain.active)]};
    // There are two paths, so 1 - active is the other one. It counts only while a switch is
    // pending.
    if (e.chain.switching) paths.push_back(&e.chain.paths[static_cast<std::size_t>(1 - e.chain.active)]);
    ModuleSums sums;
    for (auto const* path : paths)
        for (int s = 0; s < path->count; ++s)
            if (auto const* module = path->slots[static_cast<std::size_t>(s)].module)
                sums[module].assign(rack::kModulationSlots, 0.0f);
    for (int i = 0; i < patch.routes.count; ++i) {
        RouteData const& r = patch.routes.items[static_cast<std::size_t>(i)];
        if (r.target <= 0 || r.source < 0 || r.source >= ui::kModulators) continue;
        auto const m = static_cast<std::size_t>(r.source);
        if (!patch.envelopes[m].on) continue;
        // Reads the first point as the modulator's value, which holds for the flat shapes alone;
        // with looping modulators this scan would give wrong sums.
        double amount = route_share(r, double{patch.envelopes[m].points[0].y});
        // The macro's depth scales the whole share, its offset included.
        if (patch.mod_is_macro[m]) amount *= double{patch.macros[m].depth};
        int const param = ui::target_param(r.target);
        // During a switch both paths may hold the same module object. This list keeps a route from
        // being added to it twice, while two different objects with the same id are each fed.
        std::vector<rack::Module const*> fed;
        for (auto const* path : paths)
            for (int s = 0; s < path->count; ++s) {
                rack::Chain::Slot const& slot = path->slots[static_cast<std::size_t>(s)];
                if (slot.module == nullptr || slot.data.id != ui::target_slot_id(r.target)) continue;
                if (!module_takes(slot.data, param)) continue;
                if (std::find(fed.begin(), fed.end(), slot.module) != fed.end()) continue;
                fed.push_back(slot.module);
                // Each share is rounded to float first and then added in float. Summing in double
                // and rounding once at the end could differ in the last bit, and the comparison is
                // exact.
                sums[slot.module][static_cast<std::size_t>(param)] += static_cast<float>(amount);
            }
    }
    return sums;
}

// Collects the offsets from both paths even when no switch is pending, so it may hold modules the
// scan leaves out. The test therefore looks up the scan's modules in this map and not the other
// way round.
ModuleSums engine_module_sums(Engine const& e) {
    ModuleSums sums;
    for (auto const& path : e.chain.paths)
        for (int s = 0; s < path.count; ++s)
            if (auto const* module = path.slots[static_cast<std::size_t>(s)].module)
                sums[module].assign(std::begin(module->modulation), std::end(module->modulation));
    return sums;
}

TEST(RouteListsSums, MacroAndRackSumsEqualAScanOfTheWholeTableBitwise) {
    struct Case {
        char const* name;
        bool insert_first; // a rack edit leaves a switch pending, so both paths take routes
    };
    for (Case const c : {Case{"settled rack", false}, Case{"switch pending", true}}) {
        SCOPED_TRACE(c.name);
        auto synth = mixed_engine();
        Engine& e = *synth;
        // Taken before the edits below, so it relies on apply_edit changing the live patch in
        // place.
        ui::Patch& patch = *e.live_patch;
        if (c.insert_first) {
            ui::Edit edit;
            edit.kind = ui::kind_of(ui::EditKind::InsertModule);
            edit.module = ui::make_module(ModuleType::Space, 11, 0);
            edit.sub = 0;
            e.apply_edit(edit);
            // A second route into SPACE 2 by a new instance id, and one into the new module.
            ui::Edit links;
            links.kind = ui::kind_of(ui::EditKind::EnvelopeLinks);
            links.index = 6;
            links.links.count = 2;
            links.links.routes[0] = route(6, ui::module_target(11, 1), 0.6f);
            links.links.routes[1] = route(6, ui::module_target(2, 1), 1e-3f);
            e.apply_edit(links);
            // Without a pending switch this case would look at one path, like the settled one.
            ASSERT_TRUE(e.chain.switching);
        }

        // This pass writes both the module offsets and osc_mod_sum, so it has to run after the
        // edits and before either is read.
        e.update_oscillator_controls(patch, kRate);

        ModuleSums const want = scanned_module_sums(e, patch);
        ModuleSums const have = engine_module_sums(e);
        for (auto const& [module, values] : want) {
            ASSERT_TRUE(have.count(module));
            EXPECT_EQ(have.at(module), values) << "module " << module;
        }
        for (std::size_t s = 0; s < kOscSlots; ++s) {
            std::array<double, kOscSlots> macro_sum{};
            for (int i = 0; i < patch.routes.count; ++i) {
                RouteData const& r = patch.routes.items[static_cast<std::size_t>(i)];
                if (osc_slot_of(r.target) != static_cast<int>(s) || r.source != kMacro) continue;
                int const p = ui::target_param(r.target);
                // Unlike the per-sample check, parameter 0 is not skipped, so the macro's route
                // into the level of oscillator 3 is decided by osc_param_modulatable alone.
                if (!osc_param_modulatable(patch.oscillators[s].kind, p)) continue;
                macro_sum[static_cast<std::size_t>(p)] +=
                    route_share(r, double{patch.envelopes[kMacro].points[0].y}) *
                    double{patch.macros[kMacro].depth};
            }
            EXPECT_EQ(e.osc_mod_sum[s], macro_sum) << "oscillator slot " << s;
        }
    }
}

} // namespace
} // namespace velmorant
