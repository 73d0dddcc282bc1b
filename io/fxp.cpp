/*
 * Turns a patch into the bytes of an FXP preset file and back. Encoding builds the chunk first
 * (tag, program index, optional author, patch blob), because the header in front of it stores its
 * size. Decoding checks the header and sizes, then looks the tag up in a table that settles the
 * blob version and whether an author comes before the blob. A refused file yields an empty preset
 * and a message.
 */
#include "io/fxp.h"

#include "io/byte_order.h"
#include "io/patch_blob.h"
#include "io/stable_name.h"
#include "model/default_patch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace velmorant::fxp {
namespace {

using ui::io::append_be32;
using ui::io::append_le32;
using ui::io::load_be32;
using ui::io::load_le32;

// File offsets of the FXP header; the chunk follows the header.
constexpr std::size_t kKindOffset = 8;
constexpr std::size_t kIdOffset = 16;
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kChunkSizeOffset = 56;
constexpr std::size_t kChunkOffset = 60;
// The header's bytes from the kind magic up to the chunk size field, which the byte size counts.
constexpr std::uint32_t kCountedHeaderBytes = 52;
// Tag and program index; the author length follows under the author-bearing tags.
constexpr std::uint32_t kChunkHeadBytes = 8;
constexpr std::uint32_t kAuthorChunkHeadBytes = 12;
// The header and the chunk's tag and program index: the least a file can hold.
constexpr std::size_t kMinFileBytes = kChunkOffset + kChunkHeadBytes;
constexpr std::size_t kNameBytesWritten = kNameFieldBytes - 1;

// What a chunk tag implies for the reader. A non-null refusal is reported before anything else of
// the entry is used.
struct ChunkFormat {
    std::string_view tag;
    int blob_version; // 0: refused
    bool author;
    char const* refusal;
};

// Tags that share a blob version differ only in whether an author precedes the blob. The encoder
// writes just the last two; the others are here for reading.
constexpr std::array<ChunkFormat, 9> kChunkFormats = {{
    {"VLF1", 0, false, kOlderBankMessage},
    {"VLF2", 0, false, kOlderBankMessage},
    {"VLF3", 7, false, nullptr},
    {"VLF4", 8, false, nullptr},
    {"VLF5", 9, false, nullptr},
    {"VLF6", 10, false, nullptr},
    {"VLF7", 10, true, nullptr},
    {"VLF8", 11, false, nullptr},
    {"VLF9", 11, true, nullptr},
}};

void put_chars(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Does no length check: the caller makes sure that text.size() bytes can be read at p.
bool has_chars(std::uint8_t const* p, std::string_view text) {
    return std::memcmp(p, text.data(), text.size()) == 0;
}

// A null pointer counts as empty text, because building a string_view from null is undefined.
std::string_view text_of(char const* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// At most 27 bytes, never splitting a UTF-8 sequence, so at least one zero byte ends the field.
std::size_t name_bytes(std::string_view name) {
    if (name.size() <= kNameBytesWritten) return name.size();
    // name[n] is the first byte cut off. If it is a continuation byte, the cut moves back to the
    // start of that character: with a two-byte character at bytes 26 and 27, n goes from 27 to 26
    // and the whole character is dropped.
    std::size_t n = kNameBytesWritten;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return n;
}

std::optional<ChunkFormat> chunk_format(std::uint8_t const* tag) {
    for (ChunkFormat const& format : kChunkFormats) {
        if (has_chars(tag, format.tag)) return format;
    }
    return std::nullopt;
}

// Returns a fresh preset, so nothing decoded before the failure reaches the caller. If there is no
// memory for the message, the error text ends up empty.
DecodedPreset refused(std::string* error, char const* message) {
    if (error != nullptr) {
        try {
            *error = message;
        } catch (std::bad_alloc const&) {
            error->clear();
        }
    }
    return {};
}

} // namespace

// Returns an empty vector when memory runs out.
std::vector<std::uint8_t> encode(ui::Patch const& patch, std::int32_t program) {
    try {
        std::string_view const author = text_of(patch.author);
        std::string_view const name = text_of(patch.name);
        bool const with_author = !author.empty();

        std::vector<std::uint8_t> chunk;
        put_chars(chunk, with_author ? "VLF9" : "VLF8");
        append_le32(chunk, static_cast<std::uint32_t>(program));
        if (with_author) {
            // Cut by bytes, like the reader's limit; an author is not shown truncated anywhere.
            std::size_t const length = std::min(author.size(), kMaxAuthorBytes);
            append_le32(chunk, static_cast<std::uint32_t>(length));
            put_chars(chunk, author.substr(0, length));
        }
        // The blob goes last and has no length field of its own; the reader takes whatever remains
        // of the chunk as its size.
        std::vector<std::uint8_t> const blob = ui::write_patch(patch);
        chunk.insert(chunk.end(), blob.begin(), blob.end());

        // Starts zeroed, so the bytes after a short name are padding the reader stops at.
        std::array<std::uint8_t, kNameFieldBytes> field{};
        std::size_t const length = name_bytes(name);
        std::copy_n(name.begin(), length, field.begin());

        auto const chunk_size = static_cast<std::uint32_t>(chunk.size());
        std::vector<std::uint8_t> file;
        file.reserve(kChunkOffset + chunk.size());
        put_chars(file, "CcnK");
        // Leaves out the first 8 bytes, the magic and this size itself: a 1000-byte chunk gives
        // 1052 here and a file of 1060 bytes.
        append_be32(file, kCountedHeaderBytes + chunk_size);
        put_chars(file, "FPCh");
        append_be32(file, 1);
        put_chars(file, "VLMR");
        append_be32(file, 1);
        append_be32(file, 1);
        file.insert(file.end(), field.begin(), field.end());
        append_be32(file, chunk_size);
        file.insert(file.end(), chunk.begin(), chunk.end());
        return file;
    } catch (std::bad_alloc const&) {
        return {};
    }
}

DecodedPreset decode_preset_file(std::uint8_t const* first, std::uint8_t const* last, std::string* error) {
    DecodedPreset result;
    // Null or reversed pointers count as an empty file and fail the size check below.
    std::size_t const size = first != nullptr && last > first ? static_cast<std::size_t>(last - first) : 0;
    if (size < kMinFileBytes) return refused(error, kIncompleteMessage);
    if (!has_chars(first, "CcnK") || !has_chars(first + kKindOffset, "FPCh") ||
        !has_chars(first + kIdOffset, "VLMR"))
        return refused(error, kForeignMessage);
    std::uint32_t const chunk_size = load_be32(first + kChunkSizeOffset);
    // The subtraction can't wrap, since the file holds at least kMinFileBytes. Bytes after the
    // chunk are tolerated.
    if (chunk_size < kChunkHeadBytes || chunk_size > size - kChunkOffset)
        return refused(error, kIncompleteMessage);

    std::uint8_t const* const chunk = first + kChunkOffset;
    std::optional<ChunkFormat> const format = chunk_format(chunk);
    if (!format) return refused(error, kUnknownFormatMessage);
    if (format->refusal != nullptr) return refused(error, format->refusal);

    // A negative index from a careless writer reads as the last program, like any other too large one.
    result.program = static_cast<std::int32_t>(std::min<std::uint32_t>(load_le32(chunk + 4), kMaxProgram));
    // The blob is read over this starting patch, so it has to be in place before read_patch runs.
    result.patch = legacy::effects_init_patch();

    std::uint32_t blob_offset = kChunkHeadBytes;
    if (format->author) {
        if (chunk_size < kAuthorChunkHeadBytes) return refused(error, kIncompleteMessage);
        std::uint32_t const length = load_le32(chunk + kChunkHeadBytes);
        // The length is compared with what is left of the chunk, not added to an offset, so a huge
        // value can't overflow: a 40-byte chunk leaves at most 28 bytes for the author.
        if (length > kMaxAuthorBytes || length > chunk_size - kAuthorChunkHeadBytes)
            return refused(error, kAuthorDamagedMessage);
        std::uint8_t const* const author = chunk + kAuthorChunkHeadBytes;
        // The encoder takes the author only up to its first zero byte, so a zero inside the stored
        // text marks damage.
        if (std::find(author, author + length, 0) != author + length)
            return refused(error, kAuthorDamagedMessage);
        result.patch.author = detail::stable_name({reinterpret_cast<char const*>(author), length});
        blob_offset = kAuthorChunkHeadBytes + length;
    }

    if (!ui::read_patch(result.patch, chunk + blob_offset, chunk_size - blob_offset, format->blob_version))
        return refused(error, kSettingsDamagedMessage);

    // The search stops at the end of the field, so a name that fills it without a zero byte is
    // still read within bounds.
    auto const* const name = reinterpret_cast<char const*>(first + kNameOffset);
    result.patch.name = detail::stable_name(
        {name, static_cast<std::size_t>(std::find(name, name + kNameFieldBytes, '\0') - name)});
    // Set only once every check has passed.
    result.valid = true;
    return result;
}

} // namespace velmorant::fxp
