// The sample picker as the oscillator panel opens it: over a SAMPLER slot only, at the top of a
// freshly scanned sample folder. Editor thread.
#include <filesystem>
#include <system_error>

#include "editor/editor.h"
#include "samples/sample_dialog.h"
#include "samples/sample_folder.h"
#include "widgets/popup_menu.h"

namespace velmorant::ui {

void Editor::open_sample_picker(int oscillator) {
    if (oscillator < 0 || oscillator >= kOscillatorSlots) return;
    if (patch_.oscillators[static_cast<std::size_t>(oscillator)].kind != OscKind::Sampler) return;
    if (popup_) popup_->closing = true;
    close_popover();
    stop_linking();
    if (std::filesystem::path const folder = samples_dir(); !folder.empty()) {
        std::error_code ignored; // the picker says so when the folder is still missing
        std::filesystem::create_directories(folder, ignored);
    }
    refresh_samples();
    choices_.erase("scroll.samples"); // the picker opens at the top
    show_dialog(std::make_unique<SampleDialog>(*this, oscillator, window_, std::string()));
    popup_opened_ = false;
}

} // namespace velmorant::ui
