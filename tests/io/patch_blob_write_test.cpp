/*
 * Checks the bytes that write_patch produces for a patch. One small patch is compared with bytes
 * spelled out by hand, while the sample patch goes through a separately written encoder whose
 * output must match exactly. The limit cases run a changed patch through the writer and a
 * corrected copy through that encoder, so equal bytes show that the writer made the same
 * correction. The last tests fill a patch with random bytes and look for a single block in the
 * output. Since the comparisons are byte for byte, a change to the stored layout has to reach the
 * hand-written bytes and the encoder as well as the writer.
 */
#include "io/patch_blob.h"

#include "model/make_module.h"
#include "tests/io/blob_encoder.h"
#include "tests/io/sample_patches.h"
#include "tests/io/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>

namespace velmorant::ui {
namespace {

using test::Bytes;

// The default envelope record, byte for byte: off, no loop, one beat, two points
// rising from (0, 0) to (1, 1), the fourteen unused points parked at (1, 1).
void default_env_record(Bytes& out) {
    // The header is 1 + 1 + 4 + 4 = 10 bytes and each of the 16 points takes 16, so a record is 10
    // + 16 * 16 = 266 bytes, the figure used in the size check below.
    out.u8(0).u8(0).f32(1.0f).i32(2);
    out.f32(0).f32(0).f32(0).i32(1);
    out.f32(1).f32(1).f32(0).i32(1);
    // Parked points share their position with the last used one; the closing integer tells them
    // apart, 1 for a used point and 0 for a parked one.
    for (int i = 2; i < 16; ++i) out.f32(1).f32(1).f32(0).i32(0);
}

TEST(PatchBlobWrite, SmallPatchMatchesHandWrittenBytes) {
    Patch patch;
    Oscillator& sub = patch.oscillators[0];
    sub.kind = OscKind::Sub;
    sub.on = 1;
    sub.wave = 3;
    sub.high_cut = 8000.0f;
    sub.octave = -1.0f;
    sub.level = 0.5f;
    sub.attack = 10.0f;
    sub.decay = 350.0f;
    sub.sustain = 0.7f;
    sub.release = 450.0f;
    patch.osc_order.count = 1;
    ModuleData saturator = make_module(ModuleType::Saturator, 8, 0);
    saturator.params[0] = 40.0f;
    patch.rack.count = 1;
    patch.rack.modules[0] = saturator;
    patch.routes.count = 1;
    // The fields of this route end up in two places: the first four form its 16-byte record in the
    // route table, while 0.25 and the 0 after it go into the RTX1 block at the end of the blob.
    patch.routes.items[0] = {0, 0x400000, 0.5f, 0, 0.25f, 0.0f, 0};
    patch.ideal_note = 48;
    patch.bpm = 120;

    Bytes expected;
    for (int e = 0; e < 11; ++e) default_env_record(expected);
    expected.i32(1);                                // route count
    expected.i32(0).i32(0x400000).f32(0.5f).i32(0); // route 0: envelope 0 -> slot 0 LEVEL
    // The table has a fixed length of 35 records whatever the count says, so one route is still
    // followed by 34 * 16 = 544 zero bytes.
    expected.zeros(34 * 16);                        // routes 1..34
    expected.i32(1).i32(0).i32(1).i32(60);          // one record: slot 0, SUB, 60 bytes
    expected.u8(1).i32(3).f32(8000).f32(0).f32(0).f32(-1).f32(0).f32(0).f32(0).f32(0.5f);
    expected.u8(0).u8(0).f32(10).f32(0).f32(350).f32(0.7f).f32(450).u8(1);
    expected.u8(0).i32(0);                              // legacy phase sync, retrigger
    // The 5 is the byte length of the data after it, one u8 and one f32, just as the 60 above
    // measures the oscillator record. Both must change if a field is added.
    expected.i32(1).i32(4).i32(8).i32(5).u8(1).f32(40); // rack: SATURATOR id 8, DRIVE 40
    expected.i32(48);                                   // ideal note
    // Block tags are stored with their characters reversed, as a little-endian 32-bit value would
    // be, so BPM1 appears in the blob as 1MPB.
    expected.chars("1MPB").i32(120);                    // BPM1
    expected.chars("1CTP").f32(0).u8(0).u8(0).u8(0).zeros(6 * 4 + 4 + 4 + 12 * 16); // PTC1
    expected.chars("1CSO").zeros(8 * 5);                                            // OSC1
    expected.chars("1XTR").i32(0).f32(0.25f).f32(0);                                // RTX1 of route 0

    std::vector<std::uint8_t> const blob = write_patch(patch);
    // The terms follow the blob's order: envelopes, route count, route table, oscillator header
    // and record, legacy fields, rack, ideal note, then the BPM1, PTC1, OSC1 and RTX1 blocks.
    // ASSERT stops here on a wrong length, before a content mismatch that would only show shifted
    // bytes.
    ASSERT_EQ(blob.size(), 11u * 266 + 4 + 35 * 16 + 16 + 60 + 5 + 21 + 4 + 8 + 235 + 44 + 16);
    EXPECT_EQ(blob, expected.data);
}

TEST(PatchBlobWrite, MatchesTheIndependentEncoderForEverySection) {
    Patch const patch = test::rich_patch();
    EXPECT_EQ(write_patch(patch), test::encode_blob(patch, 11));
}

TEST(PatchBlobWrite, EqualPatchesGiveIdenticalBytes) {
    Patch a = test::rich_patch();
    Patch b = test::rich_patch();
    b.name = "Another name";
    b.author = "Someone";
    EXPECT_EQ(write_patch(a), write_patch(b)) << "name and author are not part of the blob";
    b.routes.items[12].depth += 0.001f;
    EXPECT_NE(write_patch(a), write_patch(b));
}

TEST(PatchBlobWrite, OscillatorSectionAloneMatchesItsPartOfTheBlob) {
    Patch const patch = test::rich_patch();
    // The marker byte stands for earlier output; a writer that cleared or overwrote the array
    // would lose it and fail the comparison.
    std::vector<std::uint8_t> section{0xEE};
    io::write_oscillators(patch, section);
    test::BlobSections const sections = test::encode_sections(patch, 11);
    Bytes expected;
    expected.u8(0xEE).append(sections.oscillators);
    EXPECT_EQ(section, expected.data) << "appends after what the array already holds";
}

// Values the writer limits, and counts it bounds so that it never reads past the model's arrays:
// each case changes a patch and says what the writer must store instead.
struct LimitCase {
    // Becomes part of the test name through the generator at the end of the suite, so it must be
    // unique and hold only letters, digits and underscores.
    std::string name;
    std::function<void(Patch&)> change;
    std::function<void(Patch&)> stored_as;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LimitCase. Without it, a failure would print the raw bytes of the struct.
void PrintTo(LimitCase const& c, std::ostream* os) {
    *os << c.name;
}

class PatchBlobWriteLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(PatchBlobWriteLimits, WritesTheBoundedValue) {
    Patch changed = test::rich_patch();
    GetParam().change(changed);
    // The copy is taken after the change, so stored_as only has to name what differs. For
    // TempoBelowRange the writer gets 10, while the copy goes from 10 to 20 before it is encoded.
    Patch expected = changed;
    GetParam().stored_as(expected);
    EXPECT_EQ(write_patch(changed), test::encode_blob(expected, 11));
}

Patch& with_modules(Patch& p, int count) {
    p.rack.count = count;
    // Fills all 32 places whatever the count, so the calls with 40 and 32 give the same modules
    // and differ in the count alone.
    for (int i = 0; i < 32; ++i) {
        p.rack.modules[i] = make_module(i % 2 == 0 ? ModuleType::Eq : ModuleType::Flanger, 100 + i, 0);
    }
    return p;
}

// Out-of-range input is handled in different ways. Some values move to the nearest limit, such as
// tempo 500 to 400 or a route count of 600 to 547, but a tempo of -4 becomes 0 and not 20. Bad
// list entries are dropped instead. Where stored_as is empty, both sides get the same patch and
// the encoder has to leave the record out by its own rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchBlobWriteLimits,
    testing::Values(
        LimitCase{"TempoBelowRange", [](Patch& p) { p.bpm = 10; }, [](Patch& p) { p.bpm = 20; }},
        LimitCase{"TempoAboveRange", [](Patch& p) { p.bpm = 500; }, [](Patch& p) { p.bpm = 400; }},
        LimitCase{"NoTempo", [](Patch& p) { p.bpm = -4; }, [](Patch& p) { p.bpm = 0; }},
        LimitCase{"IdealNoteAboveRange", [](Patch& p) { p.ideal_note = 200; },
                  [](Patch& p) { p.ideal_note = 127; }},
        LimitCase{"IdealNoteBelowRange", [](Patch& p) { p.ideal_note = -9; },
                  [](Patch& p) { p.ideal_note = -1; }},
        LimitCase{"NineOrderEntries",
                  [](Patch& p) {
                      p.osc_order.count = 9;
                      // Repeated slots are allowed in the order, so these entries all count and
                      // only the ninth is cut.
                      for (int i = 4; i < 8; ++i) p.osc_order.items[i] = 5;
                  },
                  [](Patch& p) {
                      p.osc_order.count = 8;
                      for (int i = 4; i < 8; ++i) p.osc_order.items[i] = 5;
                  }},
        LimitCase{"NegativeOrderCount", [](Patch& p) { p.osc_order.count = -3; },
                  [](Patch& p) { p.osc_order.count = 0; }},
        LimitCase{"OrderEntryOutsideTheSlots",
                  [](Patch& p) {
                      // Entries outside the slots are skipped, not clamped: 12 and -1 vanish, and
                      // the stored order is entry 0 followed by slot 5, with a count of two.
                      p.osc_order.items[1] = 12;
                      p.osc_order.items[2] = -1;
                  },
                  [](Patch& p) {
                      p.osc_order.items[1] = 5;
                      p.osc_order.count = 2;
                  }},
        LimitCase{"RouteCountAboveTable", [](Patch& p) { p.routes.count = 600; },
                  [](Patch& p) { p.routes.count = 547; }},
        LimitCase{"NegativeRouteCount", [](Patch& p) { p.routes.count = -5; },
                  [](Patch& p) { p.routes.count = 0; }},
        LimitCase{"ModuleCountAboveRack", [](Patch& p) { with_modules(p, 40); },
                  [](Patch& p) { with_modules(p, 32); }},
        LimitCase{"NegativeModuleCount", [](Patch& p) { p.rack.count = -1; },
                  [](Patch& p) { p.rack.count = 0; }},
        LimitCase{"ModuleTypeOutsideTable",
                  [](Patch& p) { p.rack.modules[1].type = static_cast<ModuleType>(14); },
                  [](Patch& p) {
                      // A module of unknown type is dropped and the next one moves up into its
                      // place, so the stored count must shrink with it.
                      p.rack.modules[1] = p.rack.modules[2];
                      p.rack.count = 2;
                  }},
        LimitCase{"ModulatorCountAboveList",
                  [](Patch& p) {
                      p.mod_order.count = 25;
                      for (int m = 0; m < 19; ++m) p.mod_order.items[m] = m;
                  },
                  [](Patch& p) {
                      p.mod_order.count = 19;
                      for (int m = 0; m < 19; ++m) p.mod_order.items[m] = m;
                  }},
        LimitCase{"ImpliedListWithManyRoutes", [](Patch& p) { p.mod_order.count = -1; },
                  [](Patch& p) {
                      // A count of -1 stands for the implied list; with enough routes it is
                      // written out in full as modulators 0 to 10.
                      p.mod_order.count = 11;
                      for (int m = 0; m < 11; ++m) p.mod_order.items[m] = m;
                  }},
        LimitCase{"ImpliedListWithFewRoutesWritesNoList",
                  [](Patch& p) {
                      p.mod_order.count = -1;
                      // 35 is the highest route count at which the implied list stays unwritten.
                      // The expected patch keeps its modulator count of -1.
                      p.routes.count = 35;
                  },
                  [](Patch& p) { p.routes.count = 35; }},
        LimitCase{"FreezeKeysOutsideRangeAreLeftOut",
                  [](Patch& p) {
                      // Entry 3 has a key of 128 and entry 4 a negative second value; both must be
                      // stored as if they were default entries.
                      p.freeze_keys[3] = {128, 1.0f};
                      p.freeze_keys[4] = {20, -1.0f};
                  },
                  [](Patch& p) { p.freeze_keys[3] = p.freeze_keys[4] = FreezeKey{}; }},
        LimitCase{"NoBakeBlockForKeyOutsideRange", [](Patch& p) { p.bake.key = 130; },
                  [](Patch& p) { p.bake.key = -1; }},
        LimitCase{"DefaultMacroRecordIsLeftOut", [](Patch& p) { p.macros[11] = MacroData{}; }, [](Patch&) {}},
        LimitCase{"MacroRecordOfAPlainModulatorIsLeftOut",
                  [](Patch& p) {
                      // Index 2 lies within the 0 to 10 that the implied list covers, unlike index
                      // 11 in the case above, so its record is left out whatever it holds.
                      p.macros[2] = {0.3f, 0.3f, 0};
                  },
                  [](Patch&) {}},
        LimitCase{"LongSampleReferenceIsCut",
                  [](Patch& p) { std::memset(p.oscillators[5].sample, 'a', sizeof p.oscillators[5].sample); },
                  [](Patch& p) {
                      // The changed patch fills the array to its last byte with no terminator, so
                      // the writer cannot rely on finding a zero. It must store 255 characters and
                      // end there.
                      std::memset(p.oscillators[5].sample, 'a', 255);
                      p.oscillators[5].sample[255] = 0;
                  }}),
    [](testing::TestParamInfo<LimitCase> const& param_info) { return param_info.param.name; });

// A patch that never passed the sanitisers, down to counts and types of any value: the writer must
// stay inside the model's arrays (the sanitiser build reports any read past them), and what it
// writes must never crash the reader.
TEST(PatchBlobWrite, StaysInsideThePatchWhateverItHolds) {
    // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    auto patch = std::make_unique<Patch>();
    for (int round = 0; round < 100; ++round) {
        auto* bytes = reinterpret_cast<unsigned char*>(patch.get());
        // This works only while Patch holds no member that owns memory: a std::string or smart
        // pointer would be destroyed with random contents.
        for (std::size_t i = 0; i < sizeof(Patch); ++i) bytes[i] = static_cast<unsigned char>(rng());
        if (round % 2 == 1) {
            // Mostly in range, so the writer walks deep into every section.
            patch->osc_order.count = static_cast<std::int32_t>(rng() % 12) - 2;
            // The ranges cross both limits on purpose: -2 to 37 here against 32 places, -2 to 9
            // for the order above, -20 to 579 for routes and -2 to 22 for modulators. The cast
            // comes before the subtraction so that the result can be negative.
            patch->rack.count = static_cast<std::int32_t>(rng() % 40) - 2;
            patch->routes.count = static_cast<std::int32_t>(rng() % 600) - 20;
            patch->mod_order.count = static_cast<std::int32_t>(rng() % 25) - 2;
        }
        std::vector<std::uint8_t> const blob = write_patch(*patch);
        ASSERT_FALSE(blob.empty());
        auto target = std::make_unique<Patch>();
        // The patch read back is not compared, because values limited by the writer need not equal
        // the random ones.
        read_patch(*target, blob.data(), blob.size(), kPatchBlobVersion);
    }
}

TEST(PatchBlobWrite, ImpliedListIsWrittenOnlyWithMoreThan35Routes) {
    Patch patch;
    // The modulator order keeps its default, which counts as implied, so the route count alone
    // decides. 36 is the first count beyond the fixed table of 35.
    patch.routes.count = 36;
    std::vector<std::uint8_t> const blob = write_patch(patch);
    Bytes mod1;
    // The search pattern is the tag together with its count of 11, which finds the block without
    // depending on the length of the sections before it.
    mod1.chars("1DOM").i32(11);
    std::vector<std::uint8_t> const tag(mod1.data.begin(), mod1.data.end());
    EXPECT_NE(std::search(blob.begin(), blob.end(), tag.begin(), tag.end()), blob.end());
    patch.routes.count = 35;
    std::vector<std::uint8_t> const short_blob = write_patch(patch);
    EXPECT_EQ(std::search(short_blob.begin(), short_blob.end(), tag.begin(), tag.end()), short_blob.end());
}

} // namespace
} // namespace velmorant::ui
