// The editor's heartbeat: one frame's work in a fixed order, and the values it pulls from the
// engine's mirrors. Editor thread.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "editor/editor.h"
#include "editor/spectrum_analysis.h"
#include "model/host_binding.h"
#include "pages/keyboard/master_pitch_dialog.h"
#include "widgets/popup_menu.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

namespace {

constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
constexpr double kDialogFadeSeconds = 0.16;
constexpr double kNoteGuessInterval = 0.25;
constexpr int kNoCapture = -2; // the engine captures nothing

// The first module of a type in rack order, or null.
ModuleData* first_of_type(Patch& patch, ModuleType type) {
    int const count = std::clamp(patch.rack.count, 0, kRackSlots);
    for (int i = 0; i < count; ++i)
        if (patch.rack.modules[i].type == type) return &patch.rack.modules[i];
    return nullptr;
}

} // namespace

void Editor::tick(double now) {
    now_ = now;
    LiveState* const live = context_.live;
    PopupMenu* const popup = popup_.get();

    // Ideal-note capture: a dismissed notice disarms it; a captured note becomes the ideal note.
    if (capture_armed_ && live) {
        if (!popup || popup->closing) {
            live->captured_note.store(kNoCapture, kRelease);
            capture_armed_ = false;
        } else if (int const note = live->captured_note.load(kAcquire); note >= 0 && note <= 127) {
            live->captured_note.store(kNoCapture, kRelease);
            capture_armed_ = false;
            Edit edit;
            edit.kind = kind_of(EditKind::IdealNote);
            edit.value = static_cast<float>(note);
            send(edit);
            popup->closing = true;
        }
    }

    // Actions queued while these run wait for the next tick. An empty action would throw
    // std::bad_function_call out of the frame and end the host with it: skip it.
    std::vector<std::function<void()>> actions;
    actions.swap(deferred_);
    for (auto& action : actions) {
        assert(action && "an empty deferred action was queued");
        if (action) action();
    }
    actions.clear();

    if (live && context_.latency_changed) {
        int const serial = live->latency_serial.load(kAcquire);
        if (serial != last_latency_serial_) {
            last_latency_serial_ = serial;
            context_.latency_changed();
        }
    }
    sync_preset();
    if (live) {
        pull_host_values();
        pull_override_values();
    }
    // Also pushes waiting note-offs and a waiting A/B request once nothing is pending.
    flush_edits();

    if (live && shown_ && (!classic_ || page_ == Page::signal)) analyse_spectra();
    if (live && now_ >= note_guess_.next_update) {
        note_guess_.next_update = now_ + kNoteGuessInterval;
        note_guess_.update(SampleTap{&live->scope, live->scope_written.load(kAcquire)}, kEditorSampleRate);
    }
    if (rebuild_requested_) rebuild();

    follow_dialog();
    auto const* const modal = dynamic_cast<Modal const*>(dialog_.get());
    if (modal && modal->closing_at >= 0.0 && now_ - modal->closing_at >= kDialogFadeSeconds) {
        drop_dialog();
    } else if (auto* settings = dynamic_cast<MasterPitchDialog*>(dialog_.get());
               settings && settings->closing_at < 0.0 && settings->algorithm != pitch_algorithm()) {
        // The host moved the algorithm: the dialog shows the controls of the new one.
        show_dialog(std::make_unique<MasterPitchDialog>(*this, window_));
    }
    if (dialog_) tick_subtree(*dialog_, now_);

    if (root_) tick_subtree(*root_, now_);
    if (settings_drawer_) {
        tick_subtree(*settings_drawer_, now_);
        if (settings_open_ && !settings_drawer_->open && !settings_drawer_->moving) settings_open_ = false;
    }
    step_page_motion(now_);

    if (link_bar_) link_bar_->tick(now_);
    if (special_popup_) tick_subtree(*special_popup_, now_);
    if (link_popover_) tick_subtree(*link_popover_, now_);
    finish_popover();

    for (auto& inspector : inspectors_) inspector->tick(now_);
    for (auto& inspector : inspectors_)
        if (inspector->closed) release_pointers(*inspector);
    std::erase_if(inspectors_,
                  [](std::unique_ptr<LinkInspector> const& inspector) { return inspector->closed; });

    if (browser_model_) browser_model_->tick(now_);
    if (preset_browser_) {
        if (browser_closing_ && browser_opacity() <= 0.0) {
            release_pointers(*preset_browser_);
            preset_browser_.reset();
        } else if (browser_closing_) {
            tick_subtree(*preset_browser_, now_);
        } else {
            follow_browser();
            if (preset_browser_) tick_subtree(*preset_browser_, now_);
        }
    }

    if (popup_) {
        popup_->tick(now_);
        if (popup_->closing && popup_->open <= 0.0) {
            destroy_popup();
            if (rebuild_requested_) rebuild();
        }
    }
}

void Editor::analyse_spectra() {
    rack::ScopeTap const* const taps = context_.live->scope_taps.get();
    if (!taps) return;
    // Made only for a tick with a window to transform: a silent or unchanged tap needs none.
    std::unique_ptr<SpectrumScratch> scratch;
    for (int slot = 0; slot < kSpectrumSlots; ++slot) {
        int const id = taps[slot].id.load(kAcquire);
        if (id != spectrum_ids_[slot]) {
            spectra_[slot].reset();
            spectrum_ids_[slot] = id;
        }
        if (id == 0) continue;
        follow_tap(taps[slot], spectra_[slot], scratch);
    }
}

void Editor::pull_host_values() {
    LiveState* const live = context_.live;
    if (!live || macro_snapshot_) return;
    int const held = capture_.holder() ? capture_.holder()->held_key() : -1;
    for (std::size_t row = 0; row < kHostBinding.size(); ++row) {
        HostBinding const& binding = kHostBinding[row];
        ModuleData* const module = first_of_type(patch_, binding.module_type);
        if (!module || live->bound_ids[row].load(kAcquire) != module->id) continue;
        if (module->id * 64 + binding.param_index == held) continue;
        float const value = live->bound_values[row].load(kAcquire);
        float& param = module->params[static_cast<std::size_t>(binding.param_index)];
        // The engine already has it: no edit.
        if (std::fabs(value - param) > 1e-4f) param = value;
    }
}

void Editor::pull_override_values() {
    LiveState* const live = context_.live;
    if (!live) return;
    local_.envelope_override = live->envelope_override_on.load(kAcquire) != 0;
    local_.envelope_override_restart = live->envelope_override_restart.load(kAcquire) != 0;
    if (!(capture_.holder() && capture_.holder()->id == "env.override.slider"))
        local_.envelope_override_beats = live->envelope_override_beats.load(kAcquire);
}

void Editor::load_samples() {
    if (context_.reload_samples) context_.reload_samples(patch_);
}

} // namespace velmorant::ui
