// Presets and samples as the editor handles them for widgets and the browser: stepping, the
// preset menus, loading and saving, the tempo, the sample picker and the sample previews. Until
// preset handling is built, loads and saves are refused and the menus do not open.
#include "editor/editor.h"

#include "samples/sample_bank.h"
#include "user/user_paths.h"

namespace velmorant::ui {

void Editor::step_preset(int delta) {
    // Offscreen editors have no transport; the browser model is made on first use.
    if (!browser_model_) {
        browser_model_ = std::make_unique<BrowserModel>(*this, nullptr, context_.community_url, config_dir());
        browser_model_->open();
    }
    browser_model_->step_preset(delta);
}

void Editor::open_preset_menu(Rect) {}

void Editor::open_preset_actions(Rect) {}

void Editor::browser_load_file(std::filesystem::path const&) {}

void Editor::browser_load_patch(Patch const&, int) {}

bool Editor::browser_save(bool) {
    return false;
}

void Editor::browser_set_bpm(int bpm) {
    Edit edit;
    edit.kind = kind_of(EditKind::Bpm);
    edit.value = static_cast<float>(bpm);
    send(edit);
}

void Editor::open_sample_picker(int) {}

void Editor::refresh_samples() {
    sample_previews_.clear();
    load_samples();
}

SamplePreview const& Editor::sample_preview(std::string const& reference) {
    auto found = sample_previews_.find(reference);
    if (found != sample_previews_.end()) return found->second;
    SamplePreview preview;
    dsp::SampleWav wav;
    preview.status = reference.empty() ? kSampleNone : load_sample(reference, &wav);
    return sample_previews_.emplace(reference, preview).first->second;
}

} // namespace velmorant::ui
