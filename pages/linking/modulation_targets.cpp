/*
 * Turns the integer ids of modulation targets and sources into display text and reads how far the
 * sources are running. A target id splits into a slot and a parameter; destination_name looks for
 * an oscillator first and then for a rack module, and builds the text from osc_name or
 * module_short_name. Names that occur more than once get an ordinal by counting equal names in
 * list order, so a name can change when the order does. Nothing is cached: each call walks the
 * patch or rack it is given.
 */
#include "pages/linking/modulation_targets.h"

#include <algorithm>
#include <cstring>

#include "model/routes.h"

namespace velmorant::ui {

namespace {

constexpr auto kAcquire = std::memory_order_acquire;

// The stored count is clamped before the walk, so a count outside 0..kRackSlots cannot lead past
// the array. With a duplicate id the first module wins.
ModuleData const* module_with_id(Rack const& rack, int id) {
    int const count = std::clamp(rack.count, 0, kRackSlots);
    for (int i = 0; i < count; ++i)
        if (rack.modules[i].id == id) return &rack.modules[i];
    return nullptr;
}

const char* osc_base_name(OscKind kind) {
    static constexpr const char* kNames[] = {"OSC", "SUB", "OSC A", "OSC B", "SAMPLER"};
    return kNames[std::clamp(static_cast<int>(kind), 0, 4)];
}

// Also false for a number that is no source, so callers may pass any int.
bool is_macro(Patch const& patch, int source) {
    return source >= 0 && source < kModulators && patch.mod_is_macro[source] != 0;
}

// A running macro outputs its shape at its manual value whatever the note does.
bool running_macro(Patch const& patch, int source) {
    // Indexes the arrays directly, so unlike is_macro it needs a source in 0..kModulators-1.
    return patch.mod_is_macro[source] != 0 && patch.macros[source].manual != 0 &&
           patch.envelopes[source].on != 0;
}

} // namespace

bool valid_target(Patch const& patch, int id) {
    return route_target_valid(patch, id);
}

std::string osc_name(Patch const& patch, int slot) {
    if (slot < 0 || slot >= kOscillatorSlots) return "OSC";
    OscKind const kind = patch.oscillators[slot].kind;
    if (kind == OscKind::Empty) return "OSC";
    // The ordinal counts listed slots of the same kind up to and including this one. With the
    // order 2, 0, 5 and slots 2 and 5 both SUB, slot 2 is "SUB" and slot 5 is "SUB 2". Entries
    // outside the slot range are skipped.
    int const listed = std::clamp(patch.osc_order.count, 0, kOscillatorSlots);
    int ordinal = 0;
    for (int i = 0; i < listed; ++i) {
        int const entry = patch.osc_order.items[i];
        if (entry >= 0 && entry < kOscillatorSlots && patch.oscillators[entry].kind == kind) ++ordinal;
        if (entry == slot) break;
    }
    std::string name = osc_base_name(kind);
    if (ordinal > 1) {
        name += ' ';
        name += std::to_string(ordinal);
    }
    return name;
}

const char* module_short_base(ModuleData const& module) {
    static constexpr const char* kRoles[] = {"EQ", "EQ", "PRE", "POST", "SIDE", "P.SIDE"};
    switch (module.type) {
    case ModuleType::Eq:
        // A role of 1..5 decides the name; any other role falls back to the side, so entry 0 of
        // the table is not read.
        if (module.role >= 1 && module.role <= 5) return kRoles[module.role];
        return module.side == 1 ? "SIDE" : "EQ";
    case ModuleType::Saturator:
        return "SAT";
    case ModuleType::HardClip:
        return "CLIP";
    case ModuleType::TubeSaturator:
        return "TUBE";
    case ModuleType::Distortion:
        return "DIST";
    default:
        return module_info(module.type).name;
    }
}

int name_ordinal(Rack const& rack, int id, const char* (*name)(ModuleData const&)) {
    ModuleData const* module = module_with_id(rack, id);
    if (module == nullptr) return 1;
    const char* const own = name(*module);
    int ordinal = 0;
    int const count = std::clamp(rack.count, 0, kRackSlots);
    for (int i = 0; i < count; ++i) {
        // Compares the texts, not the types: an EQ named "SIDE" by its role and one named so by
        // its side share one numbering.
        if (std::strcmp(name(rack.modules[i]), own) == 0) ++ordinal;
        if (&rack.modules[i] == module) break;
    }
    return ordinal;
}

std::string module_short_name(Rack const& rack, int id) {
    ModuleData const* module = module_with_id(rack, id);
    if (module == nullptr) return "";
    std::string name = module_short_base(*module);
    int const ordinal = name_ordinal(rack, id, module_short_base);
    if (ordinal > 1) {
        name += '#';
        name += std::to_string(ordinal);
    }
    return name;
}

std::string destination_name(Patch const& patch, int target) {
    if (!valid_target(patch, target)) return "?";
    int const slot = target_slot_id(target);
    int const p = target_param(target);
    int const osc = slot - kOscSlotBase;
    // The range checks come first because osc and p index the oscillator array and kOscTargetInfo
    // below.
    if (osc >= 0 && osc < kOscillatorSlots && p < kOscTargets &&
        route_target_valid(patch, osc_target(osc, p)) && patch.oscillators[osc].kind != OscKind::Empty) {
        if (p == 0) return osc_name(patch, osc) + " LEVEL";
        return osc_name(patch, osc) + " " + kOscTargetInfo[p].name;
    }
    ModuleData const* module = module_with_id(patch.rack, slot);
    if (module == nullptr) return "?";
    if (module->type == ModuleType::Eq) {
        static constexpr const char* kWhat[] = {" GAIN", " FREQ", " Q"};
        std::string name = module_short_name(patch.rack, slot);
        name += ' ';
        // EQ parameters come in threes, one group per band: p = 4 gives band 4 / 3 + 1 = 2 and 4 %
        // 3 = 1, so "EQ 2 FREQ".
        name += std::to_string(p / 3 + 1);
        name += kWhat[p % 3];
        return name;
    }
    return module_short_name(patch.rack, slot) + " " + module_info(module->type).params[p].name;
}

bool modulation_now(Patch const& patch, LiveState const* live, float (&values)[kModulators]) {
    if (live == nullptr) return false;
    // A negative number means no preview. Both acquire loads come before the relaxed value reads
    // below, which therefore cannot move ahead of them.
    int const preview = live->preview_modulator.load(kAcquire);
    bool const note_held = live->key_held.load(kAcquire) != 0;
    bool any = false;
    for (int i = 0; i < kModulators; ++i) any = any || running_macro(patch, i);
    if (!any && preview < 0 && !note_held) return false;
    for (int i = 0; i < kModulators; ++i) {
        float const value = live->modulator_values[i].load(std::memory_order_relaxed);
        // While a note is held or this source is previewed, a switched-off source reads 0.
        // Otherwise everything but a running macro reads -1, which callers take as not running.
        if (i == preview || note_held)
            values[i] = patch.envelopes[i].on != 0 ? value : 0.0f;
        else
            values[i] = running_macro(patch, i) ? value : -1.0f;
    }
    return true;
}

std::string source_name(Patch const& patch, int s) {
    if (!is_macro(patch, s)) return "ENV " + std::to_string(s + 1);
    // A negative count stands for the implied list 0, 1, 2 and so on up to kImpliedModulators; the
    // stored items are then not read.
    bool const implied = patch.mod_order.count < 0;
    int const listed = implied ? kImpliedModulators : std::min(patch.mod_order.count, kModulators);
    int ordinal = 0;
    for (int i = 0; i < listed; ++i) {
        int const entry = implied ? i : patch.mod_order.items[i];
        if (is_macro(patch, entry)) ++ordinal;
        if (entry == s) break;
    }
    return "MACRO " + std::to_string(ordinal);
}

} // namespace velmorant::ui
