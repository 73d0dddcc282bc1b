// The component state: its exact layout, a round trip of everything it carries, the older
// headers, the streams a restore refuses (and that leave the instance as it was), the values it
// repairs, and a save into a stream that fails.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "io/fxp.h"
#include "io/patch_blob.h"
#include "io/stable_name.h"
#include "model/default_patch.h"
#include "model/host_binding.h"
#include "model/make_module.h"
#include "model/rack_edit.h"
#include "plugin/component_state.h"
#include "plugin/velmorant_synth.h"
#include "tests/host/component_handler.h"
#include "tests/host/process_block.h"
#include "tests/io/blob_encoder.h"
#include "tests/io/sample_patches.h"
#include "vst3/memory_stream.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using velmorant::VelmorantSynth;
namespace ui = velmorant::ui;
using Bytes = std::vector<std::uint8_t>;

// Comparisons with NaN are false, so a plain clamp to a range can hand it back unchanged; the
// repair test feeds it to each float field.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a stream by hand, field by field, the way the tables lay it out.
struct StreamBuilder {
    // The stream so far. The methods append here and return the builder, so a chain of calls reads
    // in the order of the bytes.
    Bytes bytes;
    StreamBuilder& raw(const void* data, std::size_t size) {
        auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    // Writes four characters without a terminator, so the text passed in must have at least four.
    StreamBuilder& tag(const char* t) { return raw(t, 4); }
    // Lowest byte first, whatever the machine's own byte order: 65537 becomes 01 00 01 00.
    StreamBuilder& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
        return *this;
    }
    // Negative values keep their two's complement bits, so -1 is written as four bytes of FF.
    StreamBuilder& i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    // Copies the bit pattern and does not convert the number, so NaN and the infinities reach the
    // stream as they are.
    StreamBuilder& f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // A 32-bit length and then the bytes. An empty block is just four zero bytes, the same as
    // u32(0), which is how an absent patch is written.
    StreamBuilder& block(const Bytes& b) { return u32(std::uint32_t(b.size())).raw(b.data(), b.size()); }
    // A field of fixed size, padded with zeros. A text of that size or longer is cut and then has
    // no terminator inside the field.
    StreamBuilder& text(const std::string& t, std::size_t size) {
        Bytes field(size, 0);
        std::memcpy(field.data(), t.data(), std::min(t.size(), size));
        return raw(field.data(), field.size());
    }
    // "PITC" then "MPGS": the master pitch and its four settings.
    StreamBuilder& pitch(float semitones, std::int32_t key_mapped, std::int32_t algorithm,
                         std::array<float, 4> settings) {
        tag("PITC").f32(semitones).i32(key_mapped).i32(algorithm).tag("MPGS");
        for (float v : settings) f32(v);
        return *this;
    }
    // The "0LVC" header block with no editor copy.
    StreamBuilder& header_c(const ui::Patch& patch, std::int32_t program = 0, float gain = 0.0f,
                            float tempo = 120.0f) {
        // Name and author together fill 128 + 129 = 257 bytes, which the damaged streams below
        // write as a single field. The closing zero is the length of the editor copy; with that
        // length at zero, no editor name follows.
        return tag("0LVC")
            .i32(program)
            .f32(gain)
            .f32(tempo)
            .block(ui::write_patch(patch))
            .text(patch.name, 128)
            .text(patch.author, 129)
            .u32(0);
    }
};

// The patch keeps pointers to its texts, so both go through stable_name and do not point into a
// caller's buffer.
ui::Patch named(ui::Patch patch, const char* name, const char* author = "") {
    patch.name = velmorant::fxp::detail::stable_name(name);
    patch.author = velmorant::fxp::detail::stable_name(author);
    return patch;
}

ui::Patch with_pitch_shifts(int count) {
    ui::Patch patch = named(velmorant::legacy::effects_init_patch(), "Shifted");
    // The ids run from 900 upwards so that the modules differ, and each goes in at the current
    // count, that is, at the end of the rack.
    for (int i = 0; i < count; ++i)
        ui::insert_module(patch.rack, ui::make_module(ui::ModuleType::PitchShift, 900 + i, 0),
                          patch.rack.count);
    return patch;
}

// Patches hold their texts as interned pointers; the same text may come back at another address
// (a static empty text, say), so texts are compared as texts.
::testing::AssertionResult same_patch(const ui::Patch& a, const ui::Patch& b) {
    if (std::string(a.name) != b.name)
        return ::testing::AssertionFailure() << "name " << a.name << " vs " << b.name;
    if (std::string(a.author) != b.author)
        return ::testing::AssertionFailure() << "author " << a.author << " vs " << b.author;
    // Works on copies whose texts are set to the same literal, so that the comparison below judges
    // the other members and not the addresses of the texts.
    ui::Patch x = a, y = b;
    x.name = y.name = "";
    x.author = y.author = "";
    if (!(x == y)) return ::testing::AssertionFailure() << "stored members differ (" << a.name << ")";
    return ::testing::AssertionSuccess();
}

// Saves the instance and returns the raw bytes for comparison. A failed save is reported here, and
// the test goes on with whatever was written.
Bytes state_bytes(VelmorantSynth& synth) {
    MemoryStream stream;
    EXPECT_EQ(synth.getState(&stream), kResultOk);
    return Bytes(stream.getData(), stream.getData() + stream.getSize());
}

// Hands back the result unchecked, because some tests expect the restore to be refused.
tresult restore(VelmorantSynth& synth, const Bytes& bytes) {
    MemoryStream stream(bytes.data(), TSize(bytes.size()));
    return synth.setState(&stream);
}

// Each test gets an initialised instance of its own. The tests set its members directly, where a
// host would go through the interface, and then save or restore it.
class ComponentState : public ::testing::Test {
protected:
    void SetUp() override {
        synth->is_offline = 1;
        ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    }
    void TearDown() override {
        synth->terminate();
        // The count must reach zero here, so a reference that was taken and not given back shows
        // up as a failure in the test that caused it.
        EXPECT_EQ(synth->release(), 0u);
    }
    // Starts with the one reference that TearDown gives back; release frees the object, so nothing
    // here deletes it.
    VelmorantSynth* synth = new VelmorantSynth();
};

TEST_F(ComponentState, WritesTheDocumentedLayout) {
    const ui::Patch patch = named(velmorant::legacy::effects_init_patch(), "Small", "Me");
    *synth->live_patch = patch;
    synth->program = 0;
    synth->master_gain_db = -6.0f;
    synth->tempo_param_bpm = 128.0;
    synth->master_pitch_semitones = 3.0f;
    synth->key_mapped_pitch = 0;
    synth->pitch_algorithm = 2;
    synth->set_pitch_settings({20.0f, 0.5f, 100.0f, -3.0f});
    synth->ab_slot = 0;
    synth->key_glide_ms = 250.0f;
    synth->key_legato = 1;

    StreamBuilder expected;
    // With no editor copy and no second slot, the A/B section is still written: slot 0 and two
    // empty blocks. A reader therefore finds the glide and legato sections after it in either
    // case.
    expected.header_c(patch, 0, -6.0f, 128.0f)
        .pitch(3.0f, 0, 2, {20.0f, 0.5f, 100.0f, -3.0f})
        .tag("1SBA")
        .i32(0)
        .u32(0)
        .u32(0)
        .tag("GLD1")
        .f32(250.0f)
        .tag("LEG1")
        .i32(1);
    EXPECT_EQ(state_bytes(*synth), expected.bytes);

    // The same with an editor copy and both A/B blocks.
    const ui::Patch editor = named(patch, "Edited copy");
    // Fills the three optional patches, each with a name that tells it apart, so that a block
    // written in the wrong place changes the bytes.
    synth->editor_patch = std::make_unique<ui::Patch>(editor);
    synth->other_patch = std::make_unique<ui::Patch>(patch);
    // The other slot's program travels inside its preset bytes: the first A/B block below is
    // encoded with 4, while both editor copies are encoded with 0.
    synth->other_program = 4;
    synth->other_editor_patch = std::make_unique<ui::Patch>(editor);
    synth->ab_slot = 1;
    // Differs from the first stream in the optional parts. The editor copy is followed by a
    // 128-byte name field of its own; the two A/B blocks have none.
    StreamBuilder full;
    full.tag("0LVC")
        .i32(0)
        .f32(-6.0f)
        .f32(128.0f)
        .block(ui::write_patch(patch))
        .text("Small", 128)
        .text("Me", 129)
        .block(velmorant::fxp::encode(editor, 0))
        .text("Edited copy", 128)
        .pitch(3.0f, 0, 2, {20.0f, 0.5f, 100.0f, -3.0f})
        .tag("1SBA")
        .i32(1)
        .block(velmorant::fxp::encode(patch, 4))
        .block(velmorant::fxp::encode(editor, 0))
        .tag("GLD1")
        .f32(250.0f)
        .tag("LEG1")
        .i32(1);
    EXPECT_EQ(state_bytes(*synth), full.bytes);
}

TEST_F(ComponentState, RoundTripsEverySection) {
    const ui::Patch live =
        named(velmorant::test::rich_patch(), "A fairly long patch name for the header", "Someone");
    const ui::Patch editor = named(live, "Editor copy of it");
    // The A/B blocks carry no separate name field, so these names are kept within the 27 bytes
    // that survive in the preset format.
    const ui::Patch other = named(with_pitch_shifts(1), "Slot B");
    const ui::Patch other_editor = named(other, "Slot B, edited");
    *synth->live_patch = live;
    synth->editor_patch = std::make_unique<ui::Patch>(editor);
    synth->other_patch = std::make_unique<ui::Patch>(other);
    synth->other_editor_patch = std::make_unique<ui::Patch>(other_editor);
    synth->ab_slot = 1;
    synth->master_gain_db = 4.5f;
    synth->tempo_param_bpm = 97.0;
    synth->master_pitch_semitones = -7.0f;
    synth->key_mapped_pitch = 0;
    synth->pitch_algorithm = 1;
    synth->set_pitch_settings({12.0f, 0.25f, 8000.0f, 5.0f});
    synth->key_glide_ms = 40.0f;
    synth->key_legato = 1;
    const Bytes saved = state_bytes(*synth);

    // Restores into a second instance, so that a value the stream failed to carry could not pass
    // by still being there from the setup above.
    auto* fresh = new VelmorantSynth();
    fresh->is_offline = 1;
    ASSERT_EQ(fresh->initialize(nullptr), kResultOk);
    ASSERT_EQ(restore(*fresh, saved), kResultOk);
    // setState only leaves the patch waiting in pending_patch; live_patch changes when the next
    // audio block takes it over.
    EXPECT_EQ(fresh->pending, 1) << "the audio thread takes the patch over";
    EXPECT_TRUE(same_patch(*fresh->pending_patch, live));
    ASSERT_TRUE(fresh->editor_patch && fresh->other_patch && fresh->other_editor_patch);
    EXPECT_TRUE(same_patch(*fresh->editor_patch, editor));
    EXPECT_TRUE(same_patch(*fresh->other_patch, other));
    EXPECT_TRUE(same_patch(*fresh->other_editor_patch, other_editor));
    EXPECT_EQ(fresh->ab_slot, 1);
    // The slot is also copied into the live block, apart from the synth's own member.
    EXPECT_EQ(fresh->live.ab_active.load(), 1);
    EXPECT_EQ(fresh->master_gain_db, 4.5f);
    EXPECT_EQ(fresh->tempo_param_bpm, 97.0);
    EXPECT_EQ(fresh->master_pitch_semitones, -7.0f);
    EXPECT_EQ(fresh->key_mapped_pitch, 0);
    EXPECT_EQ(fresh->pitch_algorithm, 1);
    EXPECT_EQ(fresh->pitch_settings(), (std::array<float, 4>{12.0f, 0.25f, 8000.0f, 5.0f}));
    EXPECT_EQ(fresh->key_glide_ms, 40.0f);
    EXPECT_EQ(fresh->key_legato, 1);
    // The host sees the restored values on its parameters.
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(ui::kParamMaster), (4.5 + 24.0) / 30.0);
    // The pitch runs from -24 to 24, so -7 reads (-7 + 24) / 48 = 17 / 48.
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(ui::kParamMasterPitch), (-7.0 + 24.0) / 48.0);
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(ui::kParamKeyMappedPitch), 0.0);
    // Two parameters show the same setting: the legacy one reads 1.0 for algorithm 1, while the
    // newer one spreads 0 to 2 over its range and reads 1 / 2.
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(ui::kParamPitchAlgorithmLegacy), 1.0);
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(ui::kParamPitchAlgorithm), 0.5);
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(ui::kParamMasterPitchGrain), (12.0 - 10.0) / 30.0);
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(ui::kParamMasterPitchTonality), 8000.0 / 20000.0);
    // The glide runs from 0 to 1000 milliseconds, so 40 reads 0.04.
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(ui::kParamKeyTrackingGlide), 0.04);
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(ui::kParamKeyTrackingLegato), 1.0);
    // The live block already shows the restored patch although no audio block has run on this
    // instance.
    EXPECT_TRUE(same_patch(fresh->live.engine_patch, live));
    EXPECT_EQ(fresh->live.has_editor_patch, 1);
    // No audio block has taken the patch over yet, so this also shows that a save between restore
    // and take-over writes the restored patch and not the old one.
    EXPECT_EQ(state_bytes(*fresh), saved) << "a restored state saves as it was read";
    fresh->terminate();
    EXPECT_EQ(fresh->release(), 0u);
}

TEST_F(ComponentState, ReadsTheOlderHeaders) {
    const ui::Patch patch = named(velmorant::legacy::effects_init_patch(), "Old one", "Old author");
    const Bytes blob = velmorant::test::encode_blob(patch, 10); // what the older headers carry

    // The stream stops where the next field would begin. That is accepted here because all that is
    // missing has a default, unlike a stream cut inside a field.
    StreamBuilder a; // ends right after the name
    a.tag("0LVA").i32(0).f32(0.0f).f32(120.0f).block(blob).text("Old one", 128);
    ASSERT_EQ(restore(*synth, a.bytes), kResultOk);
    EXPECT_STREQ(synth->pending_patch->name, "Old one");
    EXPECT_STREQ(synth->pending_patch->author, "") << "0LVA carries no author";
    // From here on the defaults for missing sections: no shift, key mapping on, algorithm 0, a
    // grain of 40, and neither glide nor legato.
    EXPECT_EQ(synth->master_pitch_semitones, 0.0f);
    EXPECT_EQ(synth->key_mapped_pitch, 1);
    EXPECT_EQ(synth->pitch_algorithm, 0);
    EXPECT_EQ(synth->pitch_settings(), (std::array<float, 4>{40.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(synth->key_glide_ms, 0.0f);
    EXPECT_EQ(synth->key_legato, 0);
    // Without these sections the editor copy and both halves of the other slot are filled with the
    // restored patch, so there is something to compare and switch to.
    ASSERT_TRUE(synth->editor_patch && synth->other_patch && synth->other_editor_patch);
    EXPECT_EQ(*synth->editor_patch, *synth->pending_patch);
    EXPECT_EQ(*synth->other_patch, *synth->pending_patch);
    EXPECT_EQ(*synth->other_editor_patch, *synth->pending_patch);
    EXPECT_EQ(synth->ab_slot, 0);

    // This header adds the author and has no editor length, so the pitch section follows the
    // author directly. The stream ends before the pitch settings.
    StreamBuilder b;
    b.tag("0LVB")
        .i32(0)
        .f32(0.0f)
        .f32(120.0f)
        .block(blob)
        .text("Old one", 128)
        .text("Old author", 129)
        .tag("PITC")
        .f32(5.0f)
        .i32(1)
        .i32(1);
    // Restored over the first stream on the same instance, with no audio block in between, so the
    // newer patch replaces the one still pending.
    ASSERT_EQ(restore(*synth, b.bytes), kResultOk);
    EXPECT_STREQ(synth->pending_patch->author, "Old author");
    EXPECT_EQ(synth->master_pitch_semitones, 5.0f);
    EXPECT_EQ(synth->pitch_algorithm, 1);
}

TEST_F(ComponentState, RefusesDamagedStreamsAndKeepsTheInstanceAsItWas) {
    const ui::Patch patch = named(velmorant::legacy::effects_init_patch(), "Kept");
    const Bytes blob = ui::write_patch(patch);
    // Takes the blob length as a number of its own, so that a case can claim a length that does
    // not match the bytes it appends.
    auto header = [&](const char* tag, std::int32_t length) {
        StreamBuilder s;
        s.tag(tag).i32(0).f32(0.0f).f32(120.0f).i32(length);
        return s;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty stream", {}});
    // Complete apart from its tag, so the tag alone must cause the refusal.
    cases.push_back({"unknown header", header("0LVD", std::int32_t(blob.size()))
                                           .raw(blob.data(), blob.size())
                                           .text("x", 257)
                                           .u32(0)
                                           .bytes});
    cases.push_back({"header cut inside the program", Bytes{'0', 'L', 'V', 'C', 1, 0}});
    // One more than 64 KiB (65536 + 1). No blob follows, because the length alone must be refused.
    cases.push_back({"blob length 65537", header("0LVC", 65537).bytes});
    cases.push_back({"negative blob length", header("0LVC", -1).bytes});
    cases.push_back({"blob shorter than its length",
                     header("0LVC", std::int32_t(blob.size()) + 10).raw(blob.data(), blob.size()).bytes});
    // The length is right here and only the content is wrong, which leads past the length checks
    // to the decoder.
    Bytes bad_blob(blob.size(), 0xEE);
    cases.push_back({"blob that does not decode", header("0LVC", std::int32_t(bad_blob.size()))
                                                      .raw(bad_blob.data(), bad_blob.size())
                                                      .text("x", 257)
                                                      .u32(0)
                                                      .bytes});
    cases.push_back(
        {"name cut short",
         header("0LVC", std::int32_t(blob.size())).raw(blob.data(), blob.size()).text("x", 100).bytes});
    // Uses the older header with the name complete and only 20 of the author's 129 bytes.
    cases.push_back({"author cut short", header("0LVB", std::int32_t(blob.size()))
                                             .raw(blob.data(), blob.size())
                                             .text("x", 128)
                                             .text("y", 20)
                                             .bytes});
    // 1048577 is 1 MiB + 1, again with no bytes behind it.
    cases.push_back({"editor length above 1 MiB", header("0LVC", std::int32_t(blob.size()))
                                                      .raw(blob.data(), blob.size())
                                                      .text("x", 257)
                                                      .u32(1048577)
                                                      .bytes});
    cases.push_back({"editor bytes that do not decode", header("0LVC", std::int32_t(blob.size()))
                                                            .raw(blob.data(), blob.size())
                                                            .text("x", 257)
                                                            .block(Bytes(64, 7))
                                                            .text("e", 128)
                                                            .bytes});
    // A valid editor copy, so that the short name behind it (50 of 128 bytes) is the only fault in
    // the stream.
    const Bytes fxp = velmorant::fxp::encode(patch, 0);
    cases.push_back({"editor name cut short", header("0LVC", std::int32_t(blob.size()))
                                                  .raw(blob.data(), blob.size())
                                                  .text("x", 257)
                                                  .block(fxp)
                                                  .text("e", 50)
                                                  .bytes});

    const ui::Patch before = *synth->live_patch;
    // Member and parameter are set apart on purpose: 2 dB would read (2 + 24) / 30, about 0.87,
    // and not 0.3. A refused restore that recomputed one from the other would show up below.
    synth->master_gain_db = 2.0f;
    synth->setParamNormalized(ui::kParamMaster, 0.3);
    // All cases run on the same instance, so a change that slipped through in one of them also
    // fails the cases after it.
    for (const Case& c : cases) {
        EXPECT_EQ(restore(*synth, c.bytes), kResultFalse) << c.what;
        EXPECT_EQ(synth->pending, 0) << c.what;
        EXPECT_EQ(*synth->live_patch, before) << c.what;
        EXPECT_FALSE(synth->editor_patch || synth->other_patch) << c.what;
        EXPECT_EQ(synth->master_gain_db, 2.0f) << c.what;
        EXPECT_DOUBLE_EQ(synth->getParamNormalized(ui::kParamMaster), 0.3) << c.what;
        // A serial still at 0 means that no refused patch was announced through the live block.
        EXPECT_EQ(synth->live.patch_serial.load(), 0) << c.what;
    }
    EXPECT_EQ(synth->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(synth->getState(nullptr), kInvalidArgument);
}

TEST_F(ComponentState, RepairsValuesFromOutside) {
    const ui::Patch patch = named(velmorant::legacy::effects_init_patch(), "Repaired");
    // One row gives the values written to the stream, followed by the values the instance must
    // hold afterwards.
    struct Case {
        const char* what;
        float gain, tempo, pitch;
        std::int32_t algorithm;
        std::array<float, 4> settings;
        float glide;
        // expected
        float gain_out, tempo_out, pitch_out;
        std::int32_t algorithm_out;
        std::array<float, 4> settings_out;
        float glide_out;
    };
    // Finite values go to the nearest limit: gain -24 to 6, tempo 40 to 300, pitch -24 to 24,
    // algorithm 0 to 2. A value that is not finite takes the default instead, so an infinite gain
    // becomes 0 and not 6. Each setting is repaired alone: in the last row the grain becomes 40
    // while the zeros beside it stay.
    const Case cases[] = {
        {"in range", -3, 90, 2, 1, {20, 0.5f, 10, 1}, 10, -3, 90, 2, 1, {20, 0.5f, 10, 1}, 10},
        {"above", 50, 1000, 100, 7, {80, 3, 30000, 40}, 5000, 6, 300, 24, 2, {40, 1, 20000, 12}, 1000},
        {"below", -100, 10, -100, -4, {5, -1, -5, -40}, -5, -24, 40, -24, 0, {10, 0, 0, -12}, 0},
        {"not finite", kNaN, kNaN, kNaN, 0, {kNaN, kNaN, kNaN, kNaN}, kNaN, 0, 120, 0, 0, {40, 1, 0, 0}, 0},
        {"infinite",
         INFINITY,
         -INFINITY,
         INFINITY,
         0,
         {INFINITY, 0, 0, 0},
         INFINITY,
         0,
         120,
         0,
         0,
         {40, 0, 0, 0},
         0},
    };
    for (const Case& c : cases) {
        StreamBuilder s;
        // The key-mapped flag is written as 5, neither 0 nor 1, and is stored as 1.
        s.header_c(patch, 0, c.gain, c.tempo).tag("PITC").f32(c.pitch).i32(5).i32(c.algorithm).tag("MPGS");
        for (float v : c.settings) s.f32(v);
        // The legato flag is negative for the same purpose: -9 must also come back as 1.
        s.tag("1SBA").i32(0).u32(0).u32(0).tag("GLD1").f32(c.glide).tag("LEG1").i32(-9);
        ASSERT_EQ(restore(*synth, s.bytes), kResultOk) << c.what;
        EXPECT_EQ(synth->master_gain_db, c.gain_out) << c.what;
        EXPECT_EQ(synth->tempo_param_bpm, double(c.tempo_out)) << c.what;
        EXPECT_EQ(synth->master_pitch_semitones, c.pitch_out) << c.what;
        EXPECT_EQ(synth->key_mapped_pitch, 1) << c.what << ": any non-zero is on";
        EXPECT_EQ(synth->pitch_algorithm, c.algorithm_out) << c.what;
        EXPECT_EQ(synth->pitch_settings(), c.settings_out) << c.what;
        EXPECT_EQ(synth->key_glide_ms, c.glide_out) << c.what;
        EXPECT_EQ(synth->key_legato, 1) << c.what;
        // The host's view is checked as well, since a gain outside its range would give a
        // normalised value outside 0 to 1.
        const double master = synth->getParamNormalized(ui::kParamMaster);
        EXPECT_TRUE(master >= 0.0 && master <= 1.0) << c.what;
    }
}

TEST_F(ComponentState, SectionsOutOfPlaceKeepTheirDefaults) {
    const ui::Patch patch = named(velmorant::legacy::effects_init_patch(), "Sections");
    // "MPGS" where "PITC" belongs is taken as the missing tag; its first two values become the
    // key-mapped flag and the algorithm, and the settings section is then missing.
    StreamBuilder s;
    // The pitch is not read once its tag is missing, so it stays 0. The 9 is then limited to
    // algorithm 2, and the bytes of 20.0f stand where the settings tag is looked for.
    s.header_c(patch).tag("MPGS").i32(0).i32(9).f32(20.0f).f32(0.5f);
    ASSERT_EQ(restore(*synth, s.bytes), kResultOk);
    EXPECT_EQ(synth->master_pitch_semitones, 0.0f);
    EXPECT_EQ(synth->key_mapped_pitch, 0);
    EXPECT_EQ(synth->pitch_algorithm, 2);
    EXPECT_EQ(synth->pitch_settings(), (std::array<float, 4>{40.0f, 1.0f, 0.0f, 0.0f}));

    // An A/B section whose first block does not decode: slot A, and slot B a copy of the patch.
    StreamBuilder slots;
    // The stream names slot 1, but that slot cannot be honoured without its patch, so the restore
    // still succeeds with slot 0.
    slots.header_c(patch).pitch(0, 1, 0, {40, 1, 0, 0}).tag("1SBA").i32(1).block(Bytes(40, 3)).u32(0);
    ASSERT_EQ(restore(*synth, slots.bytes), kResultOk);
    EXPECT_EQ(synth->ab_slot, 0);
    ASSERT_TRUE(synth->other_patch);
    EXPECT_EQ(*synth->other_patch, *synth->pending_patch);
}

TEST_F(ComponentState, OtherSlotKeepsTheShortNameOfItsPresetBytes) {
    const ui::Patch patch = named(velmorant::legacy::effects_init_patch(), "Main");
    const ui::Patch other = named(patch, "A name far longer than twenty-seven bytes");
    StreamBuilder s;
    s.header_c(patch)
        .pitch(0, 1, 0, {40, 1, 0, 0})
        .tag("1SBA")
        .i32(1)
        .block(velmorant::fxp::encode(other, 30))
        .u32(0);
    ASSERT_EQ(restore(*synth, s.bytes), kResultOk);
    ASSERT_TRUE(synth->other_patch);
    // The preset bytes hold 27 characters of the name, and the A/B section has no longer copy of
    // it to put back, unlike the header and its editor copy.
    EXPECT_STREQ(synth->other_patch->name, "A name far longer than twen");
    EXPECT_EQ(synth->ab_slot, 1);
    // An empty block inside a section that is present means no editor copy. Only when the whole
    // section is missing is the patch copied in its place, as with the older headers.
    EXPECT_FALSE(synth->other_editor_patch);
}

TEST_F(ComponentState, RestoredProgramPlaysAsTheOnlyPreset) {
    // A program index from an older project must not count as "not loaded yet", or the next
    // "Preset" change would replace the restored patch with "Init".
    const ui::Patch patch = named(velmorant::legacy::effects_init_patch(), "Program three");
    StreamBuilder s;
    s.header_c(patch, 3);
    ASSERT_EQ(restore(*synth, s.bytes), kResultOk);
    // The stored index 3 is dropped and each place that holds a program says 0, the one preset
    // there is.
    EXPECT_EQ(synth->pending_program, 0);
    EXPECT_EQ(synth->program, 0);
    EXPECT_EQ(synth->other_program, 0);
    EXPECT_EQ(synth->live.program.load(), 0);
    EXPECT_DOUBLE_EQ(synth->getParamNormalized(ui::kParamPreset), 0.0);

    // Through the audio block: the take-over, then a "Preset" change from the host.
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(synth->setupProcessing(setup), kResultOk);
    ASSERT_EQ(synth->setActive(true), kResultOk);
    velmorant::test::ProcessBlock block(256);
    // The first block moves the pending patch into live_patch, so the preset change comes in a
    // block of its own after it.
    ASSERT_EQ(synth->process(block.next_block(256).data()), kResultOk);
    EXPECT_STREQ(synth->live_patch->name, "Program three");
    // The parameter is sent with the value it already has; preset 0 counts as loaded, so nothing
    // is loaded over the restored patch.
    ASSERT_EQ(synth->process(block.next_block(256).parameter(ui::kParamPreset, 0, 0.0).data()), kResultOk);
    EXPECT_STREQ(synth->live_patch->name, "Program three") << "the restored patch stays";
    ASSERT_EQ(synth->setActive(false), kResultOk);
}

// A host may hold a lock around setState that its latency handling takes again: the change is told
// only after setState returned, on the UI thread.
TEST_F(ComponentState, PitchShiftModulesChangeTheLatency) {
    velmorant::test::RecordingComponentHandler handler;
    synth->setComponentHandler(&handler);
    StreamBuilder two;
    two.header_c(with_pitch_shifts(2));
    ASSERT_EQ(restore(*synth, two.bytes), kResultOk);
    EXPECT_EQ(synth->latency_mode, 2u);
    // The sum is 4096 for the synth and 4096 for each of the two pitch shift modules, 12288
    // samples in all.
    EXPECT_EQ(synth->getLatencySamples(), 4096u + 2 * 4096u) << "a host that asks learns it at once";
    EXPECT_TRUE(handler.calls().empty()) << "no handler call from inside setState";
    // Stands in for the UI thread's turn, when the calls put off by setState are made.
    synth->deliver_host_calls();
    const std::vector<velmorant::test::HandlerCall> calls = handler.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, velmorant::test::HandlerCall::Restart);
    EXPECT_EQ(calls[0].flags, kLatencyChanged);

    handler.clear();
    // The same state gives the same 12288 samples, so there is nothing to tell the host.
    ASSERT_EQ(restore(*synth, two.bytes), kResultOk);
    synth->deliver_host_calls();
    EXPECT_TRUE(handler.calls().empty()) << "an unchanged latency is not announced";
    // The handler is a local and is gone before TearDown runs, so the synth has to let go of it
    // here.
    synth->setComponentHandler(nullptr);
}

// After terminate the host may free its handler at once: a state restored then (one whose latency
// differs) must not reach the handler any more.
TEST_F(ComponentState, AStateAfterTerminateCallsNoHandler) {
    velmorant::test::RecordingComponentHandler handler;
    synth->setComponentHandler(&handler);
    ASSERT_EQ(synth->terminate(), kResultOk);
    // terminate must give back the reference itself, not leave it until the synth is destroyed.
    EXPECT_EQ(handler.held(), 0);
    StreamBuilder two;
    two.header_c(with_pitch_shifts(2));
    ASSERT_EQ(restore(*synth, two.bytes), kResultOk);
    // The restore still does its work and the latency mode changes, so a call would be due if the
    // handler were still there.
    EXPECT_EQ(synth->latency_mode, 2u);
    synth->deliver_host_calls();
    EXPECT_TRUE(handler.calls().empty());
}

// Adds nothing to the fixture, but gives the threaded tests a suite name of their own, which a
// test filter can select.
class ComponentStateConcurrency : public ComponentState {};

// Hosts save and restore on their own thread while the audio thread plays and follows parameter
// changes; both sides touch the same host-derived values, which a ThreadSanitizer build checks.
TEST_F(ComponentStateConcurrency, SaveAndRestoreWhileTheAudioThreadFollowsParameters) {
    StreamBuilder s;
    s.header_c(named(velmorant::legacy::effects_init_patch(), "Restored"), 0, -3.0f, 90.0f)
        .pitch(5.0f, 0, 1, {25.0f, 0.0f, 500.0f, 2.0f})
        .tag("1SBA")
        .i32(0)
        .u32(0)
        .u32(0)
        .tag("GLD1")
        .f32(80.0f)
        .tag("LEG1")
        .i32(1);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(synth->setupProcessing(setup), kResultOk);
    ASSERT_EQ(synth->setActive(true), kResultOk);

    constexpr int kRounds = 200;
    // Written by the audio thread alone and read only after the join, so a plain int is enough.
    // The expectations also wait until then.
    int failed_blocks = 0;
    std::thread audio([&] {
        velmorant::test::ProcessBlock block(256);
        for (int i = 0; i < kRounds; ++i) {
            // Steps through 0.0 to 0.9, so that the parameters keep changing and the audio thread
            // keeps writing the values that the other thread restores and saves.
            const double v = (i % 10) / 10.0;
            block.next_block(256)
                .note_on(0, 60, 0.8f)
                .parameter(ui::kParamMaster, 0, v)
                .parameter(ui::kParamTempo, 0, v)
                .parameter(ui::kParamMasterPitch, 0, v);
            block.parameter(ui::kParamKeyMappedPitch, 0, v)
                .parameter(ui::kParamPitchAlgorithm, 0, v)
                .parameter(ui::kParamMasterPitchGrain, 0, v)
                .parameter(ui::kParamKeyTrackingGlide, 0, v)
                .parameter(ui::kParamKeyTrackingLegato, 0, v);
            if (synth->process(block.data()) != kResultOk) ++failed_blocks;
        }
    });
    int failed_calls = 0;
    // Restore and save take turns on this thread, as a host would call them, while the audio
    // thread runs freely beside them.
    for (int i = 0; i < kRounds; ++i) {
        if (restore(*synth, s.bytes) != kResultOk) ++failed_calls;
        MemoryStream saved;
        if (synth->getState(&saved) != kResultOk) ++failed_calls;
    }
    audio.join();
    EXPECT_EQ(failed_blocks, 0);
    EXPECT_EQ(failed_calls, 0);

    // While both threads run, the last writer of a value is a matter of chance. Only this restore,
    // made after the audio thread has ended, gives values that can be compared.
    ASSERT_EQ(restore(*synth, s.bytes), kResultOk);
    EXPECT_EQ(synth->master_gain_db, -3.0f);
    EXPECT_EQ(synth->tempo_param_bpm, 90.0);
    EXPECT_EQ(synth->master_pitch_semitones, 5.0f);
    EXPECT_EQ(synth->pitch_algorithm, 1);
    EXPECT_EQ(synth->pitch_settings(), (std::array<float, 4>{25.0f, 0.0f, 500.0f, 2.0f}));
    EXPECT_EQ(synth->key_glide_ms, 80.0f);
    EXPECT_EQ(synth->key_legato, 1);
    ASSERT_EQ(synth->setActive(false), kResultOk);
}

// A host that autosaves while it automates a rack-bound parameter and the editor streams edits:
// the audio thread changes the live patch from both, and every save must read a whole patch. A
// ThreadSanitizer build reports a save that reads the patch while the audio thread writes it.
TEST_F(ComponentStateConcurrency, SaveWhileTheAudioThreadEditsThePatch) {
    constexpr std::int32_t kSpaceId = 700;
    ui::Patch patch = named(velmorant::legacy::effects_init_patch(), "Edited");
    ASSERT_TRUE(
        ui::insert_module(patch.rack, ui::make_module(ui::ModuleType::Space, kSpaceId, 0), patch.rack.count));
    // Goes through a restore and one audio block, so that the module is in the live patch before
    // the edits that name its id arrive.
    ASSERT_EQ(restore(*synth, StreamBuilder().header_c(patch).bytes), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(synth->setupProcessing(setup), kResultOk);
    ASSERT_EQ(synth->setActive(true), kResultOk);
    // Shared with the audio thread below: this thread uses it for the take-over only and leaves it
    // alone once the other thread has started.
    velmorant::test::ProcessBlock block(256);
    ASSERT_EQ(synth->process(block.data()), kResultOk); // takes the restored patch over
    ASSERT_GE(ui::find_module(synth->live_patch->rack, kSpaceId), 0);

    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < kRounds; ++i) {
            block.next_block(256).parameter(ui::kHostBinding[0].host_param_id, 0, (i % 10) / 10.0);
            synth->process(block.data());
        }
        // Ends both other loops, which have no count of their own. Edits and saves thus go on for
        // as long as audio blocks are processed.
        done = true;
    });
    std::thread editor([&] {
        ui::Edit edit;
        edit.kind = ui::kind_of(ui::EditKind::ModuleParam);
        edit.index = kSpaceId;
        edit.sub = 1;
        for (int i = 0; !done; ++i) {
            edit.value = float(i % 7) / 7.0f;
            // A full ring refuses the edit. The value is then dropped, which does no harm because
            // the next round sends another, and the yield gives the audio thread time to drain.
            if (!synth->edits.push(edit)) std::this_thread::yield();
        }
    });
    int failed_saves = 0;
    // Saves as often as it can, so that many saves fall into the middle of a block that is
    // changing the patch.
    while (!done) {
        MemoryStream saved;
        if (synth->getState(&saved) != kResultOk) ++failed_saves;
    }
    audio.join();
    editor.join();
    EXPECT_EQ(failed_saves, 0);
    ASSERT_EQ(synth->setActive(false), kResultOk);
}

// A host stream that takes only so many bytes, then fails or writes short.
class FullStream : public MemoryStream {
public:
    FullStream(std::size_t room, bool short_write) : room_(room), short_(short_write) {}
    tresult PLUGIN_API write(void* buffer, int32 count, int32* written) override {
        // The size is limited to the room before subtracting, because the unsigned difference
        // would otherwise wrap round to a huge number. With room for 12 bytes and 10 written, 2
        // are left.
        const std::size_t left = room_ - std::min(room_, std::size_t(getSize()));
        if (std::size_t(count) <= left) return MemoryStream::write(buffer, count, written);
        // The refusing kind takes none of the bytes, even those that would still fit, and says so
        // in the result.
        if (!short_) {
            if (written) *written = 0;
            return kResultFalse;
        }
        // The short kind writes what still fits and returns the base class's result, so only the
        // count tells. Of a 4-byte tag with room for 2, it takes 2, and the saver must compare the
        // count.
        return MemoryStream::write(buffer, int32(left), written);
    }

private:
    std::size_t room_;
    bool short_;
};

TEST_F(ComponentState, ReportsAFailedSaveInsteadOfATruncatedState) {
    // Fills the optional patches, so that the saved stream has all its blocks and a cut can fall
    // in any of them.
    synth->editor_patch = std::make_unique<ui::Patch>(*synth->live_patch);
    synth->other_patch = std::make_unique<ui::Patch>(*synth->live_patch);
    synth->other_editor_patch = std::make_unique<ui::Patch>(*synth->live_patch);
    const Bytes whole = state_bytes(*synth);
    for (bool short_write : {false, true}) {
        // The cuts fall before the first byte, inside the tag, right after the gain (4 + 4 + 4),
        // further in, and near the end. Glide and legato take the last 16 bytes, so 30 short cuts
        // into the last A/B block and 1 short into the legato value.
        for (std::size_t room : {std::size_t(0), std::size_t(2), std::size_t(12), std::size_t(200),
                                 whole.size() / 2, whole.size() - 30, whole.size() - 1}) {
            FullStream stream(room, short_write);
            EXPECT_EQ(synth->getState(&stream), kResultFalse)
                << room << (short_write ? " short" : " refused");
        }
    }
    // With exactly the room needed the same save succeeds, which shows that the failures above
    // came from the missing room alone.
    FullStream enough(whole.size(), true);
    EXPECT_EQ(synth->getState(&enough), kResultOk);
}

} // namespace
