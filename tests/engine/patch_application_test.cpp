// Whole-patch application and the engine's reaction to every kind of queued edit: what each kind
// changes in the engine's state and what it must leave alone, the latency count of PITCH SHIFT
// modules, edits while a rack switch fades, the fallback commit, and no allocation for any kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/sample_wav.h"
#include "engine_fixture.h"
#include "model/apply_edit.h"
#include "model/default_patch.h"
#include "model/host_binding.h"
#include "model/make_module.h"
#include "model/rack_edit.h"
#include "model/targets.h"
#include "rack/eq.h"
#include "tests/host/process_block.h"
#include "tests/support/alloc_guard.h"

namespace velmorant {
namespace {

using ui::ModuleType;

constexpr int kSampler = 1; // the rich patch's SAMPLER slot
// rich_patch() puts no oscillator in this slot, and kind 20 needs such a slot: an add that names a
// filled slot is refused.
constexpr int kEmptySlot = 5;

// Fields of RouteData other than these three keep their default values, so routes built here can
// be compared as whole records.
RouteData route(int source, int target, float depth) {
    RouteData r;
    r.source = source;
    r.target = target;
    r.depth = depth;
    return r;
}

// Three oscillators (one a SAMPLER), a rack of EQ 1, SPACE 2, WAVESHAPER 3, SATURATOR 4 and
// DELAY 7, and routes into SATURATOR and SPACE parameters.
ui::Patch rich_patch() {
    // The init patch is the base, so whatever is not overwritten below keeps the values of
    // effects_init_patch().
    ui::Patch patch = legacy::effects_init_patch();
    // Fills one slot and appends it to the playing order, so the slot numbers need not be
    // consecutive. The order list must be emptied before the first call.
    auto osc = [&](int slot, ui::OscKind kind) {
        ui::Oscillator& o = patch.oscillators[slot];
        o.kind = kind;
        o.on = 1;
        o.level = 0.8f;
        o.high_cut = 20000.0f;
        // 90 degrees is a quarter turn, which differs from the phase 0.0 the add tests expect, so
        // a phase left over from this patch would show.
        o.phase = 90.0f;
        o.sustain = 1.0f;
        o.root_key = 60;
        o.sample_length = 1.0f;
        patch.osc_order.items[static_cast<std::size_t>(patch.osc_order.count++)] = slot;
    };
    // Emptied first because osc() appends at count. After the three calls the order reads 0, 1, 3.
    patch.osc_order.count = 0;
    osc(0, ui::OscKind::Sub);
    osc(kSampler, ui::OscKind::Sampler);
    osc(3, ui::OscKind::Blend);
    patch.rack.count = 0;
    // Appends at the end of the rack. Ids are given by hand and differ from positions (DELAY 7
    // sits at position 4), so code that confuses the two finds the wrong module.
    auto add = [&](ModuleType type, int id) {
        patch.rack.modules[static_cast<std::size_t>(patch.rack.count++)] = ui::make_module(type, id, 0);
    };
    add(ModuleType::Eq, 1);
    add(ModuleType::Space, 2);
    add(ModuleType::Waveshaper, 3);
    add(ModuleType::Saturator, 4);
    add(ModuleType::Delay, 7);
    patch.rack.modules[0].bands[0].on = 1;
    // These two values reach the host mirror: row 0 must read 40 from SPACE 2, and row 2 carries
    // the id of WAVESHAPER 3.
    patch.rack.modules[1].params[0] = 40.0f;
    patch.rack.modules[2].params[0] = 0.6f;
    for (int m = 0; m < 3; ++m) patch.envelopes[m].on = 1;
    patch.routes.count = 2;
    // Modulator 0 drives parameter 0 of SATURATOR 4, and modulator 1 drives parameter 0 of SPACE
    // 2. Targets carry the module id, not its rack position.
    patch.routes.items[0] = route(0, ui::module_target(4, 0), 0.5f);
    patch.routes.items[1] = route(1, ui::module_target(2, 0), 0.5f);
    return patch;
}

// Tests recognise this sample by its address, so there must be one instance. Being static, it also
// outlives the engines whose sampler heads point to it.
dsp::SampleWav const& marker_wav() {
    static dsp::SampleWav const wav = [] {
        dsp::SampleWav w;
        w.sample_rate = 48000;
        w.channels = 1;
        w.samples.assign(4800, 0.1f);
        return w;
    }();
    return wav;
}

// Engine state that only some kinds may touch, set to recognisable values.
void mark(Engine& e) {
    // Each value differs from the one slot_at_rest() looks for, such as level 0.5 against 0.0 and
    // phase link 2 against -1, so a reset slot and an untouched one cannot be mistaken for each
    // other.
    for (int n = 0; n < kOscSlots; ++n) {
        e.samplers[n].head.sample = &marker_wav();
        e.samplers[n].head.position = 5.0;
        e.samplers[n].fade.sample = &marker_wav();
        e.osc_level[n] = 0.5;
        e.env_display[n] = 0.25f;
        e.phase_link[n] = 2;
        e.osc_mod[n].fill(0.125);
        e.env_link[n].fill(0.5);
        e.voices[0].phase[n] = 0.7;
        e.voices[0].loop_index[n] = 3.0;
    }
    // Slot 3, position 10 and counter 7 are values that a whole patch turns into -1, 0 and 0,
    // while a queued edit has to leave the slot and the counter as they are.
    e.bake_head.slot = 3;
    e.bake_head.position = 10.0;
    e.control_counter = 7;
    // Loading a patch leaves some of these flags set. Clearing them means that a flag found set
    // after the edit was set by that edit.
    e.chain.eq_routing_changed = false;
    e.host_echo = 0;
    e.bake_dirty = 0;
    // No module in these tests has the id -1, and the mirror reads 0 for an absent module, so a
    // row still at -1 was not rewritten.
    for (auto& v : e.live.bound_values) v.store(-1.0f);
    for (auto& id : e.live.bound_ids) id.store(-1);
}

// One element stands for each modulation array. The voice phase is left out because its value
// after a reset depends on the oscillator record, so the tests that care check it themselves.
bool slot_at_rest(Engine const& e, int n) {
    return e.samplers[n].head.sample == nullptr && e.samplers[n].fade.sample == nullptr &&
           e.osc_level[n] == 0.0 && e.env_display[n] == 1.0f && e.phase_link[n] == -1 &&
           e.osc_mod[n][1] == 0.0 && e.env_link[n][0] == 0.0 && e.voices[0].loop_index[n] == -1.0;
}

// Here the phase is compared, since a reset would replace the marked 0.7 with the record's phase.
bool slot_marked(Engine const& e, int n) {
    return e.samplers[n].head.sample == &marker_wav() && e.osc_level[n] == 0.5 && e.env_display[n] == 0.25f &&
           e.phase_link[n] == 2 && e.voices[0].phase[n] == 0.7;
}

// The chain has two paths. The other one, at index 1 - active, holds the pending plan while a
// switch is under way.
rack::Chain::Path const& active_path(Engine const& e) {
    return e.chain.paths[static_cast<std::size_t>(e.chain.active)];
}

// Searches by module id over the used slots and returns nullptr when the id is absent. The result
// points into the path itself, so look it up again after a re-plan, which may put the module in
// another slot.
rack::Chain::Slot const* slot_of(rack::Chain::Path const& path, int id) {
    for (int i = 0; i < path.count; ++i)
        if (path.slots[static_cast<std::size_t>(i)].data.id == id)
            return &path.slots[static_cast<std::size_t>(i)];
    return nullptr;
}

// One row of the table: how to build an edit, and what the engine must do with it when
// rich_patch() is loaded. The flags hold for that patch only, so a change there can invalidate
// rows here.
struct KindCase {
    const char* name;
    std::function<void(ui::Edit&)> build;
    // Checked against chain.switching. Each row that sets it also sets refreshes, but not the
    // other way round: a route edit refreshes without a re-plan.
    bool replans;      // a rack re-plan is under way
    bool refreshes;    // the next sample runs the control update at once
    int reset_slot;    // the oscillator slot brought to rest, -1 none
    bool edits_module; // the active path follows the edited module record
};

// Labels start with the edit's kind number, which matters because the host echo check splits the
// kinds at 16. Add a row here for a new kind and the state test and the allocation test both cover
// it.
std::vector<KindCase> kind_cases() {
    return {
        {"0 module parameter",
         [](ui::Edit& e) {
             // For module edits the index is the module id: 2 names SPACE, at position 1. Its
             // parameter 0 goes from 40 to 33, which the mirror check must also see.
             e.kind = ui::kind_of(ui::EditKind::ModuleParam);
             e.index = 2;
             e.sub = 0;
             e.value = 33.0f;
         },
         false, false, -1, true},
        {"1 EQ band",
         [](ui::Edit& e) {
             // Of the four kinds that edit a module record, this one alone asks for an immediate
             // control update.
             e.kind = ui::kind_of(ui::EditKind::EqBand);
             e.index = 1;
             e.sub = 1;
             e.band = ui::default_band();
             e.band.on = 1;
         },
         false, true, -1, true},
        {"2 module enabled",
         [](ui::Edit& e) {
             // A switched-off module keeps its place in the path, so no re-plan is expected, only
             // a changed record.
             e.kind = ui::kind_of(ui::EditKind::ModuleEnabled);
             e.index = 4;
             e.value = 0.0f;
         },
         false, false, -1, true},
        {"3 waveshaper curve",
         [](ui::Edit& e) {
             // Point 0 keeps the default of a fresh Edit; the other two are (0.5, 0.8) and (1, 1),
             // making a count of 3.
             e.kind = ui::kind_of(ui::EditKind::ShaperCurve);
             e.index = 3;
             e.shaper.count = 3;
             e.shaper.x[1] = 0.5f;
             e.shaper.y[1] = 0.8f;
             e.shaper.x[2] = 1.0f;
             e.shaper.y[2] = 1.0f;
         },
         false, false, -1, true},
        {"4 modulator shape",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::EnvelopeShape);
             e.index = 0;
             e.shape.on = 1;
             e.shape.count = 2;
             e.shape.points[1].x = 1.0f;
             e.shape.points[1].y = 0.5f;
         },
         false, false, -1, false},
        {"5 modulator length",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::EnvelopeLength);
             e.index = 0;
             e.value = 2.0f;
         },
         false, false, -1, false},
        {"6 modulator links",
         [](ui::Edit& e) {
             // The list in the edit belongs to modulator 2, which drives nothing in rich_patch(),
             // so the edit adds a route and the chain's own copy of the routes has to follow.
             e.kind = ui::kind_of(ui::EditKind::EnvelopeLinks);
             e.index = 2;
             e.links.count = 1;
             e.links.routes[0] = route(2, ui::module_target(1, 0), 0.5f);
         },
         false, true, -1, false},
        {"7 oscillator member",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::OscMember);
             e.index = 0;
             e.sub = 9;
             e.value = 0.3f;
         },
         false, false, -1, false},
        {"8 sampler reference",
         [](ui::Edit& e) {
             // The copy takes 15 bytes with its terminator, and the field must hold them. Only the
             // reference in the patch changes: the slot must stay marked, so the sampler head
             // still points to the marker sample.
             e.kind = ui::kind_of(ui::EditKind::OscSample);
             e.index = kSampler;
             std::strcpy(e.sample, "drums/kick.wav");
         },
         false, false, -1, false},
        {"9 legacy setting",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::LegacyTiming);
             e.sub = 0;
             e.value = 1.0f;
         },
         false, false, -1, false},
        {"10 ideal note",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::IdealNote);
             e.value = 60.0f;
         },
         false, false, -1, false},
        {"11 recommended tempo",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::Bpm);
             e.value = 128.0f;
         },
         false, false, -1, false},
        {"12 freeze key",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::SetFreezeKey);
             e.index = 40;
             e.value = 1.0f;
         },
         false, false, -1, false},
        {"13 bake block",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::SetBakeBlock);
             e.index = 60;
             e.sub = 2;
             e.value = 2.0f;
         },
         false, false, -1, false},
        {"14 one route",
         [](ui::Edit& e) {
             // index and sub name the existing route from modulator 1 to SPACE 2. The value 0
             // rewrites it, here with depth 0.25 instead of 0.5; a value of 1 would delete it.
             e.kind = ui::kind_of(ui::EditKind::Route);
             e.index = 1;
             e.sub = ui::module_target(2, 0);
             e.value = 0.0f;
             e.links.routes[0] = route(1, 0, 0.25f);
         },
         false, true, -1, false},
        {"15 macro setting",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::Macro);
             e.index = 0;
             e.sub = 1;
             e.value = 0.5f;
         },
         false, false, -1, false},
        {"16 insert module",
         [](ui::Edit& e) {
             // The new module travels as a full record with an id the rack does not use yet, and
             // sub is its position. The rack order becomes 1, 9, 2, 3, 4, 7.
             e.kind = ui::kind_of(ui::EditKind::InsertModule);
             e.module = ui::make_module(ModuleType::Clipper, 9, 0);
             e.sub = 1;
         },
         true, true, -1, false},
        {"17 remove module",
         [](ui::Edit& e) {
             // SATURATOR 4 is the target of a route, so the comparison of routes also covers what
             // removing a modulated module does to them.
             e.kind = ui::kind_of(ui::EditKind::RemoveModule);
             e.index = 4;
         },
         true, true, -1, false},
        {"18 move module",
         [](ui::Edit& e) {
             // Takes id 4 from position 3 to the front. The same modules remain, but a new order
             // still needs a re-plan.
             e.kind = ui::kind_of(ui::EditKind::MoveModule);
             e.index = 4;
             e.sub = 0;
         },
         true, true, -1, false},
        {"19 default rack", [](ui::Edit& e) { e.kind = ui::kind_of(ui::EditKind::ResetRack); }, true, true,
         -1, false},
        {"20 add oscillator",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::AddOscillator);
             e.index = kEmptySlot;
             e.sub = 1;
         },
         true, true, kEmptySlot, false},
        {"21 remove oscillator",
         [](ui::Edit& e) {
             // The SAMPLER slot is chosen so that the reset has to clear sample pointers as well
             // as levels.
             e.kind = ui::kind_of(ui::EditKind::RemoveOscillator);
             e.index = kSampler;
         },
         true, true, kSampler, false},
        {"22 add modulator",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::AddModulator);
             e.index = 11;
         },
         false, true, -1, false},
        {"23 remove modulator",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::RemoveModulator);
             e.index = 1;
         },
         false, true, -1, false},
        {"24 move modulator",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::MoveModulator);
             e.index = 2;
             e.sub = 0;
         },
         false, true, -1, false},
        {"25 modulator mode",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::ModulatorMode);
             e.index = 0;
             e.sub = 3;
         },
         false, true, -1, false},
        {"26 macro routes",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::MacroRoutes);
             e.index = 0;
             e.route_count = 0;
         },
         false, true, -1, false},
        {"27 phase sync",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::OscTiming);
             e.index = 0;
             e.sub = 0;
             e.value = 1.0f;
         },
         false, true, -1, false},
        {"28 pitch block on",
         [](ui::Edit& e) {
             e.kind = ui::kind_of(ui::EditKind::PitchOn);
             e.value = 1.0f;
         },
         false, true, -1, false},
        {"200 unknown kind",
         [](ui::Edit& e) {
             // A kind without a handler still passes through the common steps: dirty mark, mirror,
             // control refresh and, being at least 16, the host echo. It must not start a re-plan.
             e.kind = 200;
             e.index = 4;
         },
         false, true, -1, false},
    };
}

// Each call makes a new engine with the rich patch loaded, so no case sees marks, fades or edits
// left by the one before.
std::unique_ptr<Engine> rich_engine() {
    auto synth = test::make_synth();
    test::play_patch(*synth, rich_patch());
    return synth;
}

TEST(PatchApplicationKinds, EachKindChangesWhatItMayAndLeavesTheRestAlone) {
    for (KindCase const& c : kind_cases()) {
        SCOPED_TRACE(c.name);
        auto synth = rich_engine();
        Engine& e = *synth;
        ui::Edit edit;
        c.build(edit);
        // The expectation comes from running the editor's own apply_edit on a copy, taken before
        // the engine sees the edit. Engine and editor must therefore end with equal patches.
        ui::Patch expected = *e.live_patch;
        ui::apply_edit(expected, edit);
        std::uint64_t const token = e.bake_token;
        std::int32_t const serial = e.live.latency_serial.load();
        std::uint32_t const mode = e.latency_mode.load();
        // Marking has to come after the load, which would reset part of these values, and before
        // the edit under test.
        mark(e);

        e.apply_edit(edit);

        EXPECT_TRUE(*e.live_patch == expected) << "the patch changes exactly as in the editor";
        EXPECT_EQ(e.bake_dirty, 1);
        // The chain keeps its own copy of the routes. Counts are compared first, then the used
        // entries, since entries past the count carry no meaning.
        EXPECT_EQ(e.chain.routes.count, expected.routes.count);
        EXPECT_TRUE(std::equal(expected.routes.items.begin(),
                               expected.routes.items.begin() + expected.routes.count,
                               e.chain.routes.items.begin()));
        EXPECT_EQ(e.chain.switching, c.replans);
        EXPECT_EQ(e.chain.eq_routing_changed, c.refreshes);
        // Kinds 0 to 15 give no echo, while 16 and above do: a macro setting (15) leaves the flag
        // at 0, and inserting a module (16) sets it.
        EXPECT_EQ(e.host_echo, edit.kind >= 16 ? 1 : 0);

        // The mirror is rewritten for every kind: SPACE 2 and WAVESHAPER 3 unless the rack lost them.
        for (std::size_t row = 0; row < ui::kHostBinding.size(); ++row) {
            // Both stay 0 when the rack has no module of the row's type, and the engine must
            // publish that rather than keep an old value.
            float want_value = 0.0f;
            std::int32_t want_id = 0;
            for (int i = 0; i < expected.rack.count; ++i) {
                ui::ModuleData const& m = expected.rack.modules[static_cast<std::size_t>(i)];
                // The first module of the right type in rack order supplies the row; a later one
                // of the same type is ignored.
                if (m.type != ui::kHostBinding[row].module_type) continue;
                want_value = m.params[static_cast<std::size_t>(ui::kHostBinding[row].param_index)];
                want_id = m.id;
                break;
            }
            EXPECT_EQ(e.live.bound_values[row].load(), want_value) << "row " << row;
            EXPECT_EQ(e.live.bound_ids[row].load(), want_id) << "row " << row;
        }

        if (c.edits_module) {
            // find_module() takes an id and gives a position, negative when there is none. The
            // path's slot holds a copy of the record, so the patch can be right while the sound
            // still follows old data.
            int const found = ui::find_module(expected.rack, edit.index);
            ASSERT_GE(found, 0);
            rack::Chain::Slot const* slot = slot_of(active_path(e), edit.index);
            ASSERT_NE(slot, nullptr);
            EXPECT_TRUE(slot->data == expected.rack.modules[static_cast<std::size_t>(found)]);
        }

        // The loop includes slots without an oscillator: their marks must survive too, which shows
        // that a reset touches one slot and not the whole array.
        for (int n = 0; n < kOscSlots; ++n) {
            if (n == c.reset_slot)
                EXPECT_TRUE(slot_at_rest(e, n)) << "slot " << n;
            else
                EXPECT_TRUE(slot_marked(e, n)) << "slot " << n << " is untouched";
        }
        // Only a whole patch resets these.
        EXPECT_EQ(e.bake_token, token);
        EXPECT_EQ(e.bake_head.slot, 3);
        EXPECT_EQ(e.control_counter, 7);
        EXPECT_EQ(e.latency_mode.load(), mode);
        // No case changes how many PITCH SHIFT modules the rack holds, so neither the mode nor the
        // serial may move.
        EXPECT_EQ(e.live.latency_serial.load(), serial);
    }
}

TEST(PatchApplicationKinds, NoKindAllocates) {
    if (!test::counts_malloc()) GTEST_SKIP() << "allocation counting needs the plain allocator";
    for (KindCase const& c : kind_cases()) {
        auto synth = rich_engine();
        ui::Edit edit;
        c.build(edit);
        // The guard starts after the engine and the edit are built, so their allocations are not
        // counted, only those of apply_edit().
        test::AllocGuard guard;
        synth->apply_edit(edit);
        EXPECT_EQ(guard.count(), 0) << c.name;
    }
}

TEST(PatchApplicationKinds, ASpaceParameterReachesTheMirrorAtOnceWithoutAHostEcho) {
    auto synth = rich_engine();
    ui::Edit edit;
    edit.kind = ui::kind_of(ui::EditKind::ModuleParam);
    edit.index = 2;
    edit.sub = 5; // "Side Low Cut"
    edit.value = 120.0f;
    synth->apply_edit(edit);
    EXPECT_EQ(synth->live.bound_values[1].load(), 120.0f);
    EXPECT_EQ(synth->live.bound_ids[1].load(), 2);
    EXPECT_EQ(synth->host_echo, 0);
}

TEST(PatchApplicationKinds, RouteEditsDecideWhichEqBandsAreModulated) {
    auto synth = rich_engine();
    // The slot is looked up at each call, so the answer comes from the path active at that moment.
    // The cast is valid because id 1 is the EQ.
    auto eq = [&]() -> rack::EqModule const& {
        return static_cast<rack::EqModule const&>(*slot_of(active_path(*synth), 1)->module);
    };
    // No route of the rich patch targets the EQ, so the flag has to start out false for the next
    // check to mean anything.
    ASSERT_FALSE(eq().modulated[0]);
    ui::Edit link;
    link.kind = ui::kind_of(ui::EditKind::EnvelopeLinks);
    link.index = 2;
    link.links.count = 1;
    link.links.routes[0] = route(2, ui::module_target(1, 1), 0.5f); // band 0 gain
    synth->apply_edit(link);
    EXPECT_TRUE(eq().modulated[0]);

    ui::Edit remove;
    remove.kind = ui::kind_of(ui::EditKind::Route);
    remove.index = 2;
    remove.sub = ui::module_target(1, 1);
    remove.value = 1.0f; // deletes the route
    synth->apply_edit(remove);
    EXPECT_FALSE(eq().modulated[0]);
}

TEST(PatchApplicationSlots, RemovingAnOscillatorSilencesItAndAddingItAgainStartsFromItsPhase) {
    auto synth = rich_engine();
    Engine& e = *synth;
    mark(e);
    // Voice 0 holds a key, so resetting the slot has to restart its envelope instead of leaving it
    // idle.
    e.voices[0].gate = 1;
    ui::Edit remove;
    remove.kind = ui::kind_of(ui::EditKind::RemoveOscillator);
    remove.index = 3;
    e.apply_edit(remove);
    EXPECT_TRUE(slot_at_rest(e, 3));
    EXPECT_EQ(e.voices[0].osc_env[3].stage, 1) << "a held key restarts the slot's envelope";

    ui::Edit add;
    add.kind = ui::kind_of(ui::EditKind::AddOscillator);
    add.index = 3;
    add.sub = 2; // BLEND
    e.apply_edit(add);
    ui::Edit phase;
    phase.kind = ui::kind_of(ui::EditKind::OscMember);
    phase.index = 3;
    phase.sub = 8;
    // 270 degrees would be 0.75 of a turn. The voice phase must stay at 0.0, because a member edit
    // changes the record without resetting a running voice.
    phase.value = 270.0f;
    e.apply_edit(phase);
    EXPECT_DOUBLE_EQ(e.voices[0].phase[3], 0.0) << "the new record's phase, not the edited one";
    // A slot re-filled from EMPTY takes the record's phase; a filled slot is not reset again.
    e.apply_edit(remove);
    // The phase is already 0.0 from the first add, so without this value the next check would pass
    // even if nothing were reset.
    e.voices[0].phase[3] = 0.9;
    e.apply_edit(add);
    EXPECT_DOUBLE_EQ(e.voices[0].phase[3], 0.0);
    // A reset would bring the level to 0.0, so finding 0.4 afterwards proves the second add did
    // nothing.
    e.osc_level[3] = 0.4;
    e.apply_edit(add); // the slot is no longer EMPTY: refused, nothing reset
    EXPECT_EQ(e.osc_level[3], 0.4);
    EXPECT_TRUE(slot_marked(e, 0));
}

TEST(PatchApplicationSlots, AddingTakesTheRecordsPhaseAsAFractionOfATurn) {
    auto synth = rich_engine();
    // Kind 20 builds an all-zero record; the phase it starts from comes from that record.
    ui::Edit add;
    add.kind = ui::kind_of(ui::EditKind::AddOscillator);
    add.index = kEmptySlot;
    add.sub = 3;
    // A leftover phase for the add to overwrite; if it survived, the comparison would see 0.6.
    synth->voices[0].phase[kEmptySlot] = 0.6;
    synth->apply_edit(add);
    // Degrees become turns and whole turns drop out: 450 would give 0.25. The record is read back
    // from the engine's patch after the edit, so the test does not fix the value itself.
    EXPECT_DOUBLE_EQ(synth->voices[0].phase[kEmptySlot],
                     std::fmod(double{synth->live_patch->oscillators[kEmptySlot].phase} / 360.0, 1.0));
    EXPECT_DOUBLE_EQ(synth->osc_wt_position[kEmptySlot],
                     double{synth->live_patch->oscillators[kEmptySlot].wt_position});
}

// ---- latency ----

ui::Edit insert_edit(ModuleType type, int id, int position) {
    ui::Edit edit;
    edit.kind = ui::kind_of(ui::EditKind::InsertModule);
    edit.module = ui::make_module(type, id, 0);
    edit.sub = position;
    return edit;
}

TEST(PatchApplicationLatency, PitchShiftModulesSetTheLatencyTheHostReads) {
    auto synth = rich_engine();
    Engine& e = *synth;
    // The reported latency is base plus block times mode, where the mode is the number of PITCH
    // SHIFT modules: two of them add 2 * 4096 = 8192 samples.
    std::uint32_t const base = e.base_latency.load();
    std::uint32_t const block = e.latency_block.load();
    ASSERT_EQ(block, 4096u);
    ASSERT_EQ(e.latency_mode.load(), 0u);
    ui::Edit remove_first;
    remove_first.kind = ui::kind_of(ui::EditKind::RemoveModule);
    // Edits name modules by id, so this one can be prepared before module 20 exists.
    remove_first.index = 20;
    ui::Edit move;
    move.kind = ui::kind_of(ui::EditKind::MoveModule);
    move.index = 21;
    move.sub = 0;
    ui::Edit param;
    param.kind = ui::kind_of(ui::EditKind::ModuleParam);
    param.index = 20;
    param.sub = 0;
    param.value = 7.0f;

    // serial_step is 1 where the count changes and 0 elsewhere, so the host is told to read the
    // latency again only when there is something new.
    struct Step {
        const char* name;
        ui::Edit edit;
        std::uint32_t mode;
        int serial_step;
    };
    // Steps build on each other and must keep their order. The count runs 1, 2, 2, 2, 2, 1; moves,
    // parameters and other module types leave it alone.
    Step const steps[] = {
        {"insert a PITCH SHIFT", insert_edit(ModuleType::PitchShift, 20, 0), 1, 1},
        {"insert a second", insert_edit(ModuleType::PitchShift, 21, 3), 2, 1},
        {"move one", move, 2, 0},
        {"edit its parameter", param, 2, 0},
        {"insert another kind", insert_edit(ModuleType::Phaser, 22, 1), 2, 0},
        {"remove one", remove_first, 1, 1},
    };
    for (Step const& step : steps) {
        std::int32_t const serial = e.live.latency_serial.load();
        e.apply_edit(step.edit);
        EXPECT_EQ(e.latency_mode.load(), step.mode) << step.name;
        EXPECT_EQ(e.live.latency_serial.load(), serial + step.serial_step) << step.name;
        EXPECT_EQ(e.latency_samples(), base + block * step.mode) << step.name;
    }

    // A whole patch counts its rack too; the count only sees the rack's first `count` modules.
    ui::Patch patch = rich_patch();
    // The record sits one past the used part of the rack, where it must be ignored. The count thus
    // falls from 1 to 0, and the serial moves once.
    patch.rack.modules[static_cast<std::size_t>(patch.rack.count)] =
        ui::make_module(ModuleType::PitchShift, 30, 0);
    std::int32_t serial = e.live.latency_serial.load();
    test::play_patch(e, patch);
    EXPECT_EQ(e.latency_mode.load(), 0u);
    EXPECT_EQ(e.live.latency_serial.load(), serial + 1);
    // Raising the count brings the same record into the rack, and the mode becomes 1.
    ++patch.rack.count;
    serial = e.live.latency_serial.load();
    test::play_patch(e, patch);
    EXPECT_EQ(e.latency_mode.load(), 1u);
    EXPECT_EQ(e.live.latency_serial.load(), serial + 1);
    test::play_patch(e, patch);
    EXPECT_EQ(e.live.latency_serial.load(), serial + 1) << "the same count is no change";
}

// ---- whole patches ----

TEST(PatchApplicationWhole, AProgramNeverLoadedInstallsTheInitPatchAndTheCurrentOneKeepsIt) {
    auto synth = rich_engine();
    Engine& e = *synth;
    mark(e);
    std::uint64_t const token = e.bake_token;
    // Applying the current program again keeps its patch but still does a full reset, with the
    // bake token moving by one.
    e.apply_patch(e.program.load());
    EXPECT_TRUE(*e.live_patch == rich_patch());
    EXPECT_EQ(e.bake_token, token + 1);
    for (int n = 0; n < kOscSlots; ++n) {
        EXPECT_EQ(e.samplers[n].head.sample, nullptr);
        EXPECT_EQ(e.samplers[n].fade.sample, nullptr);
        EXPECT_EQ(e.osc_level[n], 0.5) << "smoothing is not a head";
    }
    EXPECT_EQ(e.bake_head.slot, -1);
    EXPECT_EQ(e.bake_head.position, 0.0);
    EXPECT_EQ(e.bake_dirty, 1);
    EXPECT_EQ(e.control_counter, 0);
    EXPECT_TRUE(e.chain.eq_routing_changed);
    EXPECT_EQ(e.live.bound_values[0].load(), 40.0f);
    EXPECT_EQ(e.live.bound_ids[2].load(), 3);

    // Nothing was loaded into program 5 in this engine, so it receives the init patch, and both
    // program fields must follow.
    e.apply_patch(5);
    EXPECT_TRUE(*e.live_patch == legacy::effects_init_patch());
    EXPECT_EQ(e.loaded_program, 5);
    EXPECT_EQ(e.live.program.load(), 5);
}

TEST(PatchApplicationWhole, AWholePatchDropsAPendingRackSwitchAndActivatesItsRackAtOnce) {
    auto synth = rich_engine();
    Engine& e = *synth;
    // Leaves a switch pending on purpose, so that the whole patch arrives in the middle of it.
    e.apply_edit(insert_edit(ModuleType::Phaser, 12, 0));
    ASSERT_TRUE(e.chain.switching);
    ui::Patch patch = rich_patch();
    patch.rack.count = 1;
    patch.rack.modules[0] = ui::make_module(ModuleType::HardClip, 40, 0);
    test::play_patch(e, patch);
    EXPECT_FALSE(e.chain.switching);
    EXPECT_EQ(e.chain.fade, 1.0);
    ASSERT_EQ(active_path(e).count, 1);
    EXPECT_EQ(active_path(e).slots[0].data.id, 40);
    // A clean slot means the module was already prepared during the load, not left for a later
    // block.
    EXPECT_FALSE(active_path(e).slots[0].dirty);
    EXPECT_EQ(e.live.bound_ids[0].load(), 0) << "no SPACE left";
    EXPECT_EQ(e.live.bound_values[0].load(), 0.0f);
}

// ---- edits while a rack switch fades ----

// Counts what the chain asks of one DELAY instance.
class SpyModule final : public rack::Module {
public:
    // Counts the calls and keeps the last parameter 0. Its process() leaves the frame as it came.
    void changed(ui::ModuleData const&, ui::ModuleData const& now, double) override {
        ++changed_calls;
        last_param = now.params[0];
    }
    void process(ui::ModuleData const&, rack::Frame&) override {}
    int changed_calls = 0;
    float last_param = 0.0f;
};

TEST(PatchApplicationSwitch, AParameterEditDuringAPendingSwitchReachesBothPathsOnce) {
    auto synth = test::make_synth();
    Engine& e = *synth;
    // These pointers do not own the spies; the chain's pool does. They stay valid as long as the
    // engine lives and the pool entries are not replaced.
    std::vector<SpyModule*> spies;
    for (auto& instance : e.chain.pools[static_cast<std::size_t>(ModuleType::Delay)]) {
        auto spy = std::make_unique<SpyModule>();
        spies.push_back(spy.get());
        instance = std::move(spy);
    }
    // The spies have to be in the pool before the load, because paths point to pool instances and
    // replacing one later would destroy a module in use.
    test::play_patch(e, rich_patch());
    e.apply_edit(insert_edit(ModuleType::Phaser, 12, 0));
    ASSERT_TRUE(e.chain.switching);
    // DELAY 7 is in the pending path as well, which is the situation the test needs.
    ASSERT_NE(slot_of(e.chain.paths[static_cast<std::size_t>(1 - e.chain.active)], 7), nullptr);

    ui::Edit edit;
    edit.kind = ui::kind_of(ui::EditKind::ModuleParam);
    edit.index = 7;
    edit.sub = 0;
    edit.value = 0.25f;
    e.apply_edit(edit);
    int calls = 0;
    // Any of the spies may have been chosen, so the calls are added up. The counters start at 0
    // and are never cleared, so a total of 1 also shows that the load and the insert made no such
    // call.
    for (SpyModule* spy : spies) calls += spy->changed_calls;
    EXPECT_EQ(calls, 1) << "one instance in both paths follows once";
    // Each path has its own copy of the record, and both need the new value: the active one sounds
    // now, the pending one after the switch.
    for (rack::Chain::Path const& path : e.chain.paths) {
        rack::Chain::Slot const* slot = slot_of(path, 7);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->data.params[0], 0.25f);
    }
}

// The largest absolute sample over both channels, or 0 for an empty block.
double block_peak(test::ProcessBlock const& block) {
    double peak = 0.0;
    for (std::size_t i = 0; i < block.left().size(); ++i)
        peak = std::max({peak, std::fabs(double{block.left()[i]}), std::fabs(double{block.right()[i]})});
    return peak;
}

TEST(PatchApplicationSwitch, RackEditsDuringTheFadeReplanAgainstThePendingPlan) {
    auto synth = rich_engine();
    Engine& e = *synth;
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(64));
    block->note_on(0, 60, 0.9f);
    // Past the master pitch stage's latency, so the note is heard.
    for (int i = 0; i < 100; ++i) {
        // 100 blocks of 64 make 6400 samples. Inputs are cleared after each block so that the
        // note-on is sent once.
        e.process_block(block->data());
        block->clear_inputs();
    }
    // Without an audible note the later checks on the sound would prove nothing.
    ASSERT_GT(block_peak(*block), 1e-3);

    e.apply_edit(insert_edit(ModuleType::Phaser, 12, 0));
    ASSERT_TRUE(e.chain.switching);
    e.process_block(block->data()); // 64 of the 192 fade-out samples
    block->clear_inputs();
    ASSERT_TRUE(e.chain.switching);
    // A reference to the path, not a copy: the second edit rewrites this same path, so the lookups
    // below see the new plan.
    rack::Chain::Path const& pending = e.chain.paths[static_cast<std::size_t>(1 - e.chain.active)];
    rack::Module const* phaser = slot_of(pending, 12)->module;

    // Position 2 lies behind the PHASER at 0, and the plan being extended is the pending one.
    // Planning from the active path would lose module 12 or give it another instance.
    e.apply_edit(insert_edit(ModuleType::Flanger, 13, 2));
    EXPECT_TRUE(e.chain.switching) << "still fading out";
    EXPECT_EQ(slot_of(pending, 12)->module, phaser) << "the pending plan's instance is kept";
    EXPECT_TRUE(slot_of(pending, 12)->dirty) << "not yet prepared";

    std::vector<double> heard;
    // 6400 samples cover the rest of the fade-out, the change of path and the fade-in, so a bad
    // sample at any of these points is collected.
    for (int i = 0; i < 100; ++i) {
        e.process_block(block->data());
        block->clear_inputs();
        for (std::size_t s = 0; s < block->left().size(); ++s) heard.push_back(block->left()[s]);
    }
    EXPECT_FALSE(e.chain.switching);
    EXPECT_EQ(active_path(e).count, e.live_patch->rack.count);
    EXPECT_NE(slot_of(active_path(e), 13), nullptr);
    EXPECT_EQ(slot_of(active_path(e), 12)->module, phaser);
    bool finite = true;
    // One flag gathers the result, so a burst of bad samples gives a single failure.
    for (double v : heard) finite = finite && std::isfinite(v);
    EXPECT_TRUE(finite);
    EXPECT_GT(block_peak(*block), 1e-3) << "the new rack sounds after the fade-in";
}

TEST(PatchApplicationSwitch, ARackEditWithoutFreeInstancesCommitsAtOnce) {
    auto synth = test::make_synth();
    Engine& e = *synth;
    ui::Patch patch = rich_patch();
    // Four modules of one type use up most of that type's pool, so a few edits are enough to
    // exhaust it.
    patch.rack.count = 0;
    for (int id = 1; id <= 4; ++id)
        patch.rack.modules[static_cast<std::size_t>(patch.rack.count++)] =
            ui::make_module(ModuleType::Saturator, id, 0);
    test::play_patch(e, patch);

    auto remove = [](int id) {
        ui::Edit edit;
        edit.kind = ui::kind_of(ui::EditKind::RemoveModule);
        edit.index = id;
        return edit;
    };
    // The pool holds five SATURATORs: the active path holds four, the pending plan takes the fifth.
    e.apply_edit(remove(1));
    e.apply_edit(insert_edit(ModuleType::Saturator, 5, 4));
    ASSERT_TRUE(e.chain.switching);
    e.apply_edit(remove(2));
    // Earlier edits have set the flag; cleared here, it shows whether the commit itself sets it.
    e.chain.eq_routing_changed = false;
    // Module 6 needs an instance, yet those of 1 and 2 are still held by the sounding path.
    // Waiting for the fade cannot supply one, so the engine commits at once.
    e.apply_edit(insert_edit(ModuleType::Saturator, 6, 4));

    EXPECT_FALSE(e.chain.switching) << "no fade: committed";
    EXPECT_EQ(e.chain.fade, 1.0);
    EXPECT_TRUE(e.chain.eq_routing_changed);
    rack::Chain::Path const& path = active_path(e);
    ASSERT_EQ(path.count, 4);
    // Modules 1 and 2 are gone, and the two inserts landed at the end although position 4 lies
    // past a rack of three.
    int const want[] = {3, 4, 5, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(path.slots[static_cast<std::size_t>(i)].data.id, want[i]);
        EXPECT_FALSE(path.slots[static_cast<std::size_t>(i)].dirty) << "activated";
        // A mix of 1.0 shows that the modules start fully in, with no fade of their own.
        EXPECT_EQ(path.slots[static_cast<std::size_t>(i)].module->mix, 1.0);
    }
    EXPECT_EQ(e.chain.routes.count, e.live_patch->routes.count);
}

} // namespace
} // namespace velmorant
