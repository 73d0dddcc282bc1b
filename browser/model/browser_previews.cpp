// Previews: community clips come from memory, the disk cache or the service, local ones from the
// audio file beside the preset; both reach the audio thread only through the player's publish.
// Ending a preview silences what plays and abandons a pending download (its answer still fills the
// disk cache, but nothing plays).
#include <algorithm>
#include <system_error>
#include <utility>

#include "browser/model/browser_model.h"
#include "samples/preview_audio.h"
#include "samples/preview_player.h"
#include "samples/preview_shape.h"
#include "user/files.h"

namespace velmorant::ui {
namespace {

// Keeps at most kClipsKept clips: the lowest key goes first.
template <typename Map, typename Key>
void keep_clip(Map& clips, Key const& key, std::shared_ptr<const dsp::SampleWav> clip) {
    // A key already held is replaced in place and evicts nothing; only a new key meeting a full
    // map costs an entry.
    if (clips.find(key) == clips.end() && clips.size() >= kClipsKept) clips.erase(clips.begin());
    clips[key] = std::move(clip);
}

} // namespace

// Returns null when the bytes do not decode, so callers test the pointer and need no separate
// error.
std::shared_ptr<const dsp::SampleWav> BrowserModel::clip_from_bytes(std::vector<std::uint8_t> const& bytes) {
    auto clip = std::make_shared<dsp::SampleWav>();
    if (!decode_preview_clip(bytes, clip.get())) return nullptr;
    return clip;
}

// The .wav wins when both exist. The .mp3 path is returned without being checked, so a caller must
// be ready for a file that is not there. The error_code overload keeps a failing disk query from
// throwing.
std::filesystem::path BrowserModel::preview_file_of(std::filesystem::path const& preset) {
    std::filesystem::path wav = preset;
    wav.replace_extension(".wav");
    std::error_code error;
    if (std::filesystem::is_regular_file(wav, error)) return wav;
    std::filesystem::path mp3 = preset;
    mp3.replace_extension(".mp3");
    return mp3;
}

// Tries memory, then the disk cache, then the service. The old preview is stopped first, so it
// ends even when the new card turns out to have nothing to play.
void BrowserModel::hold_preview(long long id) {
    stop_preview();
    if (host.browser_preview() == nullptr) return;
    auto const kept = card_clips.find(id);
    if (kept != card_clips.end()) {
        start_clip(kept->second, id, {});
        return;
    }
    community::Card const* const card = community.find(id);
    if (card == nullptr) return;
    // Made once and carried with the request, so the answer is stored under the same key that was
    // looked up here, even if the card changes in between.
    std::string const key = PreviewCache::community_key(id, card->preview_ms);
    std::vector<std::uint8_t> bytes;
    if (previews.load_audio(key, &bytes)) {
        // A cached entry that no longer decodes falls through to the download, whose answer is
        // stored under the same key.
        if (auto clip = clip_from_bytes(bytes)) {
            // The map takes its share of the clip before the next line moves it away; in the other
            // order a null pointer would be kept.
            keep_clip(card_clips, static_cast<std::int64_t>(id), clip);
            start_clip(std::move(clip), id, {});
            return;
        }
    }
    // Set before the request goes out, so that an answer delivered during the call is still
    // recognised as wanted.
    preview_pending = id;
    ++changes;
    community.preview(id, [this, id, key](std::string answer, std::string const& error) {
        preview_answer(id, key, answer, error);
    });
}

void BrowserModel::preview_answer(long long id, std::string const& key, std::string const& answer,
                                  std::string const& error) {
    // Matched by id alone: if a card is stopped and held again before its first answer arrives,
    // that answer plays, and the later one finds preview_pending at 0 and only goes to the cache.
    bool const wanted = preview_pending == id;
    if (!error.empty()) {
        if (wanted) {
            preview_pending = 0;
            toast(error);
        }
        return;
    }
    std::vector<std::uint8_t> const bytes(answer.begin(), answer.end());
    auto clip = clip_from_bytes(bytes);
    // Bytes that do not decode leave here, before store_audio, so they never reach the disk cache.
    if (!clip) {
        if (wanted) {
            preview_pending = 0;
            toast(kPreviewUnreadableMessage);
        }
        return;
    }
    // The cache refuses audio above its own limit; such a clip is fetched again once pushed out.
    previews.store_audio(key, bytes.data(), bytes.size());
    if (!wanted) return;
    preview_pending = 0;
    keep_clip(card_clips, static_cast<std::int64_t>(id), clip);
    start_clip(std::move(clip), id, {});
}

// Works within the call, so nothing is ever pending for a local file. It plays under id 0, with
// the preset's path as its mark.
void BrowserModel::hold_preview_file(std::filesystem::path const& preset) {
    stop_preview();
    if (host.browser_preview() == nullptr) return;
    auto const kept = file_clips.find(preset);
    if (kept != file_clips.end()) {
        start_clip(kept->second, 0, preset);
        return;
    }
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<const dsp::SampleWav> clip;
    // A failed read and a failed decode both leave clip null and end in the same message.
    if (read_file(preview_file_of(preset), &bytes, kLocalPreviewMaxBytes)) clip = clip_from_bytes(bytes);
    if (!clip) {
        toast(kNoPreviewMessage);
        return;
    }
    keep_clip(file_clips, preset, clip);
    start_clip(std::move(clip), 0, preset);
}

// A card still downloading counts as on, so a second toggle abandons the download.
void BrowserModel::toggle_preview(long long id) {
    if (id == playing_card || id == preview_pending) {
        stop_preview();
    } else {
        hold_preview(id);
    }
}

void BrowserModel::stop_preview() {
    // Read before the reset below, because abandoning a download must also bump changes although
    // the player has nothing to silence.
    bool const abandoned = preview_pending != 0;
    preview_pending = 0;
    if (playing_card != 0 || !playing_file.empty()) {
        playing_card = 0;
        playing_file.clear();
        if (PreviewPlayer* const player = host.browser_preview()) player->publish(nullptr, false);
        ++changes;
    } else if (abandoned) {
        ++changes;
    }
}

// The player's flag loops a clip; a preview plays once and ends on its own (the tick's watch).
void BrowserModel::start_clip(std::shared_ptr<const dsp::SampleWav> clip, long long id,
                              std::filesystem::path const& preset) {
    // Callers pass either an id with an empty path or id 0 with a path; progress and stop_preview
    // rely on these two marks to tell that something plays. Without a player neither mark is set.
    PreviewPlayer* const player = host.browser_preview();
    if (player == nullptr) return;
    player->publish(std::move(clip), false);
    playing_card = id;
    playing_file = preset;
    ++changes;
    clip_started = now;
}

float BrowserModel::progress() const {
    if (playing_card == 0 && playing_file.empty()) return 0.0f;
    PreviewPlayer* const player = host.browser_preview();
    if (player == nullptr) return 0.0f;
    float const at = player->progress.load(std::memory_order_acquire);
    // Keeps the result within 0 to 1: 1.2 gives 1, -0.1 gives 0, and a NaN fails the comparison
    // and gives 0 too.
    return at > 0.0f ? std::min(at, 1.0f) : 0.0f;
}

std::vector<std::uint8_t> const& BrowserModel::local_shape(std::filesystem::path const& preset) {
    static std::vector<std::uint8_t> const none;
    auto const known = shapes.find(preset);
    if (known != shapes.end()) return known->second;
    std::filesystem::path const file = preview_file_of(preset);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        // A missing file is remembered as an empty shape and costs no budget, so later calls
        // answer from the map without asking the disk.
        std::vector<std::uint8_t>& empty = shapes[preset];
        empty.clear();
        return empty;
    }
    // Out of budget, nothing is stored in shapes, so a later call tries this preset again;
    // shapes_pending records that work is left.
    if (shape_budget < 1) {
        shapes_pending = true;
        return none;
    }
    --shape_budget;
    std::vector<std::uint8_t> shape;
    std::string const key = PreviewCache::file_key(file);
    // An empty key means the disk cache is skipped for both loading and storing, and the shape is
    // computed from the audio.
    if (key.empty() || !previews.load_shape(key, &shape)) {
        std::vector<std::uint8_t> bytes;
        dsp::SampleWav clip;
        if (read_file(file, &bytes, kLocalPreviewMaxBytes) && decode_preview_clip(bytes, &clip)) {
            shape = preview_shape(clip);
            if (!key.empty() && !shape.empty()) previews.store_shape(key, shape);
        }
    }
    // A file that could not be read or decoded is kept as an empty shape, so it is not decoded
    // again on each call.
    std::vector<std::uint8_t>& kept = shapes[preset];
    kept = std::move(shape);
    return kept;
}

} // namespace velmorant::ui
