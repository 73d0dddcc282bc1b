/*
 * Checks that read_patch rebuilds a Patch from blobs of versions 7 to 11, corrects values that are
 * out of range, and refuses a damaged blob without changing the patch it was given. Version 11
 * blobs come from write_patch or the test encoder, older ones from the encoder alone. Reads start
 * from target_patch(), so what a blob does not store can be seen to stay. The damage and repair
 * tests mostly encode sections, change some of them and join them again. The last tests call the
 * oscillator section's functions directly.
 */
#include "io/patch_blob.h"

#include "io/blob_fields.h"
#include "model/default_patch.h"
#include "model/make_module.h"
#include "model/routes.h"
#include "tests/io/blob_encoder.h"
#include "tests/io/random_patch.h"
#include "tests/io/sample_patches.h"
#include "tests/io/test_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace velmorant::ui {
namespace {

using test::BlobSections;
using test::Bytes;

// Member-group comparison, so a failure names what differs instead of dumping 55 KB of bytes.
void expect_same_patch(Patch const& got, Patch const& want) {
    // A blob holds neither name nor author, so callers first copy the target's own into the patch
    // they expect.
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.author, want.author);
    EXPECT_EQ(got.ideal_note, want.ideal_note);
    EXPECT_EQ(got.bpm, want.bpm);
    EXPECT_TRUE(got.freeze_keys == want.freeze_keys) << "freeze keys";
    EXPECT_TRUE(got.bake == want.bake) << "bake block";
    for (int i = 0; i < kOscillatorSlots; ++i)
        EXPECT_TRUE(got.oscillators[i] == want.oscillators[i]) << "oscillator " << i;
    EXPECT_TRUE(got.osc_order == want.osc_order) << "oscillator order";
    EXPECT_TRUE(got.pitch == want.pitch) << "pitch block";
    EXPECT_EQ(got.level, want.level);
    EXPECT_EQ(got.legacy_phase_sync, want.legacy_phase_sync);
    EXPECT_EQ(got.legacy_retrigger, want.legacy_retrigger);
    for (int e = 0; e < kModulators; ++e)
        EXPECT_TRUE(got.envelopes[e] == want.envelopes[e]) << "envelope " << e;
    EXPECT_TRUE(got.mod_order == want.mod_order) << "modulator list";
    EXPECT_TRUE(got.mod_is_macro == want.mod_is_macro) << "macro flags";
    EXPECT_TRUE(got.mod_mode == want.mod_mode) << "modulator modes";
    EXPECT_TRUE(got.macros == want.macros) << "macro records";
    EXPECT_EQ(got.routes.count, want.routes.count);
    // Goes through all slots and not just those below count, so leftovers behind the last route
    // are noticed too. Stops at the first difference: one route inserted or lost could otherwise
    // report every slot after it.
    for (int r = 0; r < kMaxRoutes; ++r) {
        if (!(got.routes.items[r] == want.routes.items[r])) {
            ADD_FAILURE() << "route " << r;
            break;
        }
    }
    EXPECT_EQ(got.rack.count, want.rack.count);
    for (int i = 0; i < kRackSlots; ++i)
        EXPECT_TRUE(got.rack.modules[i] == want.rack.modules[i]) << "module " << i;
}

Patch target_patch() {
    Patch target = legacy::effects_init_patch();
    target.name = "Kept name";
    target.author = "Kept author";
    return target;
}

bool read(Patch& patch, std::vector<std::uint8_t> const& blob, int version) {
    return read_patch(patch, blob.data(), blob.size(), version);
}

TEST(PatchBlobRead, RichPatchRoundTrips) {
    Patch const patch = test::rich_patch();
    Patch target = target_patch();
    ASSERT_TRUE(read(target, write_patch(patch), 11));
    Patch want = patch;
    want.name = "Kept name";
    want.author = "Kept author";
    expect_same_patch(target, want);
}

TEST(PatchBlobRead, RandomSanitisedPatchesRoundTrip) {
    for (unsigned seed = 0; seed < 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Patch const patch = test::PatchDice(seed).patch();
        Patch target = target_patch();
        ASSERT_TRUE(read(target, write_patch(patch), 11));
        Patch want = patch;
        want.name = target.name;
        want.author = target.author;
        expect_same_patch(target, want);
        // One failing seed is reported in full and the rest are skipped, since a fault in one
        // section would repeat for many of them.
        if (HasFailure()) break;
    }
}

// The faulty case the writer mends: an implied modulator list with more than 35 routes used to
// give a blob that the reader refuses.
TEST(PatchBlobRead, ImpliedListWithFortyRoutesRoundTrips) {
    Patch patch = legacy::effects_init_patch();
    patch.oscillators[0] = test::sample_oscillator(OscKind::Sub);
    patch.osc_order = {1, {0}};
    patch.routes.count = 40;
    // Slot 0 is the only oscillator in the order and the target of all 40 routes; their sources
    // run from 0 to 10, the modulators an implied list stands for.
    for (int r = 0; r < 40; ++r) {
        patch.routes.items[r] = {r % 11, osc_target(0, r % 5), 0.1f * static_cast<float>(r % 7), r % 2, 0, 0,
                                 0};
    }
    // Makes sure the patch still has the implied form; with a list of its own it would not test
    // the case. The 35 heads in the body cannot take 40 routes, so the writer has to add MOD1,
    // which holds the other five.
    ASSERT_EQ(patch.mod_order.count, -1);
    Patch target = target_patch();
    ASSERT_TRUE(read(target, write_patch(patch), 11));
    EXPECT_EQ(target.routes.count, 40);
    EXPECT_TRUE(target.routes == patch.routes);
    EXPECT_EQ(target.mod_order.count, 11) << "the implied list comes back spelled out";
    for (int m = 0; m < 11; ++m) EXPECT_EQ(target.mod_order.items[m], m);
    // Both forms must mean the same: 0 to 10 listed, 11 to 18 not.
    for (int m = 0; m < kModulators; ++m)
        EXPECT_EQ(modulator_listed(target, m), modulator_listed(patch, m)) << m;
}

// What a blob of an older version reads to: everything it lacks keeps the target's
// value or takes the reader's default.
Patch expected_from_older(Patch const& written, Patch const& target, int version) {
    // Starts from the written patch and replaces what an older blob has no room for. It is used
    // for versions 8 to 10, which store MOD1 when there is a list, so the modulators and the heads
    // of all routes stay as written.
    Patch want = written;
    want.name = target.name;
    want.author = target.author;
    // OSC1 with its values per oscillator begins with version 11. Before that the two patch-wide
    // values go to all slots, empty ones too.
    for (Oscillator& osc : want.oscillators) {
        osc.phase_sync = written.legacy_phase_sync;
        osc.retrigger = written.legacy_retrigger;
    }
    want.freeze_keys = target_patch().freeze_keys;
    want.bake = BakeBlock{};
    want.macros.fill(MacroData{});
    for (RouteData& route : want.routes.items) {
        route.offset = 0.0f;
        route.curve = 0.0f;
        route.range = 0;
    }
    // Level sits in PTC1 together with the pitch block, so before version 10 both keep the
    // target's values.
    if (version < 10) {
        want.pitch = target.pitch;
        want.level = target.level;
    }
    // Unlike pitch and level, a missing ideal note is not kept from the target but set to -1.
    if (version < 9) want.ideal_note = -1;
    return want;
}

class PatchBlobOlderVersions : public testing::TestWithParam<int> {};

TEST_P(PatchBlobOlderVersions, HandEncodedFixturesRead) {
    int const version = GetParam();
    for (unsigned seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Patch const patch = test::PatchDice(1000 + seed).patch();
        Patch target = target_patch();
        target.pitch.amount = 3.0f;
        target.level = 2.0f;
        ASSERT_TRUE(read(target, test::encode_blob(patch, version), version));
        expect_same_patch(target, expected_from_older(patch, target, version));
        if (HasFailure()) break;
    }
}

// Version 7 is left out because its three fixed records hold neither kinds nor an order of
// oscillators, and it has no MOD1; the PatchBlobVersion7 tests cover it.
INSTANTIATE_TEST_SUITE_P(Versions, PatchBlobOlderVersions, testing::Values(8, 9, 10));

TEST(PatchBlobRead, VersionAboveElevenReadsAsEleven) {
    Patch const patch = test::rich_patch();
    Patch a = target_patch();
    Patch b = target_patch();
    std::vector<std::uint8_t> const blob = write_patch(patch);
    ASSERT_TRUE(read(a, blob, 11));
    ASSERT_TRUE(read(b, blob, 15));
    EXPECT_TRUE(a == b);
}

TEST(PatchBlobRead, EmptyBlobFailsForEveryVersion) {
    for (int version = 5; version <= 12; ++version) {
        Patch patch = target_patch();
        EXPECT_FALSE(read_patch(patch, nullptr, 0, version)) << version;
        EXPECT_TRUE(patch == target_patch());
    }
}

TEST(PatchBlobRead, VersionsBelowSevenAreRefused) {
    Patch const patch = legacy::effects_init_patch();
    Patch target = target_patch();
    // The blob is a sound version 7 one, so only the number 6 can cause the refusal.
    EXPECT_FALSE(read(target, test::encode_blob(patch, 7), 6));
}

// ---- version 7 ----

Patch version7_source() {
    // Sets only oscillator members that a version 7 record stores. Kinds are not set, as the
    // reader derives them from the position; slot 1 is off so that its flag can be told from the
    // others. The routes point at oscillator 1 and module 4, which both exist after reading, so
    // both routes survive the cleaning.
    Patch p = legacy::effects_init_patch();
    for (int k = 0; k < 3; ++k) {
        Oscillator& osc = p.oscillators[k];
        osc.on = static_cast<std::uint8_t>(k != 1);
        osc.wave = 3 + k;
        osc.high_cut = 5000.0f;
        osc.blend = 0.5f;
        osc.wt_position = 0.25f;
        osc.octave = 1.0f;
        osc.semitone = -5.0f;
        osc.fine = 10.0f;
        osc.phase = 45.0f;
        osc.level = 0.9f;
    }
    p.legacy_phase_sync = 1;
    p.legacy_retrigger = 2;
    p.rack.count = 1;
    p.rack.modules[0] = make_module(ModuleType::Flanger, 4, 0);
    p.routes.count = 2;
    p.routes.items[0] = {3, osc_target(1, 6), 0.5f, 0, 0, 0, 0};
    p.routes.items[1] = {2, module_target(4, 0), -0.5f, 1, 0, 0, 0};
    return p;
}

TEST(PatchBlobVersion7, RebuildsTheThreeFixedOscillators) {
    Patch target = target_patch();
    // The target starts with values that differ from the defaults, so the checks at the end can
    // tell a reset from a value left alone: the ideal note and the list count go back to -1, the
    // pitch block keeps its 7.
    target.ideal_note = 50;
    target.mod_order = {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    target.pitch.amount = 7.0f;
    ASSERT_TRUE(read(target, test::encode_blob(version7_source(), 7), 7));
    OscKind const kinds[] = {OscKind::Sub, OscKind::Blend, OscKind::Wavetable};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Oscillator const& osc = target.oscillators[k];
        EXPECT_EQ(osc.kind, kinds[k]);
        EXPECT_EQ(osc.on, k != 1 ? 1 : 0);
        EXPECT_EQ(osc.wave, 3 + k);
        EXPECT_EQ(osc.high_cut, 5000.0f);
        EXPECT_EQ(osc.level, 0.9f);
        EXPECT_EQ(osc.phase, 45.0f);
        EXPECT_EQ(osc.attack, 10.0f) << "fresh oscillator: the target slot was empty";
        EXPECT_EQ(osc.decay, 350.0f);
        EXPECT_EQ(osc.sustain, 0.7f);
        EXPECT_EQ(osc.release, 450.0f);
        EXPECT_EQ(osc.phase_sync, 1);
        EXPECT_EQ(osc.retrigger, 2);
    }
    // The patch-wide values reach the unused slots as well, so an empty slot is not equal to a
    // plain Oscillator here.
    Oscillator empty;
    empty.phase_sync = 1;
    empty.retrigger = 2;
    for (int k = 3; k < 8; ++k) EXPECT_TRUE(target.oscillators[k] == empty) << k;
    EXPECT_TRUE(target.osc_order == (OscOrder{3, {0, 1, 2}}));
    EXPECT_EQ(target.ideal_note, -1);
    EXPECT_EQ(target.mod_order.count, -1);
    EXPECT_EQ(target.pitch.amount, 7.0f) << "the pitch block is kept";
    EXPECT_EQ(target.routes.count, 2);
    EXPECT_EQ(target.rack.count, 1);
}

TEST(PatchBlobVersion7, KeepsUnstoredMembersOfASlotOfTheSameKind) {
    Patch target = target_patch();
    // Slot 1 already has the kind that the second record stands for, so what the record does not
    // store stays: attack 77, hold 20, sample_length 0.3. Slot 2 holds a Sub where a Wavetable
    // belongs and is rebuilt, so attack goes from 66 to 10.
    target.oscillators[1] = test::sample_oscillator(OscKind::Blend);
    target.oscillators[1].attack = 77.0f;
    target.oscillators[1].sample_length = 0.3f;
    target.oscillators[2] = test::sample_oscillator(OscKind::Sub);
    target.oscillators[2].attack = 66.0f;
    ASSERT_TRUE(read(target, test::encode_blob(version7_source(), 7), 7));
    EXPECT_EQ(target.oscillators[1].attack, 77.0f);
    EXPECT_EQ(target.oscillators[1].hold, 20.0f);
    EXPECT_EQ(target.oscillators[1].sample_length, 0.3f);
    EXPECT_EQ(target.oscillators[1].level, 0.9f) << "stored members come from the record";
    EXPECT_EQ(target.oscillators[2].kind, OscKind::Wavetable);
    EXPECT_EQ(target.oscillators[2].attack, 10.0f) << "another kind: a fresh oscillator";
    EXPECT_EQ(target.oscillators[2].hold, 0.0f);
}

TEST(PatchBlobVersion7, OscillatorsAreSanitised) {
    Patch source = version7_source();
    // The highest wave depends on the kind: 11 is cut to 7 in the Sub slot and stays in the
    // Wavetable slot. The kind must therefore be known before the values are cleaned.
    source.oscillators[0].wave = 11;
    source.oscillators[2].wave = 11;
    source.oscillators[1].level = std::numeric_limits<float>::quiet_NaN();
    Patch target = target_patch();
    ASSERT_TRUE(read(target, test::encode_blob(source, 7), 7));
    EXPECT_EQ(target.oscillators[0].wave, 7);
    EXPECT_EQ(target.oscillators[2].wave, 11);
    EXPECT_EQ(target.oscillators[1].level, 0.0f);
}

TEST(PatchBlobVersion7, OptionalTempoAndNothingElseMayFollow) {
    Patch source = version7_source();
    source.bpm = 120;
    Patch target = target_patch();
    ASSERT_TRUE(read(target, test::encode_blob(source, 7), 7));
    EXPECT_EQ(target.bpm, 120);

    BlobSections with_list = test::encode_sections(source, 7);
    // The list is taken from a version 11 encoding, since the encoder writes no MOD1 for version
    // 7. join() puts it between the rack and the tempo.
    with_list.mod1 = test::encode_sections(test::rich_patch(), 11).mod1;
    Patch untouched = target_patch();
    EXPECT_FALSE(read(untouched, with_list.join(), 7)) << "version 7 knows no MOD1";

    BlobSections with_more = test::encode_sections(source, 7);
    with_more.bpm1.tag("PTC1");
    EXPECT_FALSE(read(untouched, with_more.join(), 7));
    EXPECT_TRUE(untouched == target_patch());
}

TEST(PatchBlobVersion7, RouteCountAbove35Fails) {
    Patch source = version7_source();
    source.routes.count = 36;
    Patch target = target_patch();
    EXPECT_FALSE(read(target, test::encode_blob(source, 7), 7));
}

TEST(PatchBlobVersion7, ShortRecordFails) {
    std::vector<std::uint8_t> blob = test::encode_sections(version7_source(), 7).body.data;
    // Three records need 3 * 37 = 111 bytes and get only 100 zeros, so the third ends 11 bytes
    // short.
    blob.resize(blob.size() + 100);
    Patch target = target_patch();
    EXPECT_FALSE(read(target, blob, 7));
    EXPECT_TRUE(target == target_patch());
}

// ---- damaged blobs: one case per refusal rule ----

struct DamageCase {
    std::string name;
    std::function<void(Patch&)> patch;         // changes the patch before encoding
    std::function<void(BlobSections&)> damage; // then the encoded sections
    int version = 11;
};

void PrintTo(DamageCase const& c, std::ostream* os) {
    *os << c.name;
}

class PatchBlobDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(PatchBlobDamage, IsRefusedAndLeavesThePatchAlone) {
    DamageCase const& c = GetParam();
    Patch source = test::rich_patch();
    if (c.patch) c.patch(source);
    BlobSections sections = test::encode_sections(source, c.version);
    {
        // If the blob were refused already, the damage would prove nothing, so it must read first.
        // The case's own change to the patch is part of this check and has to leave a patch that
        // can be read.
        Patch check = target_patch();
        ASSERT_TRUE(read(check, sections.join(), c.version)) << "the undamaged blob must read";
    }
    c.damage(sections);
    Patch target = target_patch();
    // Compared as a whole at the end: a refusal found in a late section must not leave earlier
    // sections in the patch.
    Patch const before = target;
    EXPECT_FALSE(read(target, sections.join(), c.version));
    EXPECT_TRUE(target == before);
}

void no_change(Patch&) {}

void drop_last(Bytes& bytes, std::ptrdiff_t count) {
    bytes.data.erase(bytes.data.end() - count, bytes.data.end());
}

// A blob that ends after the given parts.
BlobSections just(std::initializer_list<Bytes> parts) {
    // Puts all parts into body and leaves the other sections empty. The list holds copies, so s =
    // just({s.body}) reads the old body before s is replaced.
    BlobSections s;
    for (Bytes const& part : parts) s.body.append(part);
    return s;
}

Bytes chunk_bytes(std::string_view tag) {
    return std::move(Bytes().tag(tag));
}

float const kNaN = std::numeric_limits<float>::quiet_NaN();
float const kInf = std::numeric_limits<float>::infinity();

// The damage aims at one rule and keeps the data around it readable where it can, so a refusal
// points at that rule. Some cases change the patch before encoding because the rich patch would
// get in the way: those that test the content of a bake block set its key to -1 first, as a second
// block is refused by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchBlobDamage,
    testing::Values(
        DamageCase{"BodyCutShort", no_change,
                   [](BlobSections& s) {
                       drop_last(s.body, 7);
                       // Later sections go too, or their first bytes would fill the gap and the
                       // fault would move.
                       s = just({s.body});
                   }},
        DamageCase{"OscillatorCountAbove1024", no_change,
                   [](BlobSections& s) {
                       s.oscillators = Bytes().i32(1025);
                       // Each record is well formed, with slot 0, kind 0 and length 0, so that the
                       // count alone is wrong and not the end of the data.
                       for (int i = 0; i < 1025; ++i) s.oscillators.i32(0).i32(0).i32(0); // ignorable records
                   }},
        DamageCase{"NegativeOscillatorCount", no_change,
                   [](BlobSections& s) { s.oscillators = Bytes().i32(-1); }},
        DamageCase{"OscillatorLengthNegative", no_change,
                   [](BlobSections& s) { s.oscillators = Bytes().i32(1).i32(0).i32(1).i32(-4); }},
        DamageCase{"OscillatorLengthPastTheEnd", no_change,
                   [](BlobSections& s) {
                       // Declares 61 bytes with 60 left. These would be enough for the common
                       // part, but the declared length decides.
                       s = just({s.body, Bytes().i32(1).i32(0).i32(1).i32(61).zeros(60)});
                   }},
        DamageCase{"OscillatorHeaderCut", no_change,
                   [](BlobSections& s) {
                       s = just({s.body, Bytes().i32(1).i32(0)});
                   }},
        DamageCase{"LegacyRetriggerCut", no_change,
                   [](BlobSections& s) {
                       s = just({s.body, s.oscillators, Bytes().u8(1)});
                   }},
        DamageCase{"ModuleCountAbove1024", no_change,
                   [](BlobSections& s) {
                       s.rack = Bytes().i32(1025);
                       // Type 14 is skipped as unknown, as the repair tests show, so here too only
                       // the count is at fault.
                       for (int i = 0; i < 1025; ++i) s.rack.i32(14).i32(1).i32(0); // ignorable records
                   }},
        DamageCase{"ModuleLengthNegative", no_change,
                   [](BlobSections& s) { s.rack = Bytes().i32(1).i32(2).i32(5).i32(-1); }},
        DamageCase{"ModuleLengthPastTheEnd", no_change,
                   [](BlobSections& s) {
                       s = just({s.body, s.oscillators, s.legacy, Bytes().i32(1).i32(2).i32(5).i32(9).u8(1)});
                   }},
        DamageCase{"ModuleHeaderCut", no_change,
                   [](BlobSections& s) {
                       s = just({s.body, s.oscillators, s.legacy, Bytes().i32(2).i32(2)});
                   }},
        DamageCase{"IdealNote128", no_change, [](BlobSections& s) { s.ideal = Bytes().i32(128); }},
        DamageCase{"IdealNoteMinus2", no_change, [](BlobSections& s) { s.ideal = Bytes().i32(-2); }},
        DamageCase{"RouteCount548", [](Patch& p) { p.routes.count = 40; },
                   [](BlobSections& s) {
                       std::size_t const at = 11 * 266;
                       Bytes count;
                       count.i32(548);
                       std::copy(count.data.begin(), count.data.end(), s.body.data.begin() + at);
                   }},
        DamageCase{"RouteCount36WithoutList",
                   [](Patch& p) {
                       // Removes the list, so that no MOD1 is written, and brings the count down
                       // to what the body can hold. The undamaged blob then reads, and 36 is the
                       // first count too large without a list.
                       p.mod_order.count = -1;
                       p.routes.count = 30;
                   },
                   [](BlobSections& s) {
                       std::size_t const at = 11 * 266;
                       Bytes count;
                       count.i32(36);
                       std::copy(count.data.begin(), count.data.end(), s.body.data.begin() + at);
                   }},
        DamageCase{"ModulatorCount20", no_change, [](BlobSections& s) { s.mod1.data[4] = 20; }},
        DamageCase{"ModulatorEntryRepeated", no_change,
                   [](BlobSections& s) {
                       // Tag and count take 8 bytes, and entries of 4 bytes follow: entry 1 starts
                       // at 12.
                       s.mod1.data[8 + 4] = s.mod1.data[8]; // entry 1 = entry 0
                   }},
        DamageCase{"ModulatorEntry19", no_change, [](BlobSections& s) { s.mod1.data[8] = 19; }},
        DamageCase{"ModulatorListCut", no_change,
                   [](BlobSections& s) {
                       drop_last(s.mod1, 3);
                       // The sections behind are emptied, as their bytes would otherwise stand in
                       // for the three removed.
                       s.bpm1 = s.ptc1 = s.osc1 = s.chunks = Bytes();
                   }},
        DamageCase{"Tempo19", no_change, [](BlobSections& s) { s.bpm1 = Bytes().tag("BPM1").i32(19); }},
        DamageCase{"Tempo401", no_change, [](BlobSections& s) { s.bpm1 = Bytes().tag("BPM1").i32(401); }},
        DamageCase{"TempoCut", no_change,
                   [](BlobSections& s) {
                       s.bpm1 = Bytes().tag("BPM1").u8(120);
                       s.ptc1 = s.osc1 = s.chunks = Bytes();
                   }},
        DamageCase{"PitchBlockMissing", no_change, [](BlobSections& s) { s.ptc1 = Bytes(); }},
        DamageCase{"PitchBlockMissingVersion10", no_change, [](BlobSections& s) { s.ptc1 = Bytes(); }, 10},
        DamageCase{"PitchCount13", no_change,
                   [](BlobSections& s) {
                       Bytes count;
                       count.i32(13);
                       // The point count is at byte 39: tag 4, level 4, three flags, six floats
                       // from amount to length, follow_mask 4.
                       std::copy(count.data.begin(), count.data.end(),
                                 s.ptc1.data.begin() + 4 + 4 + 3 + 24 + 4);
                   }},
        DamageCase{"PitchCountNegative", no_change,
                   [](BlobSections& s) {
                       Bytes count;
                       count.i32(-1);
                       std::copy(count.data.begin(), count.data.end(),
                                 s.ptc1.data.begin() + 4 + 4 + 3 + 24 + 4);
                   }},
        DamageCase{"PitchLevelNaN", no_change,
                   [](BlobSections& s) {
                       Bytes level;
                       level.f32(kNaN);
                       std::copy(level.data.begin(), level.data.end(), s.ptc1.data.begin() + 4);
                   }},
        DamageCase{"PitchPointInfinite", no_change,
                   [](BlobSections& s) {
                       Bytes value;
                       value.f32(kInf);
                       // 16 bytes back from the end is the last point, 8 further on its curve.
                       std::copy(value.data.begin(), value.data.end(), s.ptc1.data.end() - 16 + 8);
                   }},
        DamageCase{"PitchReservedNaN", no_change,
                   [](BlobSections& s) {
                       Bytes value;
                       value.f32(kNaN);
                       // Byte 27 is behind tag, level, three flags and four floats. Even this
                       // reserved value has to be a number.
                       std::copy(value.data.begin(), value.data.end(), s.ptc1.data.begin() + 4 + 4 + 3 + 16);
                   }},
        DamageCase{"OscillatorModesMissing", no_change, [](BlobSections& s) { s.osc1 = Bytes(); }},
        DamageCase{"RetriggerMode3", no_change, [](BlobSections& s) { s.osc1.data[4 + 5 * 3 + 1] = 3; }},
        DamageCase{"FreezeKeyTwice", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("FRZ1").i32(30).f32(2)); }},
        DamageCase{"NineFreezeKeys", no_change,
                   [](BlobSections& s) {
                       // The rich patch brings two freeze keys of its own, and seven more make
                       // nine.
                       for (int k = 0; k < 7; ++k) s.chunks.append(chunk_bytes("FRZ1").i32(k).f32(0));
                   }},
        DamageCase{"FreezeKey128", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("FRZ1").i32(128).f32(0)); }},
        DamageCase{"FreezePositionNegative", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("FRZ1").i32(3).f32(-0.5f)); }},
        DamageCase{"FreezePositionNaN", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("FRZ1").i32(3).f32(kNaN)); }},
        DamageCase{"FreezeKeyCut", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("FRZ1").i32(3)); }},
        DamageCase{"TwoBakeBlocks", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("BKE1").i32(10)); }},
        DamageCase{"BakeKey128", [](Patch& p) { p.bake.key = -1; },
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("BKE1").i32(128)); }},
        DamageCase{"BakeBelow13", [](Patch& p) { p.bake.key = -1; },
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("BKE2").i32(60).i32(13).i32(0)); }},
        DamageCase{"BakeAboveNegative", [](Patch& p) { p.bake.key = -1; },
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("BKE2").i32(60).i32(0).i32(-1)); }},
        DamageCase{"BakeBlockCut", [](Patch& p) { p.bake.key = -1; },
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("BKE2").i32(60).i32(1)); }},
        DamageCase{"MacroModulator19", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("MTN1").i32(19).f32(1).f32(0).u8(1)); }},
        DamageCase{
            "MacroDepthNaN", no_change,
            [](BlobSections& s) { s.chunks.append(chunk_bytes("MTN1").i32(3).f32(kNaN).f32(0).u8(0)); }},
        DamageCase{
            "MacroValueInfinite", no_change,
            [](BlobSections& s) { s.chunks.append(chunk_bytes("MTN1").i32(3).f32(1).f32(kInf).u8(0)); }},
        DamageCase{"MacroFlagMissing", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("MTN1").i32(3).f32(1).f32(0)); }},
        DamageCase{"RouteExtensionAtCount", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("RTX1").i32(40).f32(0.5f).f32(0)); }},
        DamageCase{"RouteExtensionNegativeIndex", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("RTX2").i32(-1).f32(0.5f).f32(0)); }},
        DamageCase{"RouteExtensionOffsetInfinite", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("RTX1").i32(2).f32(kInf).f32(0)); }},
        DamageCase{"RouteExtensionCurveNaN", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("RTX2").i32(2).f32(0).f32(kNaN)); }},
        DamageCase{"UnknownChunk", no_change,
                   [](BlobSections& s) { s.chunks.append(chunk_bytes("XYZ1").i32(0)); }},
        DamageCase{"LastChunkCutInsideItsBody", no_change, [](BlobSections& s) { drop_last(s.chunks, 2); }},
        DamageCase{"OneExtraByte", no_change, [](BlobSections& s) { s.chunks.u8(0); }},
        DamageCase{"OneExtraByteVersion9", no_change, [](BlobSections& s) { s.bpm1.u8(0); }, 9},
        DamageCase{"Version10FollowedByModes", no_change,
                   [](BlobSections& s) { s.osc1 = test::encode_sections(test::rich_patch(), 11).osc1; }, 10},
        DamageCase{"Version8WithIdealNote", no_change, [](BlobSections& s) { s.ideal = Bytes().i32(60); },
                   8}),
    [](testing::TestParamInfo<DamageCase> const& param_info) { return param_info.param.name; });

// ---- records the reader repairs or skips without refusing the blob ----

Patch read_ok(BlobSections const& sections, int version = 11) {
    Patch target = target_patch();
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // nothing. After a failed read the caller still gets the target.
    EXPECT_TRUE(read(target, sections.join(), version));
    return target;
}

// Takes type and id as plain numbers, so that types without an enum value and ids out of range can
// be stored. The length always matches the payload.
Bytes module_record(std::int32_t type, std::int32_t id, Bytes const& payload) {
    Bytes out;
    out.i32(type).i32(id).i32(static_cast<std::int32_t>(payload.size())).append(payload);
    return out;
}

TEST(PatchBlobRepair, ModuleRecordsOfUnknownTypeOrBadIdAreSkipped) {
    BlobSections s = test::encode_sections(legacy::effects_init_patch(), 11);
    Bytes flanger;
    flanger.u8(1).f32(10).f32(2).f32(0.1f);
    // Six records, two of which stay. Type 14 is unknown, ids 0 and 65536 lie outside 1 to 65535,
    // and the second 65535 is taken, even though its type differs. Because skipped records still
    // have a length, the record with id 9 after them is found.
    s.rack = Bytes().i32(6);
    s.rack.append(module_record(14, 20, Bytes().u8(1)));
    s.rack.append(module_record(2, 0, flanger));
    s.rack.append(module_record(2, 65536, flanger));
    s.rack.append(module_record(2, 65535, flanger));
    s.rack.append(module_record(7, 65535, Bytes().u8(1).f32(1).f32(1).f32(0.2f)));
    s.rack.append(module_record(2, 9, flanger));
    Patch const patch = read_ok(s);
    ASSERT_EQ(patch.rack.count, 2);
    EXPECT_EQ(patch.rack.modules[0].id, 65535);
    EXPECT_EQ(patch.rack.modules[0].type, ModuleType::Flanger)
        << "a second record with a taken id is skipped";
    EXPECT_EQ(patch.rack.modules[0].params[0], 10.0f);
    EXPECT_EQ(patch.rack.modules[1].id, 9);
    EXPECT_TRUE(patch.rack.modules[2] == ModuleData{}) << "unused slots are empty records";
}

TEST(PatchBlobRepair, ShortAndLongModulePayloads) {
    BlobSections s = test::encode_sections(legacy::effects_init_patch(), 11);
    s.rack = Bytes().i32(2);
    s.rack.append(module_record(13, 5, Bytes().u8(0)));
    // Type 4 uses only the first value here: 60 is read, and the 1, the 2 and the 3 behind it are
    // passed over by means of the length in the header.
    s.rack.append(module_record(4, 6, Bytes().u8(1).f32(60).f32(1).f32(2).i32(3)));
    Patch const patch = read_ok(s);
    ASSERT_EQ(patch.rack.count, 2);
    ModuleData want = make_module(ModuleType::ChordResonator, 5, 0);
    want.enabled = 0;
    EXPECT_TRUE(patch.rack.modules[0] == want) << "only the enabled flag: table defaults";
    EXPECT_EQ(patch.rack.modules[1].params[0], 60.0f);
    EXPECT_EQ(patch.rack.modules[1].params[1], 0.0f) << "extra payload bytes are skipped";
}

TEST(PatchBlobRepair, ModulesAreSanitisedAndKeepTheRackLimits) {
    BlobSections s = test::encode_sections(legacy::effects_init_patch(), 11);
    s.rack = Bytes().i32(6);
    // NaN is replaced by 50 and 1e9 is cut to 100000. With the five that follow there are six
    // modules of type 2, of which four fit.
    s.rack.append(module_record(2, 1, Bytes().u8(1).f32(kNaN).f32(1e9f)));
    for (int id = 2; id <= 6; ++id) s.rack.append(module_record(2, id, Bytes().u8(1)));
    Patch const patch = read_ok(s);
    EXPECT_EQ(patch.rack.count, 4) << "a fifth FLANGER does not fit";
    EXPECT_EQ(patch.rack.modules[0].params[0], 50.0f);
    EXPECT_EQ(patch.rack.modules[0].params[1], 100000.0f);
}

Bytes osc_record(std::int32_t slot, std::int32_t kind, Bytes const& payload) {
    Bytes out;
    out.i32(slot).i32(kind).i32(static_cast<std::int32_t>(payload.size())).append(payload);
    return out;
}

Bytes sampler_payload(Bytes const& reference) {
    // An Oscillator without a kind gives the 60 common bytes only. The four sampler settings
    // follow, then the reference as raw bytes, so its length field may be wrong while the record's
    // own length stays right.
    Bytes out = test::osc_payload(Oscillator{});
    out.i32(0).i32(0).i32(60).i32(0).append(reference);
    return out;
}

TEST(PatchBlobRepair, OscillatorRecordsThatCannotBePlacedAreIgnored) {
    BlobSections s = test::encode_sections(legacy::effects_init_patch(), 11);
    Bytes wide = test::osc_payload(test::sample_oscillator(OscKind::Sub));
    // Of five records two are placed: the first for slot 3 and the one for slot 1. Slot 3 is taken
    // the second time, kind 0 is empty, and slot 8 is past the last slot, 7. The order lists slots
    // as their records come, 3 before 1.
    s.oscillators = Bytes().i32(5);
    s.oscillators.append(osc_record(3, 1, wide));
    s.oscillators.append(osc_record(3, 2, wide));
    s.oscillators.append(osc_record(4, 0, wide));
    s.oscillators.append(osc_record(8, 1, wide));
    s.oscillators.append(osc_record(1, 3, Bytes().u8(1).i32(9)));
    Patch const patch = read_ok(s);
    EXPECT_TRUE(patch.osc_order == (OscOrder{2, {3, 1}}));
    EXPECT_EQ(patch.oscillators[3].kind, OscKind::Sub) << "the second record for slot 3 is ignored";
    EXPECT_EQ(patch.oscillators[4].kind, OscKind::Empty);
    Oscillator want = io::fresh_oscillator(OscKind::Wavetable);
    want.wave = 9;
    EXPECT_TRUE(patch.oscillators[1] == want) << "a short payload keeps a new oscillator's values";
}

TEST(PatchBlobRepair, SamplerReferenceLengths) {
    struct Case {
        char const* name;
        Bytes reference;
        char const* sample;
        float sample_length;
    };
    // Length 300, length 6 with four characters left and length -1 each drop the text and the
    // sample length. A text that is complete stays even if fewer than four bytes remain for the
    // sample length, which is then 1.0.
    Case const cases[] = {
        {"too long", Bytes().i32(300).chars("abcd").f32(0.5f), "", 1.0f},
        {"four bytes", Bytes().i32(4).chars("kick").f32(0.5f), "kick", 0.5f},
        {"no length after the text", Bytes().i32(4).chars("kick").u8(1), "kick", 1.0f},
        {"text cut", Bytes().i32(6).chars("kick"), "", 1.0f},
        {"negative", Bytes().i32(-1).chars("kick"), "", 1.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BlobSections s = test::encode_sections(legacy::effects_init_patch(), 11);
        s.oscillators = Bytes().i32(1);
        s.oscillators.append(osc_record(0, 4, sampler_payload(c.reference)));
        Patch const patch = read_ok(s);
        EXPECT_STREQ(patch.oscillators[0].sample, c.sample);
        EXPECT_EQ(patch.oscillators[0].sample_length, c.sample_length);
    }
}

TEST(PatchBlobRepair, ChunkValuesAreClampedOrCleared) {
    Patch source = test::rich_patch();
    // Without a key the encoder adds no BKE2, so the BKE1 below is the only bake block; two are
    // refused.
    source.bake.key = -1;
    BlobSections s = test::encode_sections(source, 11);
    // Depth is kept within -1 to 2, value within 0 to 1, and a flag other than 0 becomes 1: 5, -1
    // and 7 read as 2, 0 and 1.
    s.chunks.append(chunk_bytes("MTN1").i32(2).f32(5).f32(-1).u8(7));
    s.chunks.append(chunk_bytes("MTN1").i32(4).f32(0.5f).f32(0.5f).u8(0));
    s.chunks.append(chunk_bytes("MTN1").i32(4).f32(-3).f32(3).u8(0));
    s.chunks.append(chunk_bytes("BKE1").i32(20));
    s.chunks.append(chunk_bytes("RTX2").i32(7).f32(0.25f).f32(0));
    Patch const patch = read_ok(s);
    EXPECT_TRUE(patch.macros[2] == (MacroData{2.0f, 0.0f, 1}));
    EXPECT_TRUE(patch.macros[4] == (MacroData{-1.0f, 1.0f, 0})) << "a later record overwrites";
    EXPECT_TRUE(patch.bake == (BakeBlock{20, 5, 5})) << "BKE1 gives 5 below and 5 above";
    EXPECT_EQ(patch.routes.items[7].range, 1);
}

TEST(PatchBlobRepair, BakeBlockOverTheIdealNoteIsCleared) {
    Patch source = test::rich_patch();
    // Key 42 with 3 below and 3 above covers 39 to 45. The ideal note of the rich patch is 40, so
    // it falls inside and the block is removed.
    source.bake = {42, 3, 3};
    Patch target = target_patch();
    ASSERT_TRUE(read(target, test::encode_blob(source, 11), 11));
    EXPECT_TRUE(target.bake == BakeBlock{});
}

TEST(PatchBlobRepair, LegacyRetriggerAndModesAreClamped) {
    Patch source = test::rich_patch();
    source.legacy_retrigger = 7;
    // Mode 0 is not open to a macro, whose lowest mode is 1. For modulators 3 and 5 the limits are
    // 3 and 0, so 9 becomes 3 and -4 becomes 0.
    source.mod_mode[11] = 0; // a macro
    source.mod_mode[3] = 9;
    source.mod_mode[5] = -4;
    Patch target = target_patch();
    // Version 10 has no OSC1, so oscillator 4 takes the patch-wide value, and it must get the
    // clamped one: 7 becomes 2 in both places.
    ASSERT_TRUE(read(target, test::encode_blob(source, 10), 10));
    EXPECT_EQ(target.legacy_retrigger, 2);
    EXPECT_EQ(target.oscillators[4].retrigger, 2);
    EXPECT_EQ(target.mod_mode[11], 1);
    EXPECT_EQ(target.mod_mode[3], 3);
    EXPECT_EQ(target.mod_mode[5], 0);
}

TEST(PatchBlobRepair, EnvelopesAndRoutesAreSanitised) {
    Patch source = test::rich_patch();
    // Envelope 2 is stored in the body and envelope 14 in MOD1, so the test covers both places. A
    // point whose x is NaN takes the x of the one before it.
    source.envelopes[2].length = kNaN;
    source.envelopes[2].points[1].x = kNaN;
    source.envelopes[14].count = 40;
    source.envelopes[14].points[3].y = 7.0f;
    // Two of the 40 routes become invalid, one by its source and one by a module that is not
    // there. They are taken out, which leaves 38 routes and a cleared slot at index 38.
    source.routes.items[5].source = 18; // not in the list
    source.routes.items[6].target = module_target(999, 0);
    Patch target = target_patch();
    ASSERT_TRUE(read(target, test::encode_blob(source, 11), 11));
    EXPECT_EQ(target.envelopes[2].length, 1.0f);
    EXPECT_EQ(target.envelopes[2].points[1].x, target.envelopes[2].points[0].x);
    EXPECT_EQ(target.envelopes[14].count, 16);
    EXPECT_EQ(target.envelopes[14].points[3].y, 1.0f);
    EXPECT_EQ(target.routes.count, 38);
    EXPECT_TRUE(target.routes.items[38] == RouteData{}) << "the freed tail is zero";
}

TEST(PatchBlobRepair, FlagBytesReadAsZeroOrOne) {
    Patch source = test::rich_patch();
    BlobSections s = test::encode_sections(source, 11);
    // 0x80 has its lowest bit clear, so a reader that looked at that bit alone would give 0.
    s.legacy.data[0] = 0x80;
    s.body.data[0] = 9; // envelope 0 `on`
    Patch const patch = read_ok(s);
    EXPECT_EQ(patch.legacy_phase_sync, 1);
    EXPECT_EQ(patch.envelopes[0].on, 1);
}

TEST(PatchBlobRepair, FreezeKeysFillSlotsInOrder) {
    Patch source = test::rich_patch();
    BlobSections s = test::encode_sections(source, 11);
    // The rich patch fills slots 0 and 1. Slots follow the order of the chunks and not of the
    // keys, so key 0, the lowest possible, still goes to slot 2.
    s.chunks.append(chunk_bytes("FRZ1").i32(0).f32(3));
    Patch const patch = read_ok(s);
    EXPECT_TRUE(patch.freeze_keys[2] == (FreezeKey{0, 3.0f}));
    EXPECT_EQ(patch.freeze_keys[3].key, -1);
}

TEST(PatchBlobOscillators, SectionAloneReadsBack) {
    Patch const source = test::rich_patch();
    std::vector<std::uint8_t> section;
    io::write_oscillators(source, section);
    Patch patch = target_patch();
    io::Reader reader(section.data(), section.size());
    ASSERT_TRUE(io::read_oscillators(patch, reader));
    EXPECT_TRUE(reader.at_end());
    EXPECT_TRUE(patch.osc_order == source.osc_order);
    for (int slot : {0, 1, 2, 5}) {
        Oscillator want = source.oscillators[slot];
        // Phase sync and retrigger are not part of this section; a whole blob brings them in the
        // legacy and OSC1 sections.
        want.phase_sync = 0;
        want.retrigger = 0;
        EXPECT_TRUE(patch.oscillators[slot] == want) << slot;
    }
}

TEST(PatchBlobOscillators, FailedReaderFailsTheSection) {
    Bytes bytes;
    // A count of 0 is a valid section, so only the flag set below can cause the refusal.
    bytes.i32(0);
    Patch patch = target_patch();
    io::Reader reader(bytes.data.data(), bytes.size());
    reader.failed = true;
    EXPECT_FALSE(io::read_oscillators(patch, reader));
}

} // namespace
} // namespace velmorant::ui
