// The road of edits and notes from the editor to the engine: the queue in front of a ring the test
// fills and drains, copies that stay equal whatever coalescing did, note-offs that wait instead of
// being dropped, A/B requests behind pending edits, and two editors writing the rings at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor.h"
#include "model/apply_edit.h"
#include "model/make_module.h"
#include "tests/editor/edits.h"
#include "tests/editor/host_rig.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

constexpr std::uint8_t kNoOp = 200; // a kind apply_edit ignores: fills the ring without effect

using test::Sent;

// The plug-in side, with the writer mutex the plug-in guards its rings with.
struct Rig : test::HostRig {
    // The contexts handed out hold a pointer to this mutex, so a Rig must outlive its editors; the
    // tests declare it first for that reason.
    std::mutex writer;

    EditorContext context() {
        // The qualified call reaches the base version, which this method hides; unqualified it
        // would call itself.
        EditorContext context = HostRig::context();
        context.ring_writer = &writer;
        return context;
    }

    // Pushes until the ring refuses, so the next send has to go to the editor's pending list. It
    // takes no lock, so no other thread may be writing at the time.
    void fill_edits() {
        Edit filler;
        filler.kind = kNoOp;
        while (edits->push(filler)) {
        }
    }
    // Empties the ring but returns the real edits alone, in ring order; fillers are dropped, so
    // the tests can count what an editor sent.
    std::vector<Edit> drain_edits() {
        std::vector<Edit> out;
        edits->drain([&](Edit const& e) {
            if (e.kind != kNoOp) out.push_back(e);
        });
        return out;
    }
    // Frees `count` slots, as an engine block that took only part of the ring.
    void free_edit_slots(int count) {
        // The read position wraps at kEditRingSlots. The count must not exceed what the ring
        // holds, or the mark would lie beyond the written entries. Whatever is passed over is
        // lost, real edits included.
        std::uint64_t const mark = (edits->read.load() + std::uint64_t(count)) % kEditRingSlots;
        edits->drain_to(mark, [](Edit const&) {});
    }
    std::vector<NoteEvent> drain_notes() {
        std::vector<NoteEvent> out;
        notes->drain([&](NoteEvent const& n) { out.push_back(n); });
        return out;
    }
};

using test::insert;
using test::module_param;

Edit osc_member(int slot, OscMember member, float value) {
    Edit e;
    e.kind = kind_of(EditKind::OscMember);
    e.index = slot;
    e.sub = sub_of(member);
    e.value = value;
    return e;
}

Edit add_oscillator(int slot, OscKind kind) {
    Edit e;
    e.kind = kind_of(EditKind::AddOscillator);
    e.index = slot;
    e.sub = static_cast<int>(kind);
    return e;
}

std::vector<float> values_of(std::vector<Edit> const& edits) {
    std::vector<float> out;
    for (Edit const& e : edits) out.push_back(e.value);
    return out;
}

// A run sets up the situation and a check judges it, often going on to drain and tick. Both get
// the same editor and rig, which are new for each case.
struct QueueCase {
    const char* name;
    std::function<void(Editor&, Rig&)> run;
    std::function<void(Editor&, Rig&)> check;
};

// A failed ASSERT inside a check returns from that lambda alone, so the remaining cases still run.
TEST(EditorEditQueue, TheQueueInFrontOfTheRing) {
    std::vector<QueueCase> const cases = {
        {"a free ring takes an edit at once", [](Editor& e, Rig&) { e.send(insert(ModuleType::Delay, 7)); },
         [](Editor& e, Rig& rig) {
             EXPECT_TRUE(e.pending_edits().empty());
             auto const ring = rig.drain_edits();
             ASSERT_EQ(ring.size(), 1u);
             EXPECT_EQ(ring[0].module.id, 7);
         }},
        {"three moves of one knob on a full ring leave one pending edit, last",
         [](Editor& e, Rig& rig) {
             e.send(insert(ModuleType::Delay, 7));
             rig.fill_edits();
             // Parameter 1 is sent before and after parameter 2. Its older values are taken out
             // and the newest goes to the back, which leaves 0.5 for parameter 2 and then 0.3 for
             // parameter 1.
             e.send(module_param(7, 1, 0.1f));
             e.send(module_param(7, 2, 0.5f));
             e.send(module_param(7, 1, 0.2f));
             e.send(module_param(7, 1, 0.3f));
         },
         [](Editor& e, Rig& rig) {
             ASSERT_EQ(e.pending_edits().size(), 2u);
             EXPECT_EQ(e.pending_edits()[0].sub, 2);
             EXPECT_EQ(e.pending_edits()[1].sub, 1);
             EXPECT_EQ(e.pending_edits()[1].value, 0.3f);
             // Removing the fillers makes room, and the tick then moves the pending edits into the
             // ring in list order.
             rig.drain_edits();
             e.tick(0.0);
             EXPECT_EQ(values_of(rig.drain_edits()), (std::vector<float>{0.5f, 0.3f}));
         }},
        {"parameter 5 of the first SPACE goes to the host as value / 400",
         [](Editor& e, Rig& rig) {
             e.send(insert(ModuleType::Space, 3, 0));
             e.send(insert(ModuleType::Space, 4, 1));
             rig.drain_edits();
             // 200 / 400 = 0.5. The second value, 900 / 400 = 2.25, is over the range and arrives
             // as 1.0.
             e.send(module_param(3, 5, 200.0f));
             e.send(module_param(3, 5, 900.0f));
         },
         [](Editor&, Rig& rig) {
             EXPECT_EQ(rig.sent, (std::vector<Sent>{{11, 0.5}, {11, 1.0}}));
             // What goes to the host does not travel through the ring as well, or the engine would
             // get the value twice.
             EXPECT_TRUE(rig.drain_edits().empty());
         }},
        {"parameter 5 of a second SPACE enters the ring",
         [](Editor& e, Rig& rig) {
             e.send(insert(ModuleType::Space, 3, 0));
             e.send(insert(ModuleType::Space, 4, 1));
             rig.drain_edits();
             // The same parameter number as in the case before, but on the module in second place,
             // so no host parameter stands for it and the value travels unscaled.
             e.send(module_param(4, 5, 200.0f));
         },
         [](Editor&, Rig& rig) {
             EXPECT_TRUE(rig.sent.empty());
             EXPECT_EQ(values_of(rig.drain_edits()), (std::vector<float>{200.0f}));
         }},
        {"a bound edit waits behind a pending structural edit",
         [](Editor& e, Rig& rig) {
             e.send(insert(ModuleType::Space, 3, 0));
             rig.drain_edits();
             rig.fill_edits();
             e.send(insert(ModuleType::Delay, 9, 1));
             // This parameter would normally go straight to the host. With the insert still
             // pending it has to queue instead, or it would overtake a change of the rack.
             e.send(module_param(3, 0, 50.0f));
         },
         [](Editor& e, Rig& rig) {
             EXPECT_TRUE(rig.sent.empty());
             ASSERT_EQ(e.pending_edits().size(), 2u);
             EXPECT_EQ(e.pending_edits()[1].value, 50.0f);
         }},
        {"a bound edit waits behind an older value of its parameter",
         [](Editor& e, Rig& rig) {
             e.send(insert(ModuleType::Space, 3, 0));
             rig.drain_edits();
             rig.fill_edits();
             e.send(insert(ModuleType::Delay, 9, 1));
             e.send(module_param(3, 0, 50.0f)); // queued behind the insert
             rig.free_edit_slots(1);            // room for the insert only
             e.send(module_param(3, 0, 60.0f)); // the 50 still waits: the host must not get 60 first
         },
         [](Editor& e, Rig& rig) {
             EXPECT_TRUE(rig.sent.empty());
             // The insert took the one free slot. The 50 found no room and was replaced by the 60,
             // so one edit is left.
             ASSERT_EQ(e.pending_edits().size(), 1u);
             EXPECT_EQ(e.pending_edits()[0].value, 60.0f);
             rig.drain_edits();
             e.tick(0.0);
             // An edit that was queued leaves through the ring, even though its parameter is bound
             // to the host.
             auto const ring = rig.drain_edits();
             ASSERT_EQ(ring.size(), 1u);
             EXPECT_EQ(ring[0].value, 60.0f);
             e.send(module_param(3, 0, 70.0f)); // nothing pending: the host again
             // 70 / 100 = 0.7, and the first entry in the list: neither the 50 nor the 60 was ever
             // sent to the host.
             EXPECT_EQ(rig.sent, (std::vector<Sent>{{10, 0.7}}));
         }},
        {"a PITCH SHIFT insert reports the latency once the list is empty",
         [](Editor& e, Rig& rig) {
             rig.fill_edits();
             e.send(insert(ModuleType::PitchShift, 5));
         },
         [](Editor& e, Rig& rig) {
             EXPECT_TRUE(rig.latency_modes.empty());
             // The ring is still full, so this tick cannot deliver the insert and the latency must
             // stay unreported.
             e.tick(0.0);
             EXPECT_TRUE(rig.latency_modes.empty());
             rig.drain_edits();
             e.tick(0.1);
             EXPECT_EQ(rig.latency_modes, (std::vector<int>{1}));
             // A further tick with nothing new must not report the mode a second time.
             e.tick(0.2);
             EXPECT_EQ(rig.latency_modes, (std::vector<int>{1}));
         }},
        {"a refused newer edit keeps the accepted older one",
         [](Editor& e, Rig& rig) {
             e.send(insert(ModuleType::Delay, 7));
             rig.drain_edits();
             rig.fill_edits();
             Edit on;
             on.kind = kind_of(EditKind::ModuleEnabled);
             on.index = 7;
             on.value = 0.0f;
             e.send(on);      // accepted: the module goes off
             on.value = 0.0f; // the same again changes nothing and so proves nothing
             e.send(on);
         },
         [](Editor& e, Rig&) {
             // Both edits stay. The second changed nothing in the editor's patch, so it is no
             // ground for discarding the first, which is the one that switched the module off.
             ASSERT_EQ(e.pending_edits().size(), 2u);
             EXPECT_EQ(e.preset().rack.modules[0].enabled, 0);
         }},
        {"a wave change is never coalesced",
         [](Editor& e, Rig& rig) {
             e.send(add_oscillator(0, OscKind::Blend));
             rig.drain_edits();
             rig.fill_edits();
             e.send(osc_member(0, OscMember::Wave, 2.0f));
             e.send(osc_member(0, OscMember::Wave, 4.0f));
         },
         [](Editor& e, Rig&) {
             // Passing through wave 2 can reset other values of the oscillator, so leaving it out
             // would not give the same patch; CoalescingKeepsTheEngineCopyEqual plays that
             // through.
             EXPECT_EQ(values_of(e.pending_edits()), (std::vector<float>{2.0f, 4.0f}));
         }},
    };
    for (QueueCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the editor so that it is destroyed after it; the editor's context points
        // into the rig.
        Rig rig;
        auto editor = std::make_unique<Editor>(rig.context(), nullptr);
        editor->tick(0.0); // the first tick adopts the engine's patch and drops what came before
        c.run(*editor, rig);
        c.check(*editor, rig);
    }
}

// While a macro is recorded edits change the editor's patch only, and only modulatable values.
// The host learns of every change of the patch, also of one that no host parameter shows.
TEST(EditorEditQueue, EverySentEditTellsThePlugInThePatchChanged) {
    Rig rig;
    int edited = 0;
    EditorContext context = rig.context();
    context.patch_edited = [&] { ++edited; };
    Editor editor(context, nullptr);
    editor.send(insert(ModuleType::Delay, 7));
    EXPECT_EQ(edited, 1);
    rig.fill_edits();
    // The count rises with the send itself and does not wait for the ring to take the edit.
    editor.send(module_param(7, 1, 0.1f)); // queued in front of a full ring
    EXPECT_EQ(edited, 2);
    editor.send(osc_member(0, OscMember::Level, 0.3f));
    EXPECT_EQ(edited, 3);
}

TEST(EditorEditQueue, RecordingAMacroFiltersEditsAndQueuesNothing) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    editor.send(insert(ModuleType::Eq, 2, 0));
    editor.send(insert(ModuleType::Delay, 7, 1));
    Edit macro;
    macro.kind = kind_of(EditKind::AddModulator);
    macro.index = 11;
    macro.sub = 1;
    editor.send(macro);
    // Empties the ring of the setup edits, so that anything found in it at the end must come from
    // the recording.
    rig.drain_edits();
    editor.record_macro(11);
    ASSERT_EQ(editor.recording_macro(), 11);

    Patch const before = editor.preset();
    editor.send(module_param(2, 0, 0.25f)); // EQ: ignored
    EXPECT_EQ(editor.preset(), before);
    int spanned = -1;
    ModuleInfo const& delay = module_info(ModuleType::Delay);
    // Looks for a delay parameter with a nonzero span, the kind a macro can record, and settles on
    // the last one. The assertion after it guards the index used below.
    for (int p = 0; p < delay.param_count; ++p)
        if (delay.params[p].span != 0.0) spanned = p;
    ASSERT_GE(spanned, 0);
    float const value = delay.params[spanned].min;
    editor.send(module_param(7, spanned, value));
    EXPECT_EQ(editor.preset().rack.modules[1].params[spanned], value);
    editor.send(insert(ModuleType::Flanger, 8, 2)); // structural: ignored
    EXPECT_EQ(editor.preset().rack.count, 2);
    // A tick would deliver anything left waiting, so the ring and the list being empty after it
    // shows that recording queued nothing.
    editor.tick(0.0);
    EXPECT_TRUE(rig.drain_edits().empty());
    EXPECT_TRUE(editor.pending_edits().empty());
}

// Every kind, sent on a full ring and drained into a second patch, leaves the two copies equal.
Edit random_edit(std::mt19937& rng, Patch const& patch) {
    // Both bounds are included. The standard does not fix the output of these distributions, so a
    // failing seed is sure to repeat only with the same standard library.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    auto real = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng); };
    auto module_id = [&] {
        int const count = std::clamp(patch.rack.count, 0, kRackSlots);
        // One draw in ten ignores the rack and takes any id from 1 to 12, the range InsertModule
        // uses, so edits also hit modules that may not exist.
        if (count == 0 || pick(0, 9) == 0) return pick(1, 12);
        return patch.rack.modules[pick(0, count - 1)].id;
    };
    // The host-bound kinds take another road (host parameters) and are covered above.
    constexpr ModuleType kTypes[] = {ModuleType::Eq,         ModuleType::Flanger,       ModuleType::Saturator,
                                     ModuleType::Delay,      ModuleType::PitchShift,    ModuleType::TailGate,
                                     ModuleType::Distortion, ModuleType::ChordResonator};
    Edit e;
    // Drawn from the whole range of kinds, so a newly added one is covered at once, through the
    // default branch until it gets its own.
    e.kind = static_cast<std::uint8_t>(pick(0, kEditKinds - 1));
    switch (static_cast<EditKind>(e.kind)) {
    case EditKind::ModuleParam:
        e.index = module_id();
        e.sub = pick(0, 9);
        e.value = real(-5.0f, 200.0f);
        break;
    case EditKind::EqBand:
        e.index = module_id();
        e.sub = pick(0, 16);
        e.band = default_band();
        e.band.on = std::uint8_t(pick(0, 1));
        e.band.freq = real(20.0f, 20000.0f);
        e.band.gain = real(-24.0f, 24.0f);
        e.band.q = real(0.1f, 10.0f);
        break;
    case EditKind::ModuleEnabled:
    case EditKind::RemoveModule:
        e.index = module_id();
        e.value = float(pick(0, 1));
        break;
    case EditKind::ShaperCurve:
        e.index = module_id();
        e.shaper.count = pick(0, kShaperPoints);
        for (int i = 0; i < e.shaper.count; ++i) {
            // The x values rise strictly and stay below 1, since i is less than kShaperPoints.
            e.shaper.x[i] = float(i) / float(kShaperPoints);
            e.shaper.y[i] = real(0.0f, 1.0f);
        }
        break;
    case EditKind::EnvelopeShape:
        e.index = pick(0, kModulators - 1);
        e.shape.on = std::uint8_t(pick(0, 1));
        e.shape.count = 2;
        e.shape.points[0] = {0.0f, real(0.0f, 1.0f), 0.0f, 1};
        e.shape.points[1] = {1.0f, real(0.0f, 1.0f), 0.0f, 1};
        break;
    case EditKind::EnvelopeLinks:
    case EditKind::Route:
        e.index = pick(0, kModulators - 1);
        e.links.count = pick(0, 2);
        // Both routes are filled even when the count is lower, as the first one's target is read
        // below in any case.
        for (int i = 0; i < 2; ++i) {
            e.links.routes[i].target = module_target(module_id(), pick(0, 4));
            e.links.routes[i].depth = real(-1.0f, 1.0f);
        }
        e.sub = e.links.routes[0].target;
        // 1 in a quarter of the draws, otherwise 0.
        e.value = float(pick(0, 3) == 0);
        break;
    case EditKind::OscMember:
        e.index = pick(0, kOscillatorSlots - 1);
        e.sub = pick(0, 14);
        // A wave is a whole number from 0 to 7; the other members get values from a wide span that
        // is not fitted to each one.
        e.value = e.sub == sub_of(OscMember::Wave) ? float(pick(0, 7)) : real(-2.0f, 100.0f);
        break;
    case EditKind::OscSample:
        e.index = pick(0, kOscillatorSlots - 1);
        std::strcpy(e.sample, pick(0, 1) ? "A" : "B");
        break;
    case EditKind::MoveModule:
    case EditKind::MoveModulator:
        e.index = e.kind == kind_of(EditKind::MoveModule) ? module_id() : pick(0, kModulators - 1);
        e.sub = pick(0, 6);
        break;
    case EditKind::InsertModule:
        // The upper bound 7 has to follow the size of kTypes, which has eight entries.
        e.module = make_module(kTypes[pick(0, 7)], pick(1, 12), 0);
        e.sub = pick(0, 6);
        break;
    case EditKind::IdealNote:
        // Reaches below zero on purpose, since -1 clears the note.
        e.value = float(pick(-2, 127));
        break;
    case EditKind::SetBakeBlock:
        e.index = pick(-1, 127);
        e.sub = pick(0, 12);
        e.value = float(pick(0, 12));
        break;
    case EditKind::MacroRoutes:
        e.index = pick(11, kModulators - 1);
        e.route_count = pick(0, 2);
        for (int i = 0; i < 2; ++i) e.routes[i] = {e.index, module_target(module_id(), 0), 0.5f, 0, 0, 0, 0};
        break;
    default:
        // Goes one step past both ends of the modulator slots, so out-of-range indices must be
        // treated alike by both copies.
        e.index = pick(-1, kModulators);
        e.sub = pick(0, 3);
        e.value = real(-1.0f, 130.0f);
        break;
    }
    return e;
}

// Sends the prefix over a free ring and the sequence over a full one, and applies whatever leaves
// the ring to a second patch. The editor applied each edit as it was sent, while the engine sees
// what coalescing left over, so equal patches at the end show that nothing needed was dropped or
// reordered.
void expect_equal_copies(std::vector<Edit> const& prefix, std::vector<Edit> const& sequence, unsigned seed) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    editor.tick(0.0); // the first tick adopts the engine's patch and drops what came before
    Patch engine;
    auto drain = [&] { rig.edits->drain([&](Edit const& e) { apply_edit(engine, e); }); };
    for (Edit const& e : prefix) editor.send(e);
    // The prefix has to be out of the ring before it is filled, as both copies must start the
    // sequence from the same state.
    drain();
    rig.fill_edits();
    std::mt19937 rng(seed);
    for (Edit const& e : sequence) {
        editor.send(e);
        // About one send in 41 frees three slots, so some pending edits enter the ring midway,
        // beyond the reach of later coalescing. The slots freed must hold fillers: a real edit
        // passed over here would be missing from the engine's patch.
        if (std::uniform_int_distribution<int>(0, 40)(rng) == 0) rig.free_edit_slots(3);
    }
    // Each round empties the ring and lets a tick refill it. The limit of 64 turns a list that
    // does not shrink into a failure instead of an endless loop.
    for (int round = 0; round < 64 && !editor.pending_edits().empty(); ++round) {
        drain();
        editor.tick(double(round));
    }
    // The last tick may have pushed edits that no drain has read yet.
    drain();
    ASSERT_TRUE(editor.pending_edits().empty());
    // An edit sent to the host would bypass the second patch, so the comparison holds only for
    // sequences without any.
    EXPECT_TRUE(rig.sent.empty());
    // Equal texts may be two copies of one literal (sanitizer builds do not merge them).
    ASSERT_STREQ(engine.name, editor.preset().name);
    ASSERT_STREQ(engine.author, editor.preset().author);
    // Patch equality can compare these texts by address, so once their contents match, the
    // pointers are made equal too.
    engine.name = editor.preset().name;
    engine.author = editor.preset().author;
    EXPECT_TRUE(engine == editor.preset()) << "seed " << seed;
}

TEST(EditorEditQueue, CoalescingKeepsTheEngineCopyEqual) {
    Edit sample_a;
    sample_a.kind = kind_of(EditKind::OscSample);
    std::strcpy(sample_a.sample, "A");
    Edit sample_b = sample_a;
    std::strcpy(sample_b.sample, "B");
    Edit ideal;
    ideal.kind = kind_of(EditKind::IdealNote);
    Edit bake;
    bake.kind = kind_of(EditKind::SetBakeBlock);
    bake.index = 60;
    bake.sub = 4;
    bake.value = 4;
    auto ideal_at = [&](float key) {
        Edit e = ideal;
        e.value = key;
        return e;
    };

    // Wave 4 to 2 and back resets the blend of 0.7 in the editor. If the 2 were dropped, the
    // engine would see 4 again, no change, and keep the 0.7. These traces last to the end of the
    // test, so a later failure lists the earlier ones as well.
    SCOPED_TRACE("a wave change between blends resets the blend");
    expect_equal_copies({add_oscillator(0, OscKind::Blend), osc_member(0, OscMember::Wave, 4.0f),
                         osc_member(0, OscMember::Blend, 0.7f)},
                        {osc_member(0, OscMember::Wave, 2.0f), osc_member(0, OscMember::Wave, 4.0f)}, 1);
    SCOPED_TRACE("sample A, B, A around a shortened end");
    expect_equal_copies({add_oscillator(0, OscKind::Sampler)},
                        {sample_a, osc_member(0, OscMember::SampleLength, 0.5f), sample_b, sample_a}, 2);
    SCOPED_TRACE("ideal note -1 clears the bake block, 60 sets the note again");
    // If the -1 were merged into the 60, the engine would keep the bake block that the editor has
    // cleared.
    expect_equal_copies({ideal_at(60.0f), bake}, {ideal_at(-1.0f), ideal_at(60.0f)}, 3);

    for (unsigned seed = 10; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<Edit> prefix = {insert(ModuleType::Eq, 1), insert(ModuleType::Delay, 2, 1),
                                    add_oscillator(0, OscKind::Blend), add_oscillator(1, OscKind::Sampler)};
        // Follows the patch as the edits are generated, so random_edit can pick ids of modules
        // that are in the rack at that point of the sequence.
        Patch shape;
        for (Edit const& e : prefix) apply_edit(shape, e);
        std::vector<Edit> sequence;
        for (int i = 0; i < 300; ++i) {
            sequence.push_back(random_edit(rng, shape));
            apply_edit(shape, sequence.back());
        }
        expect_equal_copies(prefix, sequence, seed);
    }
}

TEST(EditorNotes, AFullRingNeverDropsANoteOff) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    // The ring is full at one entry less than its slots.
    for (int i = 0; i < int(kNoteRingSlots) - 1; ++i) editor.play(40, true, 0.9f);
    editor.play(60, false, 0.0f);
    editor.play(61, true, 0.9f); // dropped: nothing may overtake the waiting note-off
    editor.play(50, false, 0.0f);

    // Taking out one note makes room for exactly one of the two waiting offs, 50 and 60. The ring
    // is then full again, hence the size of kNoteRingSlots - 1 below.
    rig.notes->drain_to((rig.notes->read.load() + 1) % kNoteRingSlots, [](NoteEvent const&) {});
    editor.tick(0.0); // room for one: the lowest waiting key goes first
    std::vector<NoteEvent> const first = rig.drain_notes();
    ASSERT_EQ(first.size(), kNoteRingSlots - 1);
    EXPECT_EQ(first.back().key, 50);
    EXPECT_EQ(first.back().on, 0);
    EXPECT_EQ(editor.waiting_note_offs(), 1);

    editor.play(62, true, 0.9f); // the last waiting off goes first, then the new note
    auto const rest = rig.drain_notes();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].key, 60);
    EXPECT_EQ(rest[0].on, 0);
    EXPECT_EQ(rest[1].key, 62);
    EXPECT_EQ(rest[1].on, 1);
}

TEST(EditorNotes, TheKeyRangeAndTheCaptureOfTheFirstPress) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    editor.play(128, true, 0.9f);
    editor.play(-1, false, 0.9f);
    EXPECT_TRUE(rig.drain_notes().empty());
    editor.set_ideal_note_mode();
    // Sets the state of nothing captured, so that the first press has something to replace.
    rig.live->captured_note.store(-1);
    editor.play(60, true, 0.9f);
    editor.play(62, true, 0.9f);
    EXPECT_EQ(rig.live->captured_note.load(), 60);
    // Capturing does not swallow the notes: both presses still reach the ring.
    EXPECT_EQ(rig.drain_notes().size(), 2u);
}

// A switch or copy acts on the engine's patch: edits still pending would land on the wrong slot.
TEST(EditorAb, RequestsWaitForThePendingListAndTheLatestWins) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    editor.tick(0.0); // the first tick adopts the engine's patch and drops what came before
    editor.send(insert(ModuleType::Delay, 7));
    rig.fill_edits();
    editor.send(module_param(7, 1, 0.4f));

    editor.select_ab(1);
    EXPECT_EQ(rig.live->ab_switch_request.load(), -1);
    editor.select_ab(2); // not a slot: changes nothing
    editor.tick(0.0);    // the ring is still full
    EXPECT_EQ(rig.live->ab_switch_request.load(), -1);
    rig.drain_edits();
    editor.tick(0.1);
    EXPECT_EQ(rig.live->ab_switch_request.load(), 1);
    // The request came out in the same tick that moved the last pending edit into the ring.
    EXPECT_EQ(values_of(rig.drain_edits()), (std::vector<float>{0.4f}));

    // Puts back -1, the value for no request, in place of an engine that would have taken it.
    rig.live->ab_switch_request.store(-1);
    rig.fill_edits();
    editor.send(module_param(7, 1, 0.5f));
    editor.select_ab(1);
    editor.clone_ab(0); // the latest request replaces the waiting switch
    rig.drain_edits();
    editor.tick(0.2);
    EXPECT_EQ(rig.live->ab_switch_request.load(), -1);
    // The copy is requested for slot 0 and the switch stays at -1, so the two kinds share one
    // waiting place.
    EXPECT_EQ(rig.live->ab_copy_request.load(), 0);

    rig.live->ab_copy_request.store(-1);
    rig.fill_edits();
    editor.send(module_param(7, 1, 0.6f));
    editor.select_ab(1);
    editor.select_ab(0); // the active slot: staying is now the wish
    rig.drain_edits();
    editor.tick(0.3);
    EXPECT_EQ(rig.live->ab_switch_request.load(), -1);
}

// Two views of one plug-in: two editor threads write both rings while the audio thread drains.
TEST(EditorConcurrency, TwoEditorsWriteTheRingsWhileTheReaderDrains) {
    Rig rig;
    constexpr int kEdits = 3000;
    std::array<std::unique_ptr<Editor>, 2> editors;
    for (auto& editor : editors) {
        EditorContext context = rig.context();
        // Without these three, the two editor threads neither write the rig's live state nor call
        // its host functions for parameters and latency.
        context.live = nullptr;
        context.set_parameter = nullptr;
        context.set_latency_mode = nullptr;
        editor = std::make_unique<Editor>(std::move(context), nullptr);
    }
    // Counts the writers still at work. A writer steps down only when its own lists are empty, so
    // at zero every edit and waiting note-off is already in the rings.
    std::atomic<int> writing{2};
    // Both this and last_on belong to the reader thread until it is joined; that is why they need
    // no lock.
    std::array<std::vector<float>, 2> received;
    std::array<int, kNoteKeys> last_on{};
    std::thread reader([&] {
        auto take = [&] {
            rig.edits->drain([&](Edit const& e) {
                // Edits of modules that do not exist travel unchanged and are never coalesced.
                if (e.index == 1000 || e.index == 1001)
                    received[std::size_t(e.index - 1000)].push_back(e.value);
            });
            rig.notes->drain([&](NoteEvent const& n) { last_on[std::size_t(n.key)] = n.on; });
        };
        while (writing.load() > 0) take();
        // One more pass after the count reached zero, for what was pushed between the last drain
        // and the final step down.
        take();
    });
    std::vector<std::thread> writers;
    // The number w is captured by value, because the loop changes it while the threads run.
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            Editor& editor = *editors[std::size_t(w)];
            for (int i = 0; i < kEdits; ++i) {
                editor.send(module_param(1000 + w, 0, float(i)));
                // Editor 0 plays keys 0 to 63 and editor 1 keys 64 to 127, so the last event of a
                // key comes from one thread and its order is certain.
                int const key = w * 64 + i % 64;
                editor.play(key, true, 0.9f);
                // The note-on may be dropped on a full ring, but this off waits for room, so each
                // key must end up off.
                editor.play(key, false, 0.0f);
                if (i % 50 == 0) editor.tick(double(i));
            }
            // Ticks until both lists are empty, which relies on the reader still draining; the
            // yield gives it time to do so.
            for (int round = 0; !editor.pending_edits().empty() || editor.waiting_note_offs() > 0; ++round) {
                editor.tick(double(kEdits + round));
                std::this_thread::yield();
            }
            writing.fetch_sub(1);
        });
    // The writers must finish first: the reader runs until they have all stepped down.
    for (auto& t : writers) t.join();
    reader.join();
    for (int w = 0; w < 2; ++w) {
        ASSERT_EQ(received[std::size_t(w)].size(), std::size_t(kEdits)) << "editor " << w;
        // Ids 1000 and 1001 name the sending editor, and the values count up, so this finds any
        // loss, duplicate or reordering within one editor's edits.
        for (int i = 0; i < kEdits; ++i) ASSERT_EQ(received[std::size_t(w)][std::size_t(i)], float(i));
    }
    for (int key = 0; key < kNoteKeys; ++key) EXPECT_EQ(last_on[std::size_t(key)], 0) << "key " << key;
}

} // namespace
