/*
 * Runs the audio through the rack's modules in order and changes racks under a short fade. Module
 * instances are built once into pools by type; a Path only lists which of them play and with what
 * data. The active path sounds while plan() fills the other, then process_stereo() fades out,
 * flips `active`, calls activate() and fades in. commit() makes the change at once, without the
 * fade. For a constant input, rest_output() and rest() replace the work per sample, and rest() may
 * run only after rest_output() agreed for that input.
 */
#include "rack/chain.h"

#include <algorithm>
#include <atomic>

#include "model/make_module.h"
#include "rack/eq.h"
#include "rack/module_compare.h"
#include "rack/module_kinds.h"
#include "rack/tail_gate.h"

namespace velmorant::rack {

namespace {

bool holds(Chain::Path const& path, Module const* module, int count) {
    for (int i = 0; i < count; ++i)
        if (path.slots[static_cast<std::size_t>(i)].module == module) return true;
    return false;
}

bool holds(Chain::Path const& path, Module const* module) {
    return holds(path, module, path.count);
}

Chain::Slot const* find(Chain::Path const& path, ui::ModuleData const& m) {
    for (int i = 0; i < path.count; ++i) {
        Chain::Slot const& slot = path.slots[static_cast<std::size_t>(i)];
        if (slot.data.id == m.id && slot.data.type == m.type) return &slot;
    }
    return nullptr;
}

// A TAIL GATE or PITCH SHIFT handles its own enabled flag; the chain never bypasses it.
bool always_on(ui::ModuleType type) {
    return type == ui::ModuleType::TailGate || type == ui::ModuleType::PitchShift;
}

bool wants_tap(ui::ModuleType type) {
    return type == ui::ModuleType::Eq || type == ui::ModuleType::ChordResonator;
}

// The change per sample of a linear ramp that is at least 16 samples long. At 48000 Hz, 0.004 s is
// 192 samples and gives 1/192; at 2000 Hz it would be 8 samples and gives 1/16.
double step_for(double seconds, double rate) {
    double const samples = seconds * rate;
    return samples > 16.0 ? 1.0 / samples : 1.0 / 16.0;
}

void write_tap(ScopeTap& tap, int id, Frame const& frame) {
    // A tap that changes owner shows id 0 while its counters go back to zero; the new id is
    // released last, so a reader that acquires it also sees the cleared counters.
    if (tap.id.load(std::memory_order_relaxed) != id) {
        tap.id.store(0, std::memory_order_relaxed);
        tap.left_written.store(0, std::memory_order_relaxed);
        tap.right_written.store(0, std::memory_order_relaxed);
        tap.id.store(id, std::memory_order_release);
    }
    std::uint64_t const left = tap.left_written.load(std::memory_order_relaxed);
    // The counters run on without wrapping and the mask picks the place, which needs a
    // power-of-two length. The counter's release store comes after the sample it announces.
    tap.left[left & (kScopeTapLength - 1)].store(static_cast<float>(frame.left), std::memory_order_relaxed);
    tap.left_written.store(left + 1, std::memory_order_release);
    std::uint64_t const right = tap.right_written.load(std::memory_order_relaxed);
    double const right_value = frame.stereo ? frame.right : frame.left;
    tap.right[right & (kScopeTapLength - 1)].store(static_cast<float>(right_value),
                                                   std::memory_order_relaxed);
    tap.right_written.store(right + 1, std::memory_order_release);
}

// `samples` writes of one same frame, as many write_tap calls leave the tap; the counters are
// published once, after the values.
void write_tap_run(ScopeTap& tap, int id, Frame const& frame, int samples) {
    // The first write goes through write_tap() to handle a change of owner; the rest are stored as
    // a block. For 64 samples that is 1 plus 63, and the counters end 64 higher.
    write_tap(tap, id, frame);
    auto const left_value = static_cast<float>(frame.left);
    auto const right_value = static_cast<float>(frame.stereo ? frame.right : frame.left);
    std::uint64_t const left = tap.left_written.load(std::memory_order_relaxed);
    std::uint64_t const right = tap.right_written.load(std::memory_order_relaxed);
    // The values are published together below, so the order between the channels' stores does not
    // matter.
    auto const stores = static_cast<std::size_t>(std::max(samples - 1, 0));
    store_run(tap.left, kScopeTapLength, left, stores, left_value);
    store_run(tap.right, kScopeTapLength, right, stores, right_value);
    if (samples > 1) {
        tap.left_written.store(left + static_cast<std::uint64_t>(samples - 1), std::memory_order_release);
        tap.right_written.store(right + static_cast<std::uint64_t>(samples - 1), std::memory_order_release);
    }
}

} // namespace

Chain::Chain() {
    for (int k = 0; k < ui::kModuleTypes; ++k) {
        auto const type = static_cast<ui::ModuleType>(k);
        auto& pool = pools[static_cast<std::size_t>(k)];
        // One instance more than the type's limit: with a limit of 2, two can sound while a third
        // is got ready to replace one of them.
        int const size = ui::module_info(type).limit + 1;
        pool.reserve(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) pool.push_back(build_module(type));
    }
    set_rate(48000.0);
}

bool Chain::ready_comb_bands(std::uint32_t bands) {
    // Bits asked for and not yet done: bands 0b0110 with 0b0010 ready leaves 0b0100, so only band
    // 2 is prefaulted.
    std::uint32_t const missing = bands & ~comb_ready_.load(std::memory_order_acquire);
    if (missing == 0) return true;
    bool ready = true;
    for (auto const& instance : pools[static_cast<std::size_t>(ui::ModuleType::Eq)]) {
        auto const& eq = static_cast<EqModule const&>(*instance);
        for (int b = 0; b < ui::kEqBands; ++b) {
            if ((missing >> b & 1u) == 0) continue;
            for (auto const& set : eq.filters)
                ready = set[static_cast<std::size_t>(b)].prefault_comb() && ready;
        }
    }
    // The bits are set only if every instance succeeded; otherwise a later call tries the same
    // bands again.
    if (ready) comb_ready_.fetch_or(missing, std::memory_order_acq_rel);
    return ready;
}

Chain::~Chain() {
    // Instances first, then the master stage (a member, destroyed after this body).
    for (auto& pool : pools) pool.clear();
}

void Chain::set_rate(double new_rate) {
    fade_step = step_for(0.004, new_rate);
    mix_step = step_for(0.003, new_rate);
    rate = new_rate;
    master.prepare(new_rate, false);
    Path const& live = paths[static_cast<std::size_t>(active)];
    Path const& pending = paths[static_cast<std::size_t>(1 - active)];
    for (int k = 0; k < ui::kModuleTypes; ++k) {
        ui::ModuleData const defaults = ui::make_module(static_cast<ui::ModuleType>(k), 1, 0);
        for (auto const& instance : pools[static_cast<std::size_t>(k)]) {
            // Instances in use are left alone here, as a reset would cut into their sound;
            // commit() marks every slot dirty and so prepares them at the current rate.
            if (holds(live, instance.get()) || (switching && holds(pending, instance.get()))) continue;
            instance->prepare(defaults, rate);
            instance->reset(defaults, rate);
        }
    }
}

Module* Chain::take_free(ui::ModuleType type, Path const& out) const {
    Path const& live = paths[static_cast<std::size_t>(active)];
    for (auto const& instance : pools[static_cast<std::uint8_t>(type)]) {
        Module const* m = instance.get();
        // Instances of the previous pending path count as taken, because a later record of the
        // same plan may still claim one through find().
        if (!holds(live, m) && !holds(previous_, m) && !holds(out, m, out.count)) return instance.get();
    }
    return nullptr;
}

bool Chain::plan(ui::Patch const& patch, Path& out) {
    previous_.count = 0;
    // During a switch `out` is the pending path itself, so its slots are saved before the count is
    // cleared; otherwise their instances could not be matched again.
    if (switching) {
        previous_.count = out.count;
        std::copy_n(out.slots.begin(), out.count, previous_.slots.begin());
    }
    out.count = 0;
    Path const& live = paths[static_cast<std::size_t>(active)];
    int const count = std::clamp(patch.rack.count, 0, ui::kRackSlots);
    for (int i = 0; i < count; ++i) {
        ui::ModuleData const& m = patch.rack.modules[static_cast<std::size_t>(i)];
        // A kind without a pool cannot come from a sanitised rack; such a record plays no part.
        if (!ui::valid_module_type(m.type)) continue;
        Slot& slot = out.slots[static_cast<std::size_t>(out.count)];
        // Pending comes before live, since it holds the newer data. Its dirty flag must carry
        // over: that instance still waits for its prepare, even when this record equals the
        // pending one.
        if (Slot const* pending = find(previous_, m)) {
            slot.module = pending->module;
            slot.dirty = pending->dirty || !same_module(pending->data, m);
        } else if (Slot const* running = find(live, m)) {
            slot.module = running->module;
            slot.dirty = !same_module(running->data, m);
        } else {
            Module* fresh = take_free(m.type, out);
            if (!fresh) return false;
            fresh->reset(m, rate);
            slot.module = fresh;
            slot.dirty = true;
        }
        slot.data = m;
        ++out.count;
    }
    return true;
}

void Chain::activate() {
    Path& path = paths[static_cast<std::size_t>(active)];
    for (int i = 0; i < path.count; ++i) {
        Slot& slot = path.slots[static_cast<std::size_t>(i)];
        // A slot that is not dirty keeps its running state, so an unchanged module plays on across
        // a rack edit.
        if (!slot.dirty) continue;
        slot.dirty = false;
        Module& m = *slot.module;
        m.prepare(slot.data, rate);
        m.stereo = false;
        std::fill(std::begin(m.modulation), std::end(m.modulation), 0.0f);
        // The mix jumps straight to its target, with no crossfade of its own, since
        // process_stereo() calls this at gain 0.
        m.mix = slot.data.enabled || always_on(slot.data.type) ? 1.0 : 0.0;
    }
    route_eqs(false);
    eq_routing_changed = true;
}

void Chain::route_eqs(bool full) {
    Path const& live = paths[static_cast<std::size_t>(active)];
    Path const& pending = paths[static_cast<std::size_t>(1 - active)];
    auto const visit = [&](Path const& path, Path const* already) {
        for (int i = 0; i < path.count; ++i) {
            Slot const& slot = path.slots[static_cast<std::size_t>(i)];
            // An instance shared by both paths is routed once, with the live path's data.
            if (slot.data.type != ui::ModuleType::Eq || (already && holds(*already, slot.module))) continue;
            // Kind 0's pool is built from EqModule (module_kinds.cpp).
            static_cast<EqModule&>(*slot.module).route(slot.data, routes, rate, full);
        }
    };
    visit(live, nullptr);
    if (switching) visit(pending, &live);
}

void Chain::process_stereo(double in_left, double in_right, double& out_left, double& out_right) {
    if (switching) {
        // The two paths never sound together: the old one falls to 0, then the new one rises from
        // 0, 192 samples each way at 48000 Hz. An edit that arrives at gain 0.5 starts down from
        // there and needs about 96.
        fade -= fade_step;
        if (fade <= 0.0) {
            // This sample leaves at gain 0 and the new path fades in from the next one.
            switching = false;
            fade = 0.0;
            active = 1 - active;
            activate();
        }
    } else if (fade < 1.0) {
        fade = std::min(fade + fade_step, 1.0);
    }

    Path& path = paths[static_cast<std::size_t>(active)];

    // The gates key on the dry signal entering the rack, whatever stands before them.
    double const key = (in_left + in_right) * 0.5;
    int gates = 0;
    for (int i = 0; i < path.count; ++i) {
        Slot const& slot = path.slots[static_cast<std::size_t>(i)];
        if (slot.data.type != ui::ModuleType::TailGate) continue;
        // Kind 10's pool is built from GateModule (module_kinds.cpp).
        auto& gate = static_cast<GateModule&>(*slot.module);
        // Displays go to the gates in rack order; a gate past the last display gets null but still
        // detects.
        gate.display = gate_displays && gates < kGateDisplayCount ? &gate_displays[gates] : nullptr;
        gate.display_id = slot.data.id;
        gate.detect(key);
        ++gates;
    }

    Frame frame{in_left, in_right, true};
    int taps = 0;
    for (int i = 0; i < path.count; ++i) {
        Slot const& slot = path.slots[static_cast<std::size_t>(i)];
        Module& m = *slot.module;
        ui::ModuleData const& d = slot.data;
        double const target = d.enabled || always_on(d.type) ? 1.0 : 0.0;
        if (target == 1.0 && m.mix <= 0.0) {
            // Back from a full bypass: start clean, then crossfade in.
            m.prepare(d, rate);
            m.reset(d, rate);
            if (d.type == ui::ModuleType::Eq) route_eqs(false);
            m.stereo = false;
            eq_routing_changed = true;
        }
        // A module just switched off goes on processing until its mix has reached 0; from then on
        // it is skipped and the frame passes by it.
        if (target == 1.0 || m.mix > 0.0) {
            m.note = note;
            if (frame.stereo && !m.stereo) m.split();
            m.stereo = frame.stereo;
            // The exact comparison works because the min and max below end on the target itself.
            if (m.mix == target) {
                m.process(d, frame);
            } else {
                m.mix =
                    m.mix < target ? std::min(m.mix + mix_step, target) : std::max(m.mix - mix_step, target);
                Frame const dry = frame;
                m.process(d, frame);
                double const dry_right = dry.stereo ? dry.right : dry.left;
                double const wet_right = frame.stereo ? frame.right : frame.left;
                // A linear blend: dry 0.2 and wet 0.6 at mix 0.25 give 0.3. The right side uses a
                // frame's left value where that frame is mono.
                frame.left = dry.left + (frame.left - dry.left) * m.mix;
                frame.right = dry_right + (wet_right - dry_right) * m.mix;
            }
        }
        if (scope_taps && wants_tap(d.type) && taps < kScopeTapCount)
            write_tap(scope_taps[taps++], d.id, frame);
    }
    if (scope_taps) {
        // Taps past the ones this sample used are freed. Only taps used since the last sweep can
        // hold an id, unless the taps themselves are new.
        int const limit = scope_taps == swept_taps_ ? used_taps_ : kScopeTapCount;
        for (int t = taps; t < limit; ++t) scope_taps[t].id.store(0, std::memory_order_release);
        swept_taps_ = scope_taps;
        used_taps_ = taps;
    }

    out_left = frame.left;
    out_right = frame.stereo ? frame.right : frame.left;
    if (fade < 1.0) {
        out_left *= fade;
        out_right *= fade;
    }
}

// Walks the active path with a constant input and reports whether the output would stay constant
// too. Each module turns the frame into what the next one receives; the first that cannot rest
// ends the walk with false and leaves the outputs unwritten.
bool Chain::rest_output(double in_left, double in_right, double& out_left, double& out_right) const {
    if (switching || fade != 1.0) return false;
    Path const& path = paths[static_cast<std::size_t>(active)];
    double const key = (in_left + in_right) * 0.5;
    Frame frame{in_left, in_right, true};
    for (int i = 0; i < path.count; ++i) {
        Slot const& slot = path.slots[static_cast<std::size_t>(i)];
        Module const& m = *slot.module;
        ui::ModuleData const& d = slot.data;
        if (d.type == ui::ModuleType::TailGate && !static_cast<GateModule const&>(m).detect_rests(key))
            return false;
        double const target = d.enabled || always_on(d.type) ? 1.0 : 0.0;
        if (target == 0.0 && m.mix <= 0.0) continue;
        // Fading, back from a bypass or about to split: process() does more than a rest can.
        if (m.mix != target || target != 1.0 || (frame.stereo && !m.stereo)) return false;
        // A module that follows the key asks with the key process() would be given.
        slot.module->note = note;
        if (!m.rest_output(d, frame)) return false;
    }
    out_left = frame.left;
    out_right = frame.stereo ? frame.right : frame.left;
    return true;
}

// Stands in for `samples` calls of process_stereo() with this input. It relies on rest_output()
// having just returned true, as it checks neither the fade nor the mixes again.
void Chain::rest(double in_left, double in_right, int samples) {
    if (samples <= 0) return;
    Path& path = paths[static_cast<std::size_t>(active)];
    double const key = (in_left + in_right) * 0.5;
    Frame frame{in_left, in_right, true};
    int gates = 0;
    int taps = 0;
    for (int i = 0; i < path.count; ++i) {
        Slot const& slot = path.slots[static_cast<std::size_t>(i)];
        Module& m = *slot.module;
        ui::ModuleData const& d = slot.data;
        // rest_output() below overwrites the frame, while rest_run() and rest() need what came in.
        Frame const in = frame;
        if (d.type == ui::ModuleType::TailGate) {
            auto& gate = static_cast<GateModule&>(m);
            gate.display = gate_displays && gates < kGateDisplayCount ? &gate_displays[gates] : nullptr;
            gate.display_id = d.id;
            ++gates;
            gate.rest_run(d, key, in, samples);
        }
        if (m.mix > 0.0) {
            m.note = note;
            m.stereo = frame.stereo;
            m.rest_output(d, frame);
            m.rest(d, in, samples);
        }
        if (scope_taps && wants_tap(d.type) && taps < kScopeTapCount) {
            write_tap_run(scope_taps[taps], d.id, frame, samples);
            ++taps;
        }
    }
    if (scope_taps) {
        int const limit = scope_taps == swept_taps_ ? used_taps_ : kScopeTapCount;
        for (int t = taps; t < limit; ++t) scope_taps[t].id.store(0, std::memory_order_release);
        swept_taps_ = scope_taps;
        used_taps_ = taps;
    }
}

void Chain::commit(ui::Patch const& patch) {
    // Cleared first, so plan() ignores an unfinished switch and matches against the sounding path
    // only.
    switching = false;
    int const next = 1 - active;
    Path& out = paths[static_cast<std::size_t>(next)];
    if (!plan(patch, out)) {
        // With the active path emptied every instance is free, so a sanitised rack fits.
        paths[static_cast<std::size_t>(active)].count = 0;
        plan(patch, out);
    }
    // Every slot counts as changed, so activate() also prepares the instances that were carried
    // over.
    for (int i = 0; i < out.count; ++i) out.slots[static_cast<std::size_t>(i)].dirty = true;
    active = next;
    fade = 1.0;
    // The routes must be in place before activate(), because route_eqs() reads them there.
    set_routes(patch.routes);
    activate();
}

bool Chain::edit_rack(ui::Patch const& patch) {
    // Only the silent path is written, so the active one plays on until the fade reaches 0; a
    // second edit before that plans the pending path anew. False tells the caller that the rack
    // changed at once.
    if (plan(patch, paths[static_cast<std::size_t>(1 - active)])) {
        switching = true;
        return true;
    }
    commit(patch);
    return false;
}

void Chain::silent_reset() {
    // A switch still under way is finished without its fade, so the reset falls on the modules
    // that will play next.
    if (switching) {
        switching = false;
        active = 1 - active;
        activate();
    }
    fade = 1.0;
    Path& path = paths[static_cast<std::size_t>(active)];
    for (int i = 0; i < path.count; ++i) {
        Slot const& slot = path.slots[static_cast<std::size_t>(i)];
        slot.module->reset(slot.data, rate);
    }
}

void Chain::edit_module(ui::ModuleData const& now) {
    Path& live = paths[static_cast<std::size_t>(active)];
    Path& pending = paths[static_cast<std::size_t>(1 - active)];
    auto const follow = [&](Path& path, Path const* already) {
        for (int i = 0; i < path.count; ++i) {
            Slot& slot = path.slots[static_cast<std::size_t>(i)];
            if (slot.data.id != now.id || slot.data.type != now.type) continue;
            // An instance in both paths is told of the change once, but each slot takes the new
            // data; changed() runs before the copy because it is given the old values as well.
            if (!already || !holds(*already, slot.module)) slot.module->changed(slot.data, now, rate);
            slot.data = now;
        }
    };
    follow(live, nullptr);
    if (switching) follow(pending, &live);
}

void Chain::set_routes(ui::RouteTable const& table) {
    // Entries past the clamped count keep their old contents, so the count alone decides what is
    // valid. The EQs are not rerouted here.
    routes.count = std::clamp(table.count, 0, ui::kMaxRoutes);
    std::copy_n(table.items.begin(), routes.count, routes.items.begin());
}

} // namespace velmorant::rack
