// The road of an edit to the engine (the edit ring, the pending list in front of it, the host for
// the rack parameters bound to host parameters), the notes of the on-screen keyboard and the A/B
// switch.
#include <algorithm>

#include "editor/editor.h"
#include "model/apply_edit.h"
#include "model/host_binding.h"

namespace velmorant::ui {

namespace {

constexpr int kLastValueKind = 15; // kinds above change the structure and are never coalesced

bool structural(Edit const& edit) {
    return edit.kind > kLastValueKind;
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

} // namespace

void Editor::send(Edit const& edit) {
    // While a macro is recorded nothing reaches the engine: finishing turns the changes into links.
    if (macro_snapshot_) {
        apply_edit(patch_, edit);
        return;
    }
    int const shifts_before = pitch_shift_count();
    HostBinding const* const row = bound_row(patch_, edit);
    if (edit.kind == kind_of(EditKind::InsertModule)) {
        int const count = std::clamp(patch_.rack.count, 0, kRackSlots);
        bool const known = std::any_of(patch_.rack.modules.begin(), patch_.rack.modules.begin() + count,
                                       [&](ModuleData const& m) { return m.id == edit.module.id; });
        if (!known) choices_.erase("fold." + std::to_string(edit.module.id));
    }
    apply_edit(patch_, edit);
    if (structural(edit)) rebuild_requested_ = true;
    if (context_.edits) flush_edits();
    int const shifts_after = pitch_shift_count();
    if (shifts_after != shifts_before) rack_latency_to_report_ = shifts_after;

    bool const structure_pending = std::any_of(pending_edits_.begin(), pending_edits_.end(), structural);
    if (row && !structure_pending) {
        send_host(static_cast<std::uint32_t>(row->host_param_id),
                  std::clamp(double{edit.value} / double{row->maximum}, 0.0, 1.0));
        return;
    }
    if (!context_.edits) {
        report_rack_latency_if_ready();
        return;
    }
    if (pending_edits_.empty() && context_.edits->push(edit)) {
        report_rack_latency_if_ready();
        return;
    }
    if (!structural(edit))
        std::erase_if(pending_edits_, [&](Edit const& older) {
            return !structural(older) && older.kind == edit.kind && older.index == edit.index &&
                   older.sub == edit.sub;
        });
    pending_edits_.push_back(edit);
}

void Editor::flush_edits() {
    if (context_.edits) {
        std::size_t sent = 0;
        while (sent < pending_edits_.size() && context_.edits->push(pending_edits_[sent])) ++sent;
        pending_edits_.erase(pending_edits_.begin(),
                             pending_edits_.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    report_rack_latency_if_ready();
}

// The host learns of the new latency only once the rack change itself is in the ring.
void Editor::report_rack_latency_if_ready() {
    if (rack_latency_to_report_ < 0 || !pending_edits_.empty()) return;
    rack_latency_to_report_ = -1;
    if (context_.set_latency_mode) context_.set_latency_mode(pitch_shift_count());
}

void Editor::play(int note, bool on, float velocity) {
    if (note < 0 || note > 127) return;
    if (on && capture_armed_ && context_.live) {
        int armed = -1;
        context_.live->captured_note.compare_exchange_strong(armed, note, std::memory_order_acq_rel);
    }
    if (context_.notes)
        context_.notes->push(NoteEvent{note, static_cast<std::uint8_t>(on ? 1 : 0), velocity});
}

void Editor::select_ab(int slot) {
    if (!context_.live || (slot != 0 && slot != 1)) return;
    if (slot == context_.live->ab_active.load(std::memory_order_acquire)) return;
    flush_edits();
    context_.live->ab_switch_request.store(slot, std::memory_order_release);
}

} // namespace velmorant::ui
