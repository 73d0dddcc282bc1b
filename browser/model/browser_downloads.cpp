// Community preset files: downloaded once per card and kept, decoded for this computer (no sample
// paths of another one) under the card's title and creator, and loaded into the editor.
#include <cstring>
#include <utility>

#include "browser/model/browser_model.h"
#include "io/stable_name.h"

namespace velmorant::ui {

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
