/*
 * Turns the text of a presets answer into a List through the JsonValue tree that parse_guard
 * builds. parse_list walks that tree and hands array elements to read_card and quota parts to
 * read_quota, which pull members out through the null-tolerant json_ readers. Numbers pass through
 * clamped and strings through a byte limit, so a bad member falls back to a default instead of
 * failing the answer. The tree lives only during the call.
 */
#include "community/preset_list.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>

#include "community/json_read.h"

namespace velmorant::community {
namespace {

constexpr std::size_t kTitleMax = 256;
constexpr std::size_t kCreatorMax = 64;
constexpr std::size_t kDescriptionMax = 4096;
constexpr std::size_t kCardTagSlots = 8; // elements of "tags" looked at, unusable ones included
constexpr std::size_t kStateMax = 32;
constexpr std::size_t kFailureMax = 400;
constexpr std::size_t kUrlMax = 512;
constexpr std::size_t kFolderMax = 160;
constexpr std::size_t kPeaksMax = 1024;
constexpr std::size_t kFoldersMax = 100;
constexpr int kNoteMax = 127;
constexpr int kBpmMax = 400;
constexpr int kPreviewMsMax = 60000;
constexpr int kFolderCountMax = 1000000;

// The member as an int within [low, high]; `fallback` when absent or not a usable number.
int clamped(const JsonValue* node, const char* name, int fallback, int low, int high) {
    // The clamp runs in 64 bits before the cast, so a large value lands on a bound instead of
    // wrapping: a bpm of 5000000000 gives 400. Text over 18 characters yields the fallback
    // instead, which is clamped too and so must lie within the range.
    const std::int64_t value = json_integer(node, name, fallback);
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

Card read_card(const JsonValue* item) {
    Card card;
    card.id = json_integer(item, "id", 0);
    card.title = json_text(item, "title", kTitleMax);
    card.creator = json_text(item, "creator", kCreatorMax);
    card.description = json_text(item, "description", kDescriptionMax);
    if (const JsonValue* tags = json_member(item, "tags"); tags && tags->type == JsonValue::Type::array) {
        // Unusable elements use up slots: with ten tags of which two among the first eight are too
        // long, six are kept.
        const std::size_t looked_at = std::min(tags->items.size(), kCardTagSlots);
        for (std::size_t i = 0; i < looked_at; ++i) {
            const JsonValue& tag = tags->items[i];
            if (tag.type == JsonValue::Type::string && tag.text.size() <= kTagMax)
                card.tags.push_back(tag.text);
        }
    }
    // The lower bound is -1 so that the fallback for a missing note survives the clamp.
    card.ideal_note = clamped(item, "idealNote", -1, -1, kNoteMax);
    card.bpm = clamped(item, "bpm", 0, 0, kBpmMax);
    card.likes = clamped(item, "likes", 0, 0, kCountMax);
    card.downloads = clamped(item, "downloads", 0, 0, kCountMax);
    card.preview_ms = clamped(item, "previewMs", 0, 0, kPreviewMsMax);
    card.liked = json_true(json_member(item, "liked"));
    card.favorited = json_true(json_member(item, "favorited"));
    card.mine = json_true(json_member(item, "mine"));
    card.state = json_text(item, "state", kStateMax);
    card.published = json_text(item, "published", kStateMax);
    card.failure = json_text(item, "failure", kFailureMax);
    card.url = json_text(item, "url", kUrlMax);
    card.folder = json_text(item, "folder", kFolderMax);
    // Text over the limit comes back empty and so gives no peaks; 1024 characters give at most 768
    // bytes.
    card.peaks = decode_peaks(json_text(item, "peaks", kPeaksMax));
    return card;
}

void read_quota(const JsonValue* quota, const char* name, int* used, int* max) {
    const JsonValue* part = json_member(quota, name);
    // Leaving both targets untouched keeps the List's "unknown" values; an object that merely
    // lacks "used" sets it to 0.
    if (!part || part->type != JsonValue::Type::object) return;
    *used = clamped(part, "used", 0, 0, kQuotaMax);
    *max = clamped(part, "max", 0, 0, kQuotaMax);
}

} // namespace

// Each character adds six bits, and a byte leaves from the top once eight are held. For "TWE=", T
// (19) and W (22) make 1238; shifted right by 4 that is 77, leaving 6. E (4) then makes 388, which
// gives 97, and "=" ends the loop.
std::vector<std::uint8_t> decode_peaks(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        const int value = base64_value(c);
        if (value < 0) break;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
            // Keeps just the bits not yet output, so the accumulator never outgrows 12 bits
            // however long the text is.
            bits &= (1u << held) - 1;
        }
    }
    return bytes;
}

bool parse_list(const std::string& text, List* out) {
    if (!out) return false;
    try {
        const std::unique_ptr<JsonValue> doc = parse_guard(text.data(), text.size());
        const JsonValue* items = json_member(doc.get(), "items");
        // Also catches a refused text, since json_member returns null for a null document. An
        // "items" that is not an array still counts as an answer, with no cards.
        if (!items) return false;
        if (items->type == JsonValue::Type::array) {
            const std::size_t read = std::min(items->items.size(), static_cast<std::size_t>(kPageCardsMax));
            for (std::size_t i = 0; i < read; ++i) {
                Card card = read_card(&items->items[i]);
                // A title over its limit reads as empty, so it drops the whole card.
                if (card.id > 0 && !card.title.empty()) out->cards.push_back(std::move(card));
            }
        }
        out->more = json_true(json_member(doc.get(), "more"));
        if (const JsonValue* quota = json_member(doc.get(), "quota");
            quota && quota->type == JsonValue::Type::object) {
            read_quota(quota, "private", &out->private_used, &out->private_max);
            read_quota(quota, "public", &out->public_used, &out->public_max);
        }
        if (const JsonValue* folders = json_member(doc.get(), "folders");
            folders && folders->type == JsonValue::Type::array) {
            const std::size_t read = std::min(folders->items.size(), kFoldersMax);
            for (std::size_t i = 0; i < read; ++i) {
                const JsonValue* folder = &folders->items[i];
                out->folders.push_back(Folder{json_text(folder, "name", kFolderMax),
                                              clamped(folder, "count", 0, 0, kFolderCountMax)});
            }
        }
        return true;
    } catch (const std::exception&) {
        // `out` may already hold some cards by then.
        return false; // out of memory: the answer counts as unreadable
    }
}

} // namespace velmorant::community
