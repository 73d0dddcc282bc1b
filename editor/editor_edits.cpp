// The road of an edit to the engine (the edit ring, the pending list in front of it, the host for
// the rack parameters bound to host parameters), the notes of the on-screen keyboard and the A/B
// requests.
//
// Two views of one plug-in are two editors on two threads writing the same single-writer rings, so
// every push happens under the context's writer mutex; the audio thread, the one reader, never
// takes it. No hook is called while the mutex is held.
#include <algorithm>
#include <string>

#include "editor/editor.h"
#include "model/apply_edit.h"
#include "model/host_binding.h"
#include "pages/linking/modulation_targets.h"

namespace velmorant::ui {

namespace {

constexpr int kLastValueKind = 15; // kinds above change the structure and are never coalesced

bool structural(Edit const& edit) {
    return edit.kind > kLastValueKind;
}

bool same_target(Edit const& a, Edit const& b) {
    return a.kind == b.kind && a.index == b.index && a.sub == b.sub;
}

// Whether a newer edit of the same kind, index and sub-index makes an older one pointless whatever
// the patch held before. Not so for a wave change (it also resets the blend), a sample reference
// (it resets the sample end), the ideal note (-1 also clears the bake block), link sets, freeze
// keys, the bake block and routes, whose outcome depends on what is already there.
bool supersedes(Edit const& edit) {
    switch (static_cast<EditKind>(edit.kind)) {
    case EditKind::ModuleParam:
    case EditKind::EqBand:
    case EditKind::ModuleEnabled:
    case EditKind::ShaperCurve:
    case EditKind::EnvelopeShape:
    case EditKind::EnvelopeLength:
    case EditKind::LegacyTiming:
    case EditKind::Bpm:
    case EditKind::Macro:
        return true;
    case EditKind::OscMember:
        return edit.sub != sub_of(OscMember::Wave);
    default:
        return false;
    }
}

// The binding row whose module (the first of its type in the rack) and parameter the edit
// changes, or null.
HostBinding const* bound_row(Patch const& patch, Edit const& edit) {
    if (edit.kind != kind_of(EditKind::ModuleParam)) return nullptr;
    int const count = std::clamp(patch.rack.count, 0, kRackSlots);
    for (HostBinding const& row : kHostBinding) {
        for (int i = 0; i < count; ++i) {
            ModuleData const& module = patch.rack.modules[i];
            if (module.type != row.module_type) continue;
            if (module.id == edit.index && row.param_index == edit.sub) return &row;
            break;
        }
    }
    return nullptr;
}

ModuleData const* module_with_id(Patch const& patch, int id) {
    int const count = std::clamp(patch.rack.count, 0, kRackSlots);
    for (int i = 0; i < count; ++i)
        if (patch.rack.modules[i].id == id) return &patch.rack.modules[i];
    return nullptr;
}

// The oscillator link parameter each oscillator member 2..9 is modulated through.
constexpr int kOscLinkParam[10] = {-1, -1, 5, 6, 7, 1, 2, 3, 4, 0};

// While a macro is recorded only modulatable values change, since the recording becomes links.
bool recordable(Patch const& patch, Edit const& edit) {
    switch (static_cast<EditKind>(edit.kind)) {
    case EditKind::ModuleParam: {
        ModuleData const* module = module_with_id(patch, edit.index);
        if (!module || module->type == ModuleType::Eq || !valid_module_type(module->type)) return false;
        ModuleInfo const& info = module_info(module->type);
        return edit.sub >= 0 && edit.sub < info.param_count && info.params[edit.sub].span != 0.0;
    }
    case EditKind::EqBand: {
        ModuleData const* module = module_with_id(patch, edit.index);
        if (!module || module->type != ModuleType::Eq) return false;
        if (edit.sub < 0 || edit.sub >= kEqBands || edit.sub >= module->band_count) return false;
        return module->id * 64 + edit.sub * 3 > 0 && module->bands[edit.sub].on != 0;
    }
    case EditKind::OscMember:
        if (edit.index < 0 || edit.index >= kOscillatorSlots || edit.sub < 2 || edit.sub > 9) return false;
        return valid_target(patch, ((0x10000 + edit.index) << 6) + kOscLinkParam[edit.sub]);
    default:
        return false;
    }
}

} // namespace

std::unique_lock<std::mutex> Editor::ring_writer() const {
    return context_.ring_writer ? std::unique_lock<std::mutex>(*context_.ring_writer)
                                : std::unique_lock<std::mutex>();
}

void Editor::send(Edit const& edit) {
    if (macro_snapshot_) {
        if (!recordable(patch_, edit)) return;
        if (edit.kind != kind_of(EditKind::EqBand)) {
            apply_edit(patch_, edit);
            return;
        }
        // Only what a link can move: the band's frequency, gain and Q.
        Edit band = edit;
        band.band = module_with_id(patch_, edit.index)->bands[edit.sub];
        band.band.freq = edit.band.freq;
        band.band.gain = edit.band.gain;
        band.band.q = edit.band.q;
        apply_edit(patch_, band);
        return;
    }
    int const shifts_before = pitch_shift_count();
    if (edit.kind == kind_of(EditKind::MoveModule))
        if (auto* column = dynamic_cast<RackColumn*>(root_ ? root_->find("scroll.rack") : nullptr))
            card_positions_ = column->card_positions();
    HostBinding const* const row = bound_row(patch_, edit);
    if (edit.kind == kind_of(EditKind::InsertModule) && !module_with_id(patch_, edit.module.id))
        choices_.erase("fold." + std::to_string(edit.module.id));

    // Coalescing drops older copies of this edit, which is right only when this one took effect:
    // one the patch refused must not take an accepted older one with it. Only an edit that finds
    // others pending can be coalesced.
    bool const may_coalesce = supersedes(edit) && context_.edits && !pending_edits_.empty();
    std::unique_ptr<Patch> before = may_coalesce ? std::make_unique<Patch>(patch_) : nullptr;
    apply_edit(patch_, edit);
    bool const accepted = before && !(*before == patch_);
    before.reset();
    if (context_.patch_edited) context_.patch_edited();

    if (structural(edit)) rebuild_requested_ = true;
    if (edit.kind == kind_of(EditKind::AddOscillator) || edit.kind == kind_of(EditKind::RemoveOscillator) ||
        edit.kind == kind_of(EditKind::OscSample))
        if (context_.reload_samples) context_.reload_samples(patch_);
    if (edit.kind == kind_of(EditKind::ModuleParam) && edit.sub == 3)
        if (ModuleData const* module = module_with_id(patch_, edit.index);
            module && module->type == ModuleType::PitchShift)
            rebuild_requested_ = true;

    std::unique_lock<std::mutex> writer = ring_writer();
    if (context_.edits) push_pending();
    int const shifts_after = pitch_shift_count();
    if (shifts_after != shifts_before) rack_latency_to_report_ = shifts_after;

    // A bound value may skip the queue only when nothing queued would land after it: a structural
    // edit it depends on, or an older value of the same parameter.
    bool const overtakes = std::any_of(pending_edits_.begin(), pending_edits_.end(), [&](Edit const& older) {
        return structural(older) || same_target(older, edit);
    });
    if (row && !overtakes) {
        writer = {};
        send_host(static_cast<std::uint32_t>(row->host_param_id),
                  std::clamp(double{edit.value} / double{row->maximum}, 0.0, 1.0));
        return;
    }
    if (!context_.edits) {
        writer = {};
        report_rack_latency_if_ready();
        return;
    }
    if (pending_edits_.empty() && context_.edits->push(edit)) {
        writer = {};
        report_rack_latency_if_ready();
        return;
    }
    if (accepted) std::erase_if(pending_edits_, [&](Edit const& older) { return same_target(older, edit); });
    pending_edits_.push_back(edit);
}

// Under the writer mutex.
void Editor::push_pending() {
    std::size_t sent = 0;
    while (sent < pending_edits_.size() && context_.edits->push(pending_edits_[sent])) ++sent;
    pending_edits_.erase(pending_edits_.begin(), pending_edits_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void Editor::flush_edits() {
    {
        std::unique_lock<std::mutex> writer = ring_writer();
        if (context_.edits) push_pending();
        if (context_.notes) push_waiting_note_offs();
    }
    report_rack_latency_if_ready();
    store_waiting_ab();
}

// The host learns of the new latency only once the rack change itself is in the ring.
void Editor::report_rack_latency_if_ready() {
    if (rack_latency_to_report_ < 0 || !pending_edits_.empty()) return;
    rack_latency_to_report_ = -1;
    if (context_.set_latency_mode) context_.set_latency_mode(pitch_shift_count());
}

// Under the writer mutex. A note-off that found the ring full waits here, in key order, so the note
// it ends cannot hang; true when none waits any more.
bool Editor::push_waiting_note_offs() {
    if (waiting_note_offs_ == 0) return true;
    for (int key = 0; key < kNoteKeys && waiting_note_offs_ > 0; ++key) {
        if (!note_off_waiting_[key]) continue;
        if (!context_.notes->push(NoteEvent{key, 0, 0.0f})) return false;
        note_off_waiting_[key] = false;
        --waiting_note_offs_;
    }
    return true;
}

void Editor::play(int note, bool on, float velocity) {
    if (note < 0 || note > 127) return;
    if (on && capture_armed_ && context_.live) {
        int armed = -1;
        context_.live->captured_note.compare_exchange_strong(armed, note, std::memory_order_acq_rel);
    }
    if (!context_.notes) return;
    std::unique_lock<std::mutex> writer = ring_writer();
    // Waiting note-offs go first, so no later note overtakes them.
    bool const clear = push_waiting_note_offs();
    if (clear && context_.notes->push(NoteEvent{note, static_cast<std::uint8_t>(on ? 1 : 0), velocity}))
        return;
    if (on) return; // a note-on that does not fit is dropped
    if (!note_off_waiting_[note]) {
        note_off_waiting_[note] = true;
        ++waiting_note_offs_;
    }
}

// A/B switches and copies act on the engine's patch: edits still pending would land on the other
// slot's patch. The latest request waits until the pending list is empty.
void Editor::store_waiting_ab() {
    if (waiting_ab_.slot < 0 || !pending_edits_.empty() || !context_.live) return;
    if (waiting_ab_.copy)
        context_.live->ab_copy_request.store(waiting_ab_.slot, std::memory_order_release);
    else
        context_.live->ab_switch_request.store(waiting_ab_.slot, std::memory_order_release);
    waiting_ab_ = {};
}

void Editor::select_ab(int slot) {
    if (!context_.live || (slot != 0 && slot != 1)) return;
    if (slot == context_.live->ab_active.load(std::memory_order_acquire)) {
        if (!waiting_ab_.copy) waiting_ab_ = {}; // staying is the latest wish
        return;
    }
    waiting_ab_ = {false, slot};
    flush_edits();
}

void Editor::clone_ab(int source) {
    if (!context_.live || (source != 0 && source != 1)) return;
    waiting_ab_ = {true, source};
    flush_edits();
}

void Editor::confirm_clone_ab(int source) {
    std::string text = "Are you sure you want to overwrite preset ";
    text += source == 0 ? "B" : "A";
    text += "?";
    open_confirmation(std::move(text), "Cancel", "Overwrite", [this, source] { clone_ab(source); });
}

} // namespace velmorant::ui
