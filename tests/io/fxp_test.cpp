/*
 * Checks encode and decode_preset_file against a layout of a 60-byte header, with the name at byte
 * 28 and the chunk size at 56, and a chunk holding tag, program, optional author and patch blob.
 * Encoder results are compared with bytes put together by hand. Decoder input is built from
 * FileFields by chunk_of and file_of, or is a good file overwritten at a known offset, so wrong
 * fields and older tags can be tested. decode_error adds the check for a refusal, and the
 * FxpDamage cases pair each damaged file with the message expected for it.
 */
#include "io/fxp.h"

#include "io/patch_blob.h"
#include "io/stable_name.h"
#include "model/default_patch.h"
#include "tests/io/blob_encoder.h"
#include "tests/io/sample_patches.h"
#include "tests/io/test_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace velmorant::fxp {
namespace {

using test::Bytes;

// A preset file laid out by hand, field by field, from the file format.
struct FileFields {
    std::string tag = "VLF8";
    std::int32_t program = 0;
    std::optional<std::string> author; // written with its length under any tag when present
    // A valid version 11 blob, which suits the default tag VLF8; a test that changes the tag to an
    // older one must change this as well.
    std::vector<std::uint8_t> blob = ui::write_patch(legacy::effects_init_patch());
    std::string name_field = "Name"; // zero-padded to 28 bytes, never cut
    std::uint32_t byte_size = 0;     // 0: the right value
};

// Follows the fields and not the tag: an author goes in front of the blob even under a tag without
// author data, and VLF9 without an author gets no length field.
Bytes chunk_of(FileFields const& fields) {
    Bytes chunk;
    chunk.chars(fields.tag).i32(fields.program);
    if (fields.author) chunk.i32(static_cast<std::int32_t>(fields.author->size())).chars(*fields.author);
    chunk.append(fields.blob);
    return chunk;
}

// Takes the chunk apart from the fields so that a test can pass one that chunk_of cannot make,
// such as an author length that disagrees with the text.
Bytes file_of(FileFields const& fields, Bytes const& chunk) {
    Bytes file;
    auto const chunk_size = static_cast<std::uint32_t>(chunk.size());
    // The stored size leaves out the first eight bytes, the magic and the size itself: 60 bytes of
    // header plus the chunk, less 8, is 52 + chunk_size.
    file.chars("CcnK").be32(fields.byte_size != 0 ? fields.byte_size : 52 + chunk_size).chars("FPCh").be32(1);
    file.chars("VLMR").be32(1).be32(1);
    std::string field = fields.name_field;
    field.resize(28, '\0');
    file.chars(field).be32(chunk_size).append(chunk);
    return file;
}

Bytes file_of(FileFields const& fields) {
    return file_of(fields, chunk_of(fields));
}

// Keeps the result on the heap, as it contains a whole Patch. A null error is passed on as it is.
std::unique_ptr<DecodedPreset> decode(std::vector<std::uint8_t> const& bytes, std::string* error = nullptr) {
    return std::make_unique<DecodedPreset>(
        decode_preset_file(bytes.data(), bytes.data() + bytes.size(), error));
}

std::string decode_error(std::vector<std::uint8_t> const& bytes) {
    // The start text shows up in the comparison if a refusal sets no message.
    std::string error = "untouched";
    auto const result = decode(bytes, &error);
    EXPECT_FALSE(result->valid);
    return error;
}

ui::Patch named(char const* name, char const* author) {
    ui::Patch patch = test::rich_patch();
    patch.name = name;
    patch.author = author;
    return patch;
}

TEST(FxpEncode, LaysOutHeaderAndChunkByteForByte) {
    ui::Patch const patch = named("Bass 1", "");
    std::vector<std::uint8_t> const blob = ui::write_patch(patch);
    Bytes expected;
    expected.chars("CcnK").be32(52 + 8 + static_cast<std::uint32_t>(blob.size())).chars("FPCh").be32(1);
    expected.chars("VLMR").be32(1).be32(1).chars("Bass 1").zeros(22);
    expected.be32(8 + static_cast<std::uint32_t>(blob.size())).chars("VLF8").i32(7).append(blob);
    EXPECT_EQ(encode(patch, 7), expected.data);
}

TEST(FxpEncode, AuthorTravelsUnderVlf9) {
    ui::Patch const patch = named("Lead", "Ada");
    std::vector<std::uint8_t> const blob = ui::write_patch(patch);
    Bytes chunk;
    // The program goes in as -1; limiting it is left to the reader, see ProgramIndexIsLimitedTo11.
    chunk.chars("VLF9").i32(-1).i32(3).chars("Ada").append(blob);
    std::vector<std::uint8_t> const file = encode(patch, -1);
    ASSERT_EQ(file.size(), 60 + chunk.size());
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 60, file.end()), chunk.data)
        << "program stored unchecked";
}

TEST(FxpEncode, NullNameAndAuthorCountAsEmpty) {
    ui::Patch const patch = named(nullptr, nullptr);
    std::vector<std::uint8_t> const file = encode(patch, 0);
    ASSERT_GE(file.size(), 64u);
    EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 64), "VLF8");
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 28, file.begin() + 56),
              std::vector<std::uint8_t>(28, 0));
}

TEST(FxpRoundTrip, PatchProgramNameAndAuthorComeBack) {
    ui::Patch const patch = named("Warm Pad", "J. Doe");
    std::string error = "untouched";
    auto const decoded = decode(encode(patch, 7), &error);
    ASSERT_TRUE(decoded->valid);
    EXPECT_EQ(error, "untouched") << "success leaves the message alone";
    EXPECT_EQ(decoded->program, 7);
    EXPECT_STREQ(decoded->patch.name, "Warm Pad");
    EXPECT_STREQ(decoded->patch.author, "J. Doe");
    EXPECT_EQ(decoded->patch.name, detail::stable_name("Warm Pad")) << "names are interned";
    ui::Patch want = patch;
    // Name and author were checked above; taking over the decoded ones leaves the comparison to
    // everything else in the patch.
    want.name = decoded->patch.name;
    want.author = decoded->patch.author;
    EXPECT_TRUE(decoded->patch == want);
}

TEST(FxpRoundTrip, WithoutAuthorUsesVlf8AndAnEmptyAuthor) {
    ui::Patch const patch = named("Init Copy", "");
    std::vector<std::uint8_t> const file = encode(patch, 0);
    EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 64), "VLF8");
    auto const decoded = decode(file);
    ASSERT_TRUE(decoded->valid);
    EXPECT_STREQ(decoded->patch.author, "");
    EXPECT_STREQ(decoded->patch.name, "Init Copy");
}

TEST(FxpRoundTrip, ProgramIndexIsLimitedTo11) {
    struct Case {
        std::int32_t stored;
        std::int32_t read;
    };
    // -1 comes back as 11 and not as 0, so negative numbers are treated like ones that are too
    // large.
    for (Case const c :
         {Case{0, 0}, Case{7, 7}, Case{11, 11}, Case{12, 11}, Case{-1, 11}, Case{1 << 30, 11}}) {
        auto const decoded = decode(encode(named("P", ""), c.stored));
        ASSERT_TRUE(decoded->valid);
        EXPECT_EQ(decoded->program, c.read) << c.stored;
    }
}

// The program name field holds at most 27 bytes, never splitting a UTF-8 sequence.
TEST(FxpName, CutToTwentySevenBytesOnACharacterBoundary) {
    struct Case {
        char const* name;
        std::string stored;
    };
    // Has to live as long as the cases, because the table keeps only its c_str() pointer.
    std::string const thirty(30, 'x');
    std::string const twenty_six = std::string(26, 'a');
    Case const cases[] = {
        {"Short", "Short"},
        {"exactly twenty-seven bytes.", "exactly twenty-seven bytes."},
        {thirty.c_str(), std::string(27, 'x')},
        // 26 ASCII bytes, then a two-byte character whose second byte is the 28th byte
        {"aaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9z", twenty_six},
        // 25 ASCII bytes, then a three-byte character over bytes 26 to 28
        {"aaaaaaaaaaaaaaaaaaaaaaaaa\xE2\x82\xAC", std::string(25, 'a')},
        // 27 bytes ending with a complete two-byte character, then more
        {"aaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9more", std::string(25, 'a') + "\xC3\xA9"},
        // continuation bytes only (not text, but the cut must stop at 0)
        {"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"
         "\x80\x80\x80\x80\x80",
         ""},
    };
    // The 28th byte of the field stays zero. For 26 letters and C3 A9 a plain cut at 27 would keep
    // C3 alone, so the cut moves back to 26; 25 letters and C3 A9 end exactly at 27 and stay
    // whole.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> const file = encode(named(c.name, ""), 0);
        std::string field(file.begin() + 28, file.begin() + 56);
        EXPECT_EQ(field, c.stored + std::string(28 - c.stored.size(), '\0'));
        auto const decoded = decode(file);
        ASSERT_TRUE(decoded->valid);
        EXPECT_EQ(std::string(decoded->patch.name), c.stored);
    }
}

TEST(FxpName, FullFieldWithoutZeroByteReadsWhole) {
    FileFields fields;
    // The encoder writes at most 27 bytes, but a file may fill the whole field. The reader has to
    // stop after byte 28 and not run on into the chunk size.
    fields.name_field = std::string(28, 'N');
    auto const decoded = decode(file_of(fields).data);
    ASSERT_TRUE(decoded->valid);
    EXPECT_EQ(std::string(decoded->patch.name), std::string(28, 'N'));
}

TEST(FxpName, EmptyFieldGivesAnEmptyName) {
    FileFields fields;
    fields.name_field = "";
    auto const decoded = decode(file_of(fields).data);
    ASSERT_TRUE(decoded->valid);
    EXPECT_STREQ(decoded->patch.name, "");
}

TEST(FxpAuthor, LongAuthorIsCutAt128Bytes) {
    std::string const author(200, 'w');
    std::vector<std::uint8_t> const file = encode(named("A", author.c_str()), 0);
    Bytes length;
    length.i32(128);
    // The author length stands at 68, after the header of 60 bytes, the tag and the program.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 68, file.begin() + 72), length.data);
    auto const decoded = decode(file);
    ASSERT_TRUE(decoded->valid);
    EXPECT_EQ(std::string(decoded->patch.author), author.substr(0, 128));
}

TEST(FxpAuthor, LengthLimits) {
    struct Case {
        std::size_t length;
        bool accepted;
    };
    for (Case const c : {Case{0, true}, Case{1, true}, Case{128, true}, Case{129, false}}) {
        SCOPED_TRACE(c.length);
        FileFields fields;
        fields.tag = "VLF9";
        // For length 0 this is an empty string and not an absent author, so a length field of 0 is
        // written and must be accepted.
        fields.author = std::string(c.length, 'q');
        std::string error;
        auto const decoded = decode(file_of(fields).data, &error);
        EXPECT_EQ(decoded->valid, c.accepted);
        if (c.accepted)
            EXPECT_EQ(std::string(decoded->patch.author), *fields.author);
        else
            EXPECT_EQ(error, "Its author metadata is damaged.");
    }
}

// The tag names the blob's version and whether author metadata precedes it.
TEST(FxpTags, OlderTagsReadTheirBlobVersion) {
    ui::Patch source = test::rich_patch();
    // Without a list the encoder writes no MOD1, and the routes have to fit into the 35 heads of
    // the body. The rich patch has 40, which version 7 could not hold, hence the cut to 20.
    source.mod_order.count = -1;
    source.routes.count = 20;
    struct Case {
        char const* tag;
        int version;
        bool author;
    };
    for (Case const c :
         {Case{"VLF3", 7, false}, Case{"VLF4", 8, false}, Case{"VLF5", 9, false}, Case{"VLF6", 10, false},
          Case{"VLF7", 10, true}, Case{"VLF8", 11, false}, Case{"VLF9", 11, true}}) {
        SCOPED_TRACE(c.tag);
        FileFields fields;
        fields.tag = c.tag;
        if (c.author) fields.author = "Older Author";
        fields.blob = test::encode_blob(source, c.version);
        fields.program = 4;
        std::string error;
        auto const decoded = decode(file_of(fields).data, &error);
        ASSERT_TRUE(decoded->valid) << error;
        EXPECT_EQ(decoded->program, 4);
        EXPECT_STREQ(decoded->patch.author, c.author ? "Older Author" : "");
        EXPECT_EQ(decoded->patch.ideal_note, c.version >= 9 ? 40 : -1);
        EXPECT_EQ(decoded->patch.bpm, 128);

        // A version 10 blob under a version 11 tag lacks OSC1, and a version 11 blob does not fit
        // the layout of an older tag.
        fields.blob = test::encode_blob(source, c.version == 11 ? 10 : 11);
        EXPECT_FALSE(decode(file_of(fields).data)->valid) << "a blob of another version is refused";
    }
}

TEST(FxpTags, AuthorOutsideAuthorTagsIsPartOfTheBlob) {
    FileFields fields;
    fields.tag = "VLF8";
    // VLF8 has no author, so the four length bytes and the x are read as the start of the blob and
    // shift everything after them by five.
    fields.author = "x";
    EXPECT_EQ(decode_error(file_of(fields).data), "Its settings are damaged.");
}

TEST(FxpDecode, DecodedPatchStartsFromTheDefaultPatch) {
    FileFields fields;
    fields.tag = "VLF3";
    // Version 7 stores no pitch block, so the pitch compared below can only come from the default
    // patch the decoder starts with.
    fields.blob = test::encode_blob(legacy::effects_init_patch(), 7);
    auto const decoded = decode(file_of(fields).data);
    ASSERT_TRUE(decoded->valid);
    ui::Patch const init = legacy::effects_init_patch();
    EXPECT_TRUE(decoded->patch.pitch == init.pitch);
    EXPECT_TRUE(decoded->patch.rack == init.rack);
    EXPECT_EQ(decoded->patch.osc_order.count, 3);
}

TEST(FxpDecode, UncheckedFieldsAndTrailingBytesAreIgnored) {
    FileFields fields;
    // The values changed are the file size and the numbers at 12, 20 and 24. The text at the end
    // lies behind the chunk, whose size field still has the right value.
    fields.byte_size = 0xDEADBEEF;
    Bytes file = file_of(fields);
    Bytes version;
    version.be32(77);
    std::copy(version.data.begin(), version.data.end(), file.data.begin() + 12);
    std::copy(version.data.begin(), version.data.end(), file.data.begin() + 20);
    std::copy(version.data.begin(), version.data.end(), file.data.begin() + 24);
    file.chars("trailing bytes");
    EXPECT_TRUE(decode(file.data)->valid);
}

TEST(FxpDecode, WorksWithoutAnErrorText) {
    std::vector<std::uint8_t> const bytes(10, 0);
    EXPECT_FALSE(decode_preset_file(bytes.data(), bytes.data() + bytes.size(), nullptr).valid);
    EXPECT_FALSE(decode_preset_file(nullptr, nullptr, nullptr).valid);
}

// One damaged file per message, and files with two faults that show the order of the checks.
struct DamageCase {
    std::string name;
    std::function<std::vector<std::uint8_t>()> file;
    std::string message;
};

// GoogleTest calls this to show a parameter; without it the raw bytes of the object would be
// printed.
void PrintTo(DamageCase const& c, std::ostream* os) {
    *os << c.name;
}

class FxpDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(FxpDamage, IsRefusedWithItsMessage) {
    EXPECT_EQ(decode_error(GetParam().file()), GetParam().message);
}

std::vector<std::uint8_t> good_file() {
    return file_of(FileFields{}).data;
}

// Overwrites in place and never changes the size. The bytes must fit into the file from position
// at onwards.
std::vector<std::uint8_t> with_bytes(std::vector<std::uint8_t> file, std::size_t at, Bytes const& bytes) {
    std::copy(bytes.data.begin(), bytes.data.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

std::vector<std::uint8_t> with_chunk_size(std::vector<std::uint8_t> file, std::uint32_t size) {
    return with_bytes(std::move(file), 56, Bytes().be32(size));
}

// length_field is independent of the real size of author, so the two can disagree. For
// AuthorLengthNegative it is -1 with three characters behind it.
std::vector<std::uint8_t> author_file(std::string const& author, std::int32_t length_field) {
    FileFields fields;
    fields.tag = "VLF9";
    Bytes chunk;
    chunk.chars("VLF9").i32(0).i32(length_field).chars(author).append(fields.blob);
    return file_of(fields, chunk).data;
}

std::string const kIncomplete = "The file is incomplete.";
std::string const kForeign = "It is not a preset of this plugin.";
std::string const kOlder = "This preset requires an unavailable older preset bank.";
std::string const kUnknown = "This version of the plugin cannot read its format.";
std::string const kAuthor = "Its author metadata is damaged.";
std::string const kSettings = "Its settings are damaged.";

// The files with two faults fix the order of the checks: minimum size, magic values, chunk size,
// tag, author, blob. Sixty-seven x characters are incomplete and not foreign, a wrong plugin id
// with chunk size 3 is foreign, and VLF1 with chunk size 7 is incomplete and not an old format.
// Changing the order in the decoder changes these messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, FxpDamage,
    testing::Values(
        DamageCase{"Empty", [] { return std::vector<std::uint8_t>{}; }, kIncomplete},
        DamageCase{"SixtySevenBytes",
                   [] {
                       std::vector<std::uint8_t> file = good_file();
                       // One byte less than the smallest file that gets past the size check:
                       // header 60, tag 4, program 4.
                       file.resize(67);
                       return file;
                   },
                   kIncomplete},
        DamageCase{"ShortFileWithWrongMagic", [] { return std::vector<std::uint8_t>(67, 'x'); }, kIncomplete},
        DamageCase{"WrongFileMagic", [] { return with_bytes(good_file(), 0, Bytes().chars("CcnX")); },
                   kForeign},
        DamageCase{"WrongKind", [] { return with_bytes(good_file(), 8, Bytes().chars("FxCk")); }, kForeign},
        DamageCase{"WrongPluginId", [] { return with_bytes(good_file(), 16, Bytes().chars("VLMX")); },
                   kForeign},
        DamageCase{"WrongMagicBeforeChunkSize",
                   [] { return with_chunk_size(with_bytes(good_file(), 16, Bytes().chars("ABCD")), 3); },
                   kForeign},
        DamageCase{"ChunkSize7", [] { return with_chunk_size(good_file(), 7); }, kIncomplete},
        DamageCase{"ChunkPastTheEnd",
                   [] {
                       std::vector<std::uint8_t> file = good_file();
                       return with_chunk_size(file, static_cast<std::uint32_t>(file.size() - 60 + 1));
                   },
                   kIncomplete},
        DamageCase{"HugeChunkSize", [] { return with_chunk_size(good_file(), 0xFFFFFFFF); }, kIncomplete},
        DamageCase{"ChunkSizeBeforeTag",
                   [] { return with_chunk_size(with_bytes(good_file(), 60, Bytes().chars("VLF1")), 7); },
                   kIncomplete},
        DamageCase{"Vlf1", [] { return with_bytes(good_file(), 60, Bytes().chars("VLF1")); }, kOlder},
        DamageCase{"Vlf2", [] { return with_bytes(good_file(), 60, Bytes().chars("VLF2")); }, kOlder},
        DamageCase{"Vlf0", [] { return with_bytes(good_file(), 60, Bytes().chars("VLF0")); }, kUnknown},
        DamageCase{"VlfA", [] { return with_bytes(good_file(), 60, Bytes().chars("VLFA")); }, kUnknown},
        DamageCase{"LowerCaseTag", [] { return with_bytes(good_file(), 60, Bytes().chars("vlf8")); },
                   kUnknown},
        DamageCase{"AuthorChunkShorterThan12",
                   [] {
                       std::vector<std::uint8_t> file = with_bytes(good_file(), 60, Bytes().chars("VLF9"));
                       // A chunk with an author needs 12 bytes for tag, program and author length,
                       // so 11 is one too few.
                       return with_chunk_size(file, 11);
                   },
                   kIncomplete},
        DamageCase{"AuthorLength129", [] { return author_file(std::string(129, 'a'), 129); }, kAuthor},
        DamageCase{"AuthorLengthNegative", [] { return author_file("abc", -1); }, kAuthor},
        DamageCase{"AuthorPastTheChunk",
                   [] {
                       std::vector<std::uint8_t> file = author_file(std::string(20, 'a'), 20);
                       // The file still holds all 20 characters, but the chunk now ends after 19.
                       // The limit for the author is the chunk, not the file.
                       return with_chunk_size(file, 12 + 19);
                   },
                   kAuthor},
        DamageCase{"AuthorWithZeroByte", [] { return author_file(std::string("ab\0cd", 5), 5); }, kAuthor},
        DamageCase{"EmptyBlob",
                   [] {
                       FileFields fields;
                       // Leaves a chunk of exactly 8 bytes, which passes the size check; the
                       // refusal comes from the blob.
                       fields.blob.clear();
                       return file_of(fields).data;
                   },
                   kSettings},
        DamageCase{"DamagedBlob",
                   [] {
                       FileFields fields;
                       fields.blob.push_back(0);
                       return file_of(fields).data;
                   },
                   kSettings},
        DamageCase{"BlobCutByChunkSize",
                   [] {
                       std::vector<std::uint8_t> file = good_file();
                       // The size fits the file, so this passes the chunk check and the blob comes
                       // up one byte short.
                       return with_chunk_size(file, static_cast<std::uint32_t>(file.size() - 60 - 1));
                   },
                   kSettings}),
    [](testing::TestParamInfo<DamageCase> const& param_info) { return param_info.param.name; });

TEST(FxpDecode, SixtyEightByteFileReachesTheBlobReader) {
    std::vector<std::uint8_t> file = good_file();
    file.resize(68);
    // The counterpart to SixtySevenBytes: with 68 bytes and a chunk of 8, the header and tag
    // checks pass and an empty blob is what fails.
    file = with_chunk_size(file, 8);
    EXPECT_EQ(decode_error(file), kSettings);
}

} // namespace
} // namespace velmorant::fxp
