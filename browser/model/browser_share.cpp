// What the share form does with the editor's patch besides sending it: a tempo taken from the
// host when the patch has none, the tempo stepper, the check that nothing on this computer's disk
// is needed to play it, and the sound preview.
#include <algorithm>
#include <cmath>

#include "browser/model/browser_model.h"

namespace velmorant::ui {
namespace {

constexpr int kDefaultShareBpm = 150; // what a patch without a tempo is shown and played at
constexpr int kDefaultSharePitch = 53;

int share_bpm(Patch const& patch) {
    return patch.bpm < 1 ? kDefaultShareBpm : std::clamp(patch.bpm, kMinRecommendedBpm, kMaxRecommendedBpm);
}

} // namespace

void BrowserModel::share() {
    if (need_account([this] { share(); })) return;
    if (host.browser_patch().bpm == 0) {
        double const bpm = std::round(static_cast<double>(host.browser_host_bpm()));
        // Compared before converting: a host may hand over NaN or an absurd tempo.
        if (bpm >= kMinRecommendedBpm && bpm <= kMaxRecommendedBpm)
            host.browser_set_bpm(static_cast<int>(bpm));
    }
    open_form(Form::share, 0);
}

std::string BrowserModel::share_problem() const {
    Patch const& patch = host.browser_patch();
    int const count = std::clamp(patch.osc_order.count, 0, static_cast<int>(patch.osc_order.items.size()));
    for (int i = 0; i < count; ++i) {
        int const slot = patch.osc_order.items[static_cast<std::size_t>(i)];
        if (slot < 0 || slot >= static_cast<int>(patch.oscillators.size())) continue;
        Oscillator const& osc = patch.oscillators[static_cast<std::size_t>(slot)];
        if (osc.kind == OscKind::Sampler && osc.on != 0 && osc.sample[0] != '\0')
            return "Presets that play sample files can't be shared yet. Switch the sampler off to share it.";
    }
    return {};
}

void BrowserModel::step_bpm(int delta) {
    Patch const& patch = host.browser_patch();
    long long const from = patch.bpm < 1 ? kDefaultShareBpm : patch.bpm;
    host.browser_set_bpm(
        static_cast<int>(std::clamp<long long>(from + delta, kMinRecommendedBpm, kMaxRecommendedBpm)));
}

void BrowserModel::play_share_preview() {
    Patch const& patch = host.browser_patch();
    int const note = patch.ideal_note >= 0 && patch.ideal_note <= 127 ? patch.ideal_note : kDefaultSharePitch;
    host.browser_sound_preview(note, share_bpm(patch));
}

} // namespace velmorant::ui
