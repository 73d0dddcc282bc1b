// Community preset files: downloaded once per card and kept, decoded for this computer (no sample
// paths of another one) under the card's title and creator, loaded into the editor or saved into
// the library's "Community" folder.
#include <cstring>
#include <utility>
#include <vector>

#include "browser/model/browser_model.h"
#include "browser/preset_files.h"
#include "browser/preset_names.h"
#include "io/stable_name.h"
#include "user/files.h"

namespace velmorant::ui {
namespace {

constexpr const char* kCommunityFolderName = "Community";
constexpr int kSaveAttempts = 16;

} // namespace

void BrowserModel::with_file(long long id,
                             std::function<void(community::Card const&, std::string const&)> use) {
    community::Card const* const card = community.find(id);
    if (card == nullptr) return;
    auto const held = downloads.find(id);
    if (held != downloads.end()) {
        use(*card, held->second);
        return;
    }
    community.download(
        id, [this, id, copy = *card, use = std::move(use)](std::string bytes, std::string const& error) {
            if (!error.empty()) {
                toast(error);
                return;
            }
            // A card already held is replaced in place; only a new one can push out the lowest id.
            if (downloads.count(id) == 0 && downloads.size() >= kMaxDownloads)
                downloads.erase(downloads.begin());
            std::string& file = downloads[id];
            file = std::move(bytes);
            use(copy, file);
        });
}

void BrowserModel::load(long long id) {
    loading_card = id;
    with_file(id, [this, id](community::Card const& card, std::string const& file) {
        load_downloaded(id, card, file);
    });
}

void BrowserModel::load_downloaded(long long id, community::Card const& card, std::string const& file) {
    if (loading_card != id) return; // a later load or a view change won
    loading_card = 0;
    fxp::DecodedPreset decoded = decode_community_preset(file, card);
    if (!decoded.valid) {
        toast(kUnreadablePresetMessage);
        return;
    }
    host.browser_load_patch(decoded.patch, decoded.program);
    loaded_card = id;
    loaded_patch = std::make_unique<Patch>(decoded.patch);
    loaded_pitch_class = decoded.program;
    toast("Loaded " + card.title + ". Save it locally to keep it.");
}

void BrowserModel::save_locally(long long id) {
    with_file(id,
              [this](community::Card const& card, std::string const& file) { save_downloaded(card, file); });
}

void BrowserModel::save_downloaded(community::Card const& card, std::string const& file) {
    fxp::DecodedPreset const decoded = decode_community_preset(file, card);
    if (!decoded.valid) return toast(kUnreadablePresetMessage);
    // Without a library root "Community" would name a folder below the host's working folder.
    std::filesystem::path const root = presets_dir();
    if (root.empty()) return toast(kNotSavedMessage);
    std::filesystem::path const dir = root / kCommunityFolderName;
    // The file name is cut to fit beside its temporary; the preset inside keeps the whole title.
    std::string const stem = cut_preset_stem(preset_file_stem(card.title.c_str()), kMaxFreeStemBytes);

    // Written again from the decoded patch, so it carries the card's title and creator.
    std::vector<std::uint8_t> const bytes = fxp::encode(decoded.patch, decoded.program);
    std::vector<std::uint8_t> held;
    if (read_file(dir / (stem + kPresetExtension), &held, fxp::kMaxPresetFileBytes) && held == bytes)
        return toast("Already saved in Installed > Community.");

    // Created exclusively: another instance may take the free name between the look and the write,
    // and its file must not be replaced; the next free name is taken instead.
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        std::filesystem::path const target = unused_preset_file(dir, stem);
        if (save_new_preset(target, decoded.patch, decoded.program)) {
            rescan();
            return toast("Saved to Installed > Community as " + path_to_utf8(target.stem()) + ".");
        }
        std::error_code ec;
        if (!std::filesystem::exists(target, ec)) break; // failed for another reason than a taken name
    }
    toast(kNotSavedMessage);
}

fxp::DecodedPreset BrowserModel::decode_community_preset(std::string const& file,
                                                         community::Card const& card) {
    auto const* const first = reinterpret_cast<std::uint8_t const*>(file.data());
    fxp::DecodedPreset decoded = fxp::decode_preset_file(first, first + file.size());
    if (!decoded.valid) return decoded;
    // A downloaded preset never names a sample file of this computer.
    for (Oscillator& osc : decoded.patch.oscillators)
        if (osc.kind == OscKind::Sampler) std::memset(osc.sample, 0, sizeof osc.sample);
    decoded.patch.name = fxp::detail::stable_name(card.title);
    decoded.patch.author = fxp::detail::stable_name(card.creator);
    return decoded;
}

} // namespace velmorant::ui
