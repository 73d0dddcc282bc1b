/*
 * Applies one edit to a patch in place. apply_edit switches on the kind, and index, sub and value
 * mean something different for each: the index may be a module id, an oscillator slot, a modulator
 * or a key. An edit that does not fit is dropped without a report. Changes that can leave a link
 * without its source or target end with sanitize_routes. A modulator list count of -1 stands for
 * an implied list, which is written out before it is changed. Ideal note, freeze keys and bake
 * block share the keyboard, so a note or freeze-key edit looks at the others.
 */
#include "model/apply_edit.h"

#include <cmath>
#include <cstring>

#include "model/bake_block.h"
#include "model/default_patch.h"
#include "model/envelope.h"
#include "model/modules.h"
#include "model/numeric.h"
#include "model/rack_edit.h"
#include "model/routes.h"
#include "model/sanitize.h"
#include "model/shapes.h"

namespace velmorant::ui {

namespace {

using detail::clamp;
using detail::finite;

bool in_range(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// A negative key means no block. A block at 60 with 2 below and 3 above covers 58..63.
bool in_bake_block(const BakeBlock& bake, int32_t key) {
    if (bake.key < 0) return false;
    // Wide arithmetic: a block read from elsewhere may hold any numbers.
    const int64_t lo = int64_t{bake.key} - bake.below;
    const int64_t hi = int64_t{bake.key} + bake.above;
    return key >= lo && key <= hi;
}

// Free slots hold a negative key, so this is asked only with keys from 0 up; -1 would match a free
// slot.
bool is_freeze_key(const Patch& patch, int32_t key) {
    for (const FreezeKey& freeze : patch.freeze_keys) {
        if (freeze.key == key) return true;
    }
    return false;
}

int32_t used_routes(const Patch& patch) {
    return clamp(patch.routes.count, 0, kMaxRoutes);
}
// An implied list counts as 0 here, so order_position finds nothing in it; ensure_listed writes
// the list out first.
int32_t listed_count(const Patch& patch) {
    return clamp(patch.mod_order.count, 0, kModulators);
}

int32_t order_position(const Patch& patch, int32_t modulator) {
    const int32_t count = listed_count(patch);
    for (int32_t i = 0; i < count; ++i) {
        if (patch.mod_order.items[i] == modulator) return i;
    }
    return -1;
}

// Position of a modulator in the list, materialising an implied list first; -1 when not listed
// (and then nothing was changed).
int32_t ensure_listed(Patch& patch, int32_t modulator) {
    if (!in_range(modulator, 0, kModulators - 1)) return -1;
    if (patch.mod_order.count == -1) {
        // Refused before the list is written out, so a modulator outside 0..10 changes nothing.
        if (modulator >= kImpliedModulators) return -1;
        materialise_mod_order(patch);
    }
    return order_position(patch, modulator);
}

void set_module_param(ModuleData& module, const Edit& edit) {
    // The type is tested first because module_info is looked up by it. The value has only to be
    // finite; no range is applied here.
    if (!valid_module_type(module.type)) return;
    if (edit.sub < 0 || edit.sub >= module_info(module.type).param_count || !finite(edit.value)) return;
    module.params[edit.sub] = edit.value;
}

// Expects a finite value, which apply_edit has checked. Whatever member was set, the last step
// clears the blend unless kind and wave allow one, so changing a BLEND oscillator from wave 4 to
// wave 2 also sets its blend to 0.
void set_oscillator_member(Oscillator& osc, int32_t sub, float value) {
    const bool sampler = osc.kind == OscKind::Sampler;
    switch (static_cast<OscMember>(sub)) {
    case OscMember::On:
        osc.on = value > 0.5f ? 1 : 0;
        break;
    case OscMember::Wave:
        osc.wave = detail::truncate_within(value, 0, osc.kind == OscKind::Wavetable ? 11 : 7);
        break;
    case OscMember::HighCut:
        osc.high_cut = clamp(value, 20.0f, 20000.0f);
        break;
    case OscMember::Blend:
        osc.blend = clamp(value, 0.0f, 1.0f);
        break;
    case OscMember::WtPosition:
        osc.wt_position = clamp(value, 0.0f, 1.0f);
        break;
    case OscMember::Octave:
        osc.octave = clamp(value, -3.0f, 3.0f);
        break;
    case OscMember::Semitone:
        osc.semitone = clamp(value, -12.0f, 12.0f);
        break;
    case OscMember::Fine:
        osc.fine = clamp(value, -100.0f, 100.0f);
        break;
    case OscMember::Phase:
        osc.phase = clamp(value, 0.0f, 360.0f);
        break;
    case OscMember::Level:
        osc.level = clamp(value, 0.0f, 1.0f);
        break;
    case OscMember::SampleRoute:
        if (sampler) osc.sample_route = detail::truncate_within(value, 0, 1);
        break;
    case OscMember::SamplePitch:
        if (sampler) osc.sample_pitch = detail::truncate_within(value, 0, 1);
        break;
    case OscMember::RootKey:
        if (sampler) osc.root_key = detail::truncate_within(value, 0, 127);
        break;
    case OscMember::SampleTrigger:
        if (sampler) osc.sample_trigger = detail::truncate_within(value, 0, 2);
        break;
    case OscMember::SampleLength:
        if (sampler) osc.sample_length = clamp(value, 0.0f, 1.0f);
        break;
    default:
        break;
    }
    // Only a BLEND oscillator on one of the two blending waves has a blend at all.
    if (!(osc.kind == OscKind::Blend && (osc.wave == 4 || osc.wave == 5))) osc.blend = 0.0f;
}

void set_sample(Oscillator& osc, const char (&text)[kSampleRefBytes]) {
    const void* end = std::memchr(text, 0, kSampleRefBytes);
    if (end == nullptr) return;
    const size_t length = static_cast<const char*>(end) - text;
    // Compared before the overwrite: another sample starts at full length, while setting the same
    // one again keeps its length.
    if (std::strncmp(osc.sample, text, kSampleRefBytes) != 0) osc.sample_length = 1.0f;
    // The whole array is zeroed first; that supplies the terminator, which the copy leaves out,
    // and removes the tail of a longer old text.
    std::memset(osc.sample, 0, kSampleRefBytes);
    std::memcpy(osc.sample, text, length);
}

// Clearing the note also removes the bake block. The value is cut toward zero, so 60.9 gives 60
// and -0.5 gives 0; only -1 and below clear.
void set_ideal_note(Patch& patch, float value) {
    if (value < -1.0f) {
        patch.ideal_note = -1;
        patch.bake.key = -1;
        return;
    }
    // Both ends are dealt with before the conversion, so a finite value such as 1e30 gives 127
    // instead of an undefined result.
    const int32_t n = value > 127.0f ? 127 : static_cast<int32_t>(value);
    if (n == -1) {
        patch.ideal_note = -1;
        patch.bake.key = -1;
        return;
    }
    if (!is_freeze_key(patch, n) && !in_bake_block(patch.bake, n)) {
        patch.ideal_note = n;
        return;
    }
    // The key is taken: keep a note that was set; without one the block loses its anchor.
    if (patch.ideal_note < 0) patch.bake.key = -1;
}

// Index is the key, sub tells removal from setting, and value is the position.
void edit_freeze_key(Patch& patch, const Edit& edit) {
    const int32_t key = edit.index;
    if (edit.sub == sub_of(FreezeKeyAction::Remove)) {
        if (key < 0) return;
        for (FreezeKey& freeze : patch.freeze_keys) {
            if (freeze.key == key) {
                freeze = FreezeKey{-1, 0.0f};
                return;
            }
        }
        return;
    }
    if (!finite(edit.value) || edit.value < 0.0f || !in_range(key, 0, 127)) return;
    // A key has one role at a time: ideal note, part of the block or freeze key. Keys from
    // kFirstPitchKey to kLastPitchKey cannot be frozen at all.
    if (key == patch.ideal_note || in_bake_block(patch.bake, key)) return;
    if (in_range(key, kFirstPitchKey, kLastPitchKey)) return;
    FreezeKey* slot = nullptr;
    for (FreezeKey& freeze : patch.freeze_keys) {
        if (freeze.key == key) {
            slot = &freeze;
            break;
        }
    }
    // A slot that already holds the key is preferred over a free one, so this edit never stores a
    // key twice, which read_freeze_key would refuse. With no free slot the edit is dropped.
    if (slot == nullptr) {
        for (FreezeKey& freeze : patch.freeze_keys) {
            if (freeze.key < 0) {
                slot = &freeze;
                break;
            }
        }
    }
    if (slot == nullptr) return;
    *slot = FreezeKey{key, edit.value};
}

void edit_bake_block(Patch& patch, const Edit& edit) {
    if (edit.index == -1) {
        patch.bake.key = -1;
        return;
    }
    if (!finite(edit.value)) return;
    // Limited before rounding so that no value reaches an integer conversion out of range; every
    // value outside -1..13 is refused by the block check either way.
    const float above = std::round(clamp(edit.value, -1.0f, 13.0f));
    // Key 60, sub 2 and value 2.6 give a block of 58..63. A block with a problem leaves the old
    // one in place.
    const BakeBlock candidate{edit.index, edit.sub, static_cast<int32_t>(above)};
    if (bake_block_problem(patch, candidate) == nullptr) patch.bake = candidate;
}

void edit_route(Patch& patch, const Edit& edit) {
    const int32_t count = used_routes(patch);
    auto& items = patch.routes.items;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].source != edit.index || items[i].target != edit.sub) continue;
        if (edit.value > 0.5f) {
            for (int32_t j = i; j + 1 < count; ++j) items[j] = items[j + 1];
            items[count - 1] = RouteData{};
            patch.routes.count = count - 1;
        } else {
            RouteData route = edit.links.routes[0];
            // Source and target come from the edit, not from the new data, so a replacement cannot
            // turn into a route for another pair. If the values are refused, the old route stays.
            route.source = edit.index;
            route.target = edit.sub;
            if (sanitize_route_values(route)) items[i] = route;
        }
        return;
    }
}

void edit_macro(Patch& patch, const Edit& edit) {
    // The range is tested first because the flags and macros are indexed by it. An envelope
    // modulator has no macro values to edit.
    if (!in_range(edit.index, 0, kModulators - 1) || !modulator_listed(patch, edit.index)) return;
    if (patch.mod_is_macro[edit.index] == 0 || !finite(edit.value)) return;
    MacroData& macro = patch.macros[edit.index];
    switch (static_cast<MacroMember>(edit.sub)) {
    case MacroMember::Depth:
        // Depth and value have the same limits as in read_macro, so an edited number is read back
        // unchanged.
        macro.depth = clamp(edit.value, kMacroMinDepth, kMacroMaxDepth);
        break;
    case MacroMember::Value:
        macro.value = clamp(edit.value, 0.0f, 1.0f);
        break;
    case MacroMember::Manual:
        macro.manual = edit.value > 0.5f ? 1 : 0;
        break;
    default:
        break;
    }
}

void insert_edit_module(Patch& patch, const Edit& edit) {
    if (!valid_module_type(edit.module.type) || edit.module.id > kMaxModuleId) return;
    ModuleData module = edit.module;
    sanitize_module(module);
    if (insert_module(patch.rack, module, edit.sub)) sanitize_routes(patch);
}

void reset_rack(Patch& patch) {
    patch.rack = default_rack();
    // Oscillator level links do not depend on the rack; every other link named the old rack.
    const int32_t count = used_routes(patch);
    auto& items = patch.routes.items;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The target splits into a slot id and a parameter: kOscSlotBase + 2 with parameter 0 is
        // the level of oscillator slot 2 and is kept, any other parameter is dropped. Writing at
        // kept never overtakes the read at i.
        const int32_t slot = target_slot_id(items[i].target) - kOscSlotBase;
        if (in_range(slot, 0, kOscillatorSlots - 1) && target_param(items[i].target) == 0)
            items[kept++] = items[i];
    }
    patch.routes.count = kept;
    sanitize_routes(patch);
}

void add_oscillator(Patch& patch, const Edit& edit) {
    if (!in_range(edit.index, 0, kOscillatorSlots - 1) || !in_range(edit.sub, 1, 4)) return;
    if (patch.oscillators[edit.index].kind != OscKind::Empty) return;
    // A list that is full or has a broken count is refused, so the append below stays inside the
    // array.
    if (!in_range(patch.osc_order.count, 0, kOscillatorSlots - 1)) return;
    const auto kind = static_cast<OscKind>(edit.sub);
    const bool sampler = kind == OscKind::Sampler;
    Oscillator osc = Oscillator();
    osc.wave = kind == OscKind::Blend ? 2 : 0;
    osc.on = 1;
    osc.pitch_follow = (!sampler && patch.pitch.follow_mask == 0) ? 1 : 0;
    osc.level = sampler ? 1.0f : 0.5f;
    osc.high_cut = 20000.0f;
    osc.attack = 10.0f;
    osc.hold = 0.0f;
    osc.decay = 350.0f;
    osc.sustain = 0.7f;
    osc.release = 450.0f;
    osc.kind = kind;
    osc.root_key = 60;
    osc.sample_length = 1.0f;
    sanitize_oscillator(osc, edit.index);
    patch.oscillators[edit.index] = osc;
    patch.osc_order.items[patch.osc_order.count++] = edit.index;
}

void remove_oscillator(Patch& patch, int32_t slot) {
    if (!in_range(slot, 0, kOscillatorSlots - 1) || patch.oscillators[slot].kind == OscKind::Empty) return;
    const int32_t count = clamp(patch.osc_order.count, 0, kOscillatorSlots);
    auto& order = patch.osc_order.items;
    // Copies the kept entries forward, so each occurrence of the slot goes: 0, 5, 2 without 5
    // becomes 0, 2 and the rest is zeroed.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (order[i] != slot) order[kept++] = order[i];
    }
    for (int32_t i = kept; i < kOscillatorSlots; ++i) order[i] = 0;
    patch.osc_order.count = kept;
    patch.oscillators[slot] = Oscillator();
    sanitize_routes(patch);
}

// Indexes without a check, so callers pass a modulator already in range. The writer leaves out a
// macro with these values.
void reset_macro(Patch& patch, int32_t modulator) {
    patch.macros[modulator] = MacroData{1.0f, 0.0f, 0};
}

void add_modulator(Patch& patch, const Edit& edit) {
    const int32_t m = edit.index;
    if (patch.mod_order.count == -1) {
        // An implied list holds 0..10, so 11 is the one modulator that can follow.
        if (m != kImpliedModulators) return;
        materialise_mod_order(patch);
    } else {
        const int32_t count = patch.mod_order.count;
        if (!in_range(count, 0, kModulators - 1)) return;
        // The edit must name the lowest free modulator from 3 up: with 0, 1, 2, 3 and 5 listed,
        // only 4 is accepted.
        int32_t accepted = -1;
        // Modulators 0..2 belong to the first oscillators and never come back once removed.
        for (int32_t candidate = 3; candidate < kModulators && accepted < 0; ++candidate) {
            if (order_position(patch, candidate) < 0) accepted = candidate;
        }
        if (accepted < 0 || m != accepted) return;
    }
    patch.mod_order.items[patch.mod_order.count++] = m;
    const bool macro = edit.sub != 0;
    patch.mod_is_macro[m] = macro ? 1 : 0;
    patch.mod_mode[m] = macro ? 1 : 0;
    reset_macro(patch, m);
    // The number may have been used before, so the envelope starts again as a two-point ramp from
    // 0 to 1.
    EnvData& env = patch.envelopes[m];
    env.on = 1;
    env.loop = 0;
    env.length = 1.0f;
    env.count = 2;
    env.points[0] = {0.0f, 0.0f, 0.0f, 1};
    env.points[1] = {1.0f, 1.0f, 0.0f, 1};
    write_env(patch, m, read_env(patch, m));
}

void remove_modulator(Patch& patch, int32_t m) {
    // An implied list is written out first, since it has no way to leave one modulator out.
    const int32_t at = ensure_listed(patch, m);
    if (at < 0) return;
    auto& order = patch.mod_order.items;
    const int32_t count = listed_count(patch);
    for (int32_t i = at; i + 1 < count; ++i) order[i] = order[i + 1];
    order[count - 1] = 0;
    patch.mod_order.count = count - 1;
    patch.mod_is_macro[m] = 0;
    reset_macro(patch, m);
    patch.envelopes[m].on = 0;
    sanitize_routes(patch);
}

void move_modulator(Patch& patch, int32_t m, int32_t position) {
    const int32_t from = ensure_listed(patch, m);
    if (from < 0) return;
    const int32_t to = clamp(position, 0, listed_count(patch) - 1);
    auto& order = patch.mod_order.items;
    // At most one of the two loops runs, depending on the direction. Moving 3 to position 2 in 3,
    // 4, 5, 6 shifts 4 and 5 forward and gives 4, 5, 3, 6.
    for (int32_t i = from; i < to; ++i) order[i] = order[i + 1];
    for (int32_t i = from; i > to; --i) order[i] = order[i - 1];
    order[to] = m;
}

void set_modulator_mode(Patch& patch, int32_t m, int32_t mode) {
    if (ensure_listed(patch, m) < 0) return;
    // An edit cannot bring back the mode 0 that a new envelope starts with.
    patch.mod_mode[m] = clamp(mode, 1, 3);
    // An envelope's loop flag repeats the mode and is kept in step with it; a macro's is left
    // alone.
    if (patch.mod_is_macro[m] == 0)
        patch.envelopes[m].loop = patch.mod_mode[m] == static_cast<int32_t>(Timing::Loop) ? 1 : 0;
}

// Drops every route of the macro, then appends the new ones until the edit or the list runs out.
// With 10 routes, 4 of them from this macro, and 2 new ones, 8 remain before sanitising and the
// last two places are cleared.
void replace_macro_routes(Patch& patch, const Edit& edit) {
    const int32_t m = edit.index;
    if (!modulator_listed(patch, m) || patch.mod_is_macro[m] == 0) return;
    const int32_t count = used_routes(patch);
    auto& items = patch.routes.items;
    int32_t size = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].source != m) items[size++] = items[i];
    }
    const int32_t incoming = clamp(edit.route_count, 0, kEditRoutes);
    for (int32_t i = 0; i < incoming && size < kMaxRoutes; ++i) items[size++] = edit.routes[i];
    for (int32_t i = size; i < count; ++i) items[i] = RouteData{};
    patch.routes.count = size;
    sanitize_routes(patch);
    // Routes past the first 35 are stored only with an explicit list; keep the patch storable.
    if (patch.routes.count > kRoutesWithoutModList && patch.mod_order.count == -1)
        materialise_mod_order(patch);
}

void set_oscillator_timing(Patch& patch, const Edit& edit) {
    if (!in_range(edit.index, 0, kOscillatorSlots - 1) || !finite(edit.value)) return;
    Oscillator& osc = patch.oscillators[edit.index];
    if (osc.kind == OscKind::Empty) return;
    if (edit.sub == sub_of(TimingMember::PhaseSync)) osc.phase_sync = edit.value > 0.5f ? 1 : 0;
    if (edit.sub == sub_of(TimingMember::Retrigger))
        osc.retrigger = detail::truncate_or_zero(edit.value, 0, 2);
}

} // namespace

void apply_edit(Patch& patch, const Edit& edit) {
    // Looked up for every kind, though the index may mean something else; only the module cases
    // use the result.
    const int32_t found = find_module(patch.rack, edit.index);
    ModuleData* module = found >= 0 ? &patch.rack.modules[found] : nullptr;
    const bool modulator = in_range(edit.index, 0, kModulators - 1);

    switch (static_cast<EditKind>(edit.kind)) {
    case EditKind::ModuleParam:
        if (module != nullptr) set_module_param(*module, edit);
        break;
    case EditKind::EqBand:
        if (module != nullptr && module->type == ModuleType::Eq && in_range(edit.sub, 0, kEqBands - 1)) {
            BandData band = edit.band;
            sanitize_band(band);
            module->bands[edit.sub] = band;
        }
        break;
    case EditKind::ModuleEnabled:
        if (module != nullptr) module->enabled = edit.value > 0.5f ? 1 : 0;
        break;
    case EditKind::ShaperCurve:
        if (module != nullptr && module->type == ModuleType::Waveshaper) {
            ShaperData shaper = edit.shaper;
            sanitize_shaper(shaper);
            module->shaper = shaper;
        }
        break;
    case EditKind::EnvelopeShape:
        if (modulator) {
            EnvShape shape = edit.shape;
            sanitize_env(shape, kEnvPoints);
            write_env(patch, edit.index, shape);
        }
        break;
    case EditKind::EnvelopeLength:
        if (modulator && finite(edit.value))
            patch.envelopes[edit.index].length = clamp(edit.value, 1.0f, 4.0f);
        break;
    case EditKind::EnvelopeLinks:
        if (modulator) write_links(patch, edit.index, edit.links);
        break;
    case EditKind::OscMember:
        if (in_range(edit.index, 0, kOscillatorSlots - 1) && finite(edit.value) &&
            patch.oscillators[edit.index].kind != OscKind::Empty) {
            set_oscillator_member(patch.oscillators[edit.index], edit.sub, edit.value);
        }
        break;
    case EditKind::OscSample:
        if (in_range(edit.index, 0, kOscillatorSlots - 1) &&
            patch.oscillators[edit.index].kind == OscKind::Sampler) {
            set_sample(patch.oscillators[edit.index], edit.sample);
        }
        break;
    case EditKind::LegacyTiming:
        if (!finite(edit.value)) break;
        if (edit.sub == sub_of(TimingMember::PhaseSync)) patch.legacy_phase_sync = edit.value > 0.5f ? 1 : 0;
        if (edit.sub == sub_of(TimingMember::Retrigger))
            patch.legacy_retrigger = detail::truncate_or_zero(edit.value, 0, 2);
        break;
    case EditKind::IdealNote:
        if (finite(edit.value)) set_ideal_note(patch, edit.value);
        break;
    case EditKind::Bpm:
        // Limited before rounding: a finite value such as 1e30 must never reach an integer.
        if (finite(edit.value)) {
            // Below 1 means no tempo and stores 0. From 1 up the value is limited to the
            // recommended range, so the stored tempo is one that the blob reader accepts.
            patch.bpm = edit.value < 1.0f ? 0
                                          : static_cast<int32_t>(std::round(
                                                clamp(edit.value, static_cast<float>(kMinRecommendedBpm),
                                                      static_cast<float>(kMaxRecommendedBpm))));
        }
        break;
    case EditKind::SetFreezeKey:
        edit_freeze_key(patch, edit);
        break;
    case EditKind::SetBakeBlock:
        edit_bake_block(patch, edit);
        break;
    case EditKind::Route:
        edit_route(patch, edit);
        break;
    case EditKind::Macro:
        edit_macro(patch, edit);
        break;
    case EditKind::InsertModule:
        insert_edit_module(patch, edit);
        break;
    case EditKind::RemoveModule:
        // Routes are checked only after the module is really gone, since its links lose their
        // target.
        if (module != nullptr && remove_module(patch.rack, edit.index)) sanitize_routes(patch);
        break;
    case EditKind::MoveModule:
        move_module(patch.rack, edit.index, edit.sub);
        break;
    case EditKind::ResetRack:
        reset_rack(patch);
        break;
    case EditKind::AddOscillator:
        add_oscillator(patch, edit);
        break;
    case EditKind::RemoveOscillator:
        remove_oscillator(patch, edit.index);
        break;
    case EditKind::AddModulator:
        add_modulator(patch, edit);
        break;
    case EditKind::RemoveModulator:
        remove_modulator(patch, edit.index);
        break;
    case EditKind::MoveModulator:
        move_modulator(patch, edit.index, edit.sub);
        break;
    case EditKind::ModulatorMode:
        set_modulator_mode(patch, edit.index, edit.sub);
        break;
    case EditKind::MacroRoutes:
        if (modulator) replace_macro_routes(patch, edit);
        break;
    case EditKind::OscTiming:
        set_oscillator_timing(patch, edit);
        break;
    case EditKind::PitchOn:
        // A NaN fails the comparison and switches the pitch off, so no finite test is needed.
        patch.pitch.on = edit.value > 0.5f ? 1 : 0;
        break;
    default:
        break;
    }
}

} // namespace velmorant::ui
