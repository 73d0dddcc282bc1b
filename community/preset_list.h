// What the community client shows: the query, and the open page list of shared presets with the
// user's quota and library folders. Plain values; the browser reads them and keeps copies of cards.
// parse_list reads one answer of the service into them, bounding every member as it enters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmorant::community {

// Shown as "TRENDING", "NEW", "TOP", "FAVORITES", "MY PRESETS" and "MY LIBRARY".
enum class Feed : std::uint8_t {
    trending = 0,
    newest = 1,
    top = 2,
    favorites = 3,
    my_presets = 4,
    my_library = 5
};

struct Query {
    Feed feed = Feed::trending;
    std::string search;
    std::string tag;
    std::string creator;
    std::string folder;

    bool operator==(const Query&) const = default;
};

struct Folder {
    std::string name; // at most 160 bytes
    int count = 0;    // 0 to 1,000,000
};

struct Card {
    std::int64_t id = 0;
    std::string title;
    std::string creator;
    std::string description;
    std::vector<std::string> tags;
    int ideal_note = -1;
    int bpm = 0;
    int likes = 0;
    int downloads = 0;
    int preview_ms = 0;
    bool liked = false;
    bool favorited = false;
    bool mine = false;
    std::string state; // "processing" while the service still prepares the preset
    std::string published;
    std::string failure;
    std::string url;
    std::string folder;
    std::vector<std::uint8_t> peaks;
};

// A default List is the empty list every reset goes back to: quota unknown (-1 used, 0 allowed).
struct List {
    int private_used = -1;
    int private_max = 0;
    int public_used = -1;
    int public_max = 0;
    std::vector<Folder> folders;
    std::vector<Card> cards;
    bool loading = false;
    bool loaded = false;
    bool more = false;
    std::string message;
    int page = 0;
};

// Limits of what a presets answer may hand over.
inline constexpr int kPageCardsMax = 100; // items read from one answer, dropped ones included
inline constexpr int kCountMax = 1000000000;
inline constexpr int kQuotaMax = 1000000;
// The longest tag taken from an answer, on a card and in the tag list alike; a longer one is dropped.
inline constexpr std::size_t kTagMax = 32;

// Reads a presets answer into `out` (a fresh List): at most 100 cards, each bounded by its rules, with
// "more", the quota and the library folders. False when the text is refused or has no "items".
bool parse_list(const std::string& text, List* out);

// The waveform overview of a card: base64 characters read until the first one outside the
// alphabet ("=" included), 8-bit bytes out, leftover bits dropped.
std::vector<std::uint8_t> decode_peaks(const std::string& text);

} // namespace velmorant::community
