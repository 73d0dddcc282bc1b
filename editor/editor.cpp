// The editor's data, its host-bound settings, choices and spectra, and its construction and
// destruction.
#include "editor/editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/host_binding.h"
#include "pages/keyboard/tool_dialogs.h"
#include "user/user_paths.h"

namespace velmorant::ui {

namespace {

constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;

double on_off(bool on) {
    return on ? 1.0 : 0.0;
}

} // namespace

// The browser model is made before the first rebuild. The context has been moved into the member
// by then, so the body must read context_ and not the parameter.
Editor::Editor(EditorContext context, EditorHost* host)
    : context_(std::move(context)), host_(host),
      spectra_(std::make_unique<SpectrumBuffer[]>(kSpectrumSlots)) {
    // Offscreen editors carry no transport and never open the browser.
    if (context_.transport)
        browser_model_ =
            std::make_unique<BrowserModel>(*this, context_.transport, context_.community_url, config_dir());
    rebuild();
}

// The order matters: gestures are closed and edits handed over while the callbacks are still
// usable, then keys are released, then the modes this editor set in the live block are withdrawn.
Editor::~Editor() {
    end_gestures();
    hand_over_unsent_edits();
    // A keyboard still sounding a key ends it now, while the note ring can still take the note-off.
    for (Component* const tree : {root_.get(), dialog_.get()})
        if (Component* const piano = tree ? tree->find("piano") : nullptr) piano->cancel();
    // A note-off still waiting for room would leave its note hanging: one last try.
    if (context_.notes) {
        // Comes after the cancels above, so a note-off they had to leave waiting is part of this
        // last try.
        std::unique_lock<std::mutex> writer = ring_writer();
        push_waiting_note_offs();
    }
    if (LiveState* const state = context_.live) {
        if (dialog_ && dialog_->id == kFreezerDialogId)
            state->tool_mode.exchange(0, std::memory_order_acq_rel);
        if (dialog_ && dialog_->id == kBakerDialogId) end_bake_draft(*state);
        // The engine would otherwise keep capturing for an editor that is gone.
        if (capture_armed_) state->captured_note.exchange(-2, std::memory_order_acq_rel);
    }
    if (preset_browser_ && browser_model_) browser_model_->closed();
}

// Pending edits are changes the user already saw; dropping them would lose them from the sound
// and from the saved project. The engine gets the whole patch instead, and the ring's older edits
// are skipped when it takes the patch over.
void Editor::hand_over_unsent_edits() {
    // Without a load callback the edits stay pending, since clearing them would lose them.
    if (!pending_edits_.empty() && context_.load_patch) {
        context_.load_patch(macro_snapshot_ ? *macro_snapshot_ : patch_, 0);
        pending_edits_.clear();
    }
    // A negative value means nothing is due. The stored number only serves as that mark: the count
    // reported is taken afresh from the rack.
    if (rack_latency_to_report_ >= 0 && context_.set_latency_mode) {
        rack_latency_to_report_ = -1;
        context_.set_latency_mode(pitch_shift_count());
    }
}

// Counts the pitch shifters among the modules in use, reading the macro snapshot in preference to
// the patch when there is one, as the hand-over does.
int Editor::pitch_shift_count() const {
    Patch const& sounding = macro_snapshot_ ? *macro_snapshot_ : patch_;
    // The clamp keeps the end of the range inside the module array even if the patch carries a
    // count outside 0 to kRackSlots.
    int const count = std::clamp(sounding.rack.count, 0, kRackSlots);
    return static_cast<int>(
        std::count_if(sounding.rack.modules.begin(), sounding.rack.modules.begin() + count,
                      [](ModuleData const& m) { return m.type == ModuleType::PitchShift; }));
}

// ---- pages ----

void Editor::show_page(Page page) {
    // Choosing the current page again must not restart the motion or ask for a rebuild.
    if (page == page_) return;
    page_ = page;
    page_motion_.direction = page == Page::signal ? 1 : -1;
    page_motion_.pending = classic_;
    // Only the classic layout needs a new tree for a page change. The rebuild is requested, not
    // run, so the component that called this is not destroyed under its own call.
    if (classic_) rebuild_requested_ = true;
}

void Editor::set_classic(bool classic) {
    if (classic == classic_) return;
    classic_ = classic;
    rebuild_requested_ = true;
}

// ---- host-bound values ----

void Editor::send_host(std::uint32_t id, double normalised) {
    // With no host callback nothing is sent; the setters have stored their local copy before they
    // come here.
    if (!context_.set_parameter) return;
    // A drag is one gesture for the host's touch automation and undo, not one per movement.
    bool const in_drag = pointer_event_ || capture_.holder() != nullptr;
    // Each parameter is opened once per drag, and before its first value goes out. Both callbacks
    // are required, so that no gesture is begun that could not be ended. Outside a drag the value
    // goes out without a gesture.
    if (in_drag && context_.begin_gesture && context_.end_gesture &&
        std::find(gestures_.begin(), gestures_.end(), id) == gestures_.end()) {
        gestures_.push_back(id);
        context_.begin_gesture(id);
    }
    context_.set_parameter(id, normalised);
}

void Editor::end_gestures() {
    std::vector<std::uint32_t> open;
    // The list is emptied before the host is called, so a call that comes back into the editor
    // finds nothing to end a second time.
    open.swap(gestures_);
    if (context_.end_gesture)
        for (std::uint32_t const id : open) context_.end_gesture(id);
}

// Runs when the handling of one pointer event ends. If a component still holds the pointer, the
// drag goes on and its gestures stay open for later events; a click that captured nothing ends
// them at once.
Editor::GestureSpan::~GestureSpan() {
    editor.pointer_event_ = false;
    if (!editor.capture_.holder()) editor.end_gestures();
}

// The component is cancelled while it still holds the capture, so a value it sends on cancelling
// counts as part of the drag. Only then are the gestures ended.
void Editor::cancel_pointer() {
    if (Component* const held = capture_.holder()) {
        held->cancel();
        capture_.clear();
    }
    end_gestures();
}

// Cancelling comes first, so that edits it leaves pending are included in the hand-over.
void Editor::let_go() {
    cancel_pointer();
    hand_over_unsent_edits();
}

// The live block wins whenever there is one; the local copy answers only for an editor without an
// engine.
double Editor::master() const {
    return context_.live ? double{context_.live->master_value.load(kAcquire)} : local_.master;
}

// Does not write the live block: with an engine, master() shows the new value only once the mirror
// has changed. NaN and infinity are dropped before they reach the local copy or the host.
void Editor::set_master(double value) {
    if (!std::isfinite(value)) return;
    local_.master = value;
    send_host(kParamMaster, value);
}

double Editor::master_pitch() const {
    return context_.live ? double{context_.live->master_pitch_value.load(kAcquire)} : local_.master_pitch;
}

void Editor::set_master_pitch(double value) {
    if (!std::isfinite(value)) return;
    local_.master_pitch = value;
    send_host(kParamMasterPitch, value);
}

// Without an engine there is nothing to add to the master pitch, so it stands in for the effective
// one.
double Editor::effective_pitch() const {
    return context_.live ? double{context_.live->effective_pitch_value.load(kAcquire)} : local_.master_pitch;
}

// The engine mirrors the glide in seconds, which over the host range of 0..1000 ms is also the
// host's normalised value.
double Editor::key_glide() const {
    return context_.live ? double{context_.live->key_glide_seconds.load(kAcquire)} : local_.key_glide;
}

void Editor::set_key_glide(double value) {
    if (!std::isfinite(value)) return;
    // Seconds, so 0.25 is a glide of 250 ms and also goes to the host as 0.25.
    local_.key_glide = std::clamp(value, 0.0, 1.0);
    send_host(kParamKeyTrackingGlide, local_.key_glide);
}

bool Editor::key_mapped_pitch() const {
    return context_.live ? context_.live->key_mapped_pitch.load(kAcquire) != 0 : local_.key_mapped_pitch;
}

void Editor::set_key_mapped_pitch(bool on) {
    local_.key_mapped_pitch = on;
    send_host(kParamKeyMappedPitch, on_off(on));
}

bool Editor::key_legato() const {
    return context_.live ? context_.live->key_legato.load(kAcquire) != 0 : local_.key_legato;
}

void Editor::set_key_legato(bool on) {
    local_.key_legato = on;
    send_host(kParamKeyTrackingLegato, on_off(on));
}

int Editor::pitch_algorithm() const {
    return context_.live ? context_.live->pitch_algorithm.load(kAcquire) : local_.pitch_algorithm;
}

void Editor::set_pitch_algorithm(int algorithm) {
    local_.pitch_algorithm = std::clamp(algorithm, 0, 2);
    // Spreads the three choices evenly over the host's range: 0, 1 and 2 go out as 0, 0.5 and 1.
    send_host(kParamPitchAlgorithm, local_.pitch_algorithm * 0.5);
}

float Editor::master_pitch_setting(int index) const {
    if (index < 0 || index > 3) return 0.0f;
    return context_.live ? context_.live->pitch_settings[index].load(kAcquire)
                         : local_.master_pitch_settings[index];
}

// The value arrives in the parameter's own units and is limited to its row before scaling, so the
// host gets 0 to 1. In a row from 0 to 200, a value of 50 goes out as 0.25. The row's limits must
// differ, as their distance is the divisor.
void Editor::set_master_pitch_setting(int index, float value) {
    if (index < 0 || index > 3 || !std::isfinite(value)) return;
    HostParameter const& row = host_parameter(kMasterSettingIds[index]);
    float const low = static_cast<float>(row.min);
    float const high = static_cast<float>(row.max);
    float const clamped = std::clamp(value, low, high);
    local_.master_pitch_settings[index] = clamped;
    send_host(kMasterSettingIds[index], double{(clamped - low) / (high - low)});
}

bool Editor::envelope_override() const {
    return context_.live ? context_.live->envelope_override_on.load(kAcquire) != 0 : local_.envelope_override;
}

double Editor::envelope_override_beats() const {
    return context_.live ? double{context_.live->envelope_override_beats.load(kAcquire)}
                         : local_.envelope_override_beats;
}

bool Editor::envelope_override_restart() const {
    return context_.live ? context_.live->envelope_override_restart.load(kAcquire) != 0
                         : local_.envelope_override_restart;
}

// Unlike the master setters, the override setters also store into the live block, so the getters
// return the new value at once and do not wait for the host to pass it on.
void Editor::set_envelope_override(bool on) {
    local_.envelope_override = on;
    if (context_.live) context_.live->envelope_override_on.store(on ? 1 : 0, kRelease);
    send_host(kParamEnvelopeOverrideOn, on_off(on));
}

void Editor::set_envelope_override_beats(double beats) {
    if (!std::isfinite(beats)) return;
    local_.envelope_override_beats = std::clamp(beats, 0.0, 4.0);
    if (context_.live)
        context_.live->envelope_override_beats.store(static_cast<float>(local_.envelope_override_beats),
                                                     kRelease);
    // Four beats are the full range, so 1 beat goes out as 0.25 and anything above 4 as 1.
    send_host(kParamEnvelopeOverride, local_.envelope_override_beats * 0.25);
}

void Editor::set_envelope_override_restart(bool restart) {
    local_.envelope_override_restart = restart;
    if (context_.live) context_.live->envelope_override_restart.store(restart ? 1 : 0, kRelease);
    send_host(kParamEnvelopeOverrideRestart, on_off(restart));
}

// ---- live block requests ----

void Editor::set_macro_preview(int source) {
    if (context_.live) context_.live->preview_modulator.store(source, kRelease);
}

int Editor::ab_active() const {
    return context_.live ? context_.live->ab_active.load(kAcquire) : 0;
}

float Editor::browser_host_bpm() const {
    return context_.live ? context_.live->host_tempo.load(kAcquire) : 0.0f;
}

PreviewPlayer* Editor::browser_preview() {
    return context_.live ? &context_.live->preview : nullptr;
}

// The serial is raised last: a reader that sees the new serial through an acquiring load also sees
// this note and tempo. It also makes the same note at the same tempo count as a new request.
void Editor::browser_sound_preview(int note, int bpm) {
    LiveState* const state = context_.live;
    if (!state) return;
    state->preview_key.store(note, kRelease);
    state->preview_tempo.store(bpm, kRelease);
    state->preview_serial.fetch_add(1, std::memory_order_acq_rel);
}

// ---- host requests ----

void Editor::browser_open_url(std::string const& url) {
    if (host_) host_->open_url(url);
}

void Editor::browser_copy(std::string const& text) {
    if (host_) host_->copy_text(text);
}

void Editor::browser_confirm(std::string const& text, std::string const& confirm_label,
                             std::function<void()> action) {
    open_confirmation(text, "Cancel", confirm_label, std::move(action));
}

// ---- spectra ----

SpectrumBuffer const& Editor::spectrum(int id) const {
    // Id 0 stands for no spectrum and must not match a slot whose id is 0. An unknown id gets the
    // empty buffer, so callers always have something to read; the result refers to the slot itself
    // and is not a copy.
    if (id != 0)
        for (int slot = 0; slot < kSpectrumSlots; ++slot)
            if (spectrum_ids_[slot] == id) return spectra_[slot];
    return empty_spectrum_;
}

} // namespace velmorant::ui
