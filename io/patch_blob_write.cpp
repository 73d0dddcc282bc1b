/*
 * Serialises a patch by running one visitor, Put, through the same visit functions that the reader
 * uses, so both sides share one field order. The fixed body comes first, then the framed
 * oscillator and rack records, the tagged sections and the chunks, in the order read_into expects.
 * Array counts are limited before they are written or looped over, and chunk data at its default
 * is left out.
 */
#include "io/patch_blob.h"

#include "io/blob_fields.h"
#include "io/byte_order.h"
#include "model/numeric.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace velmorant::ui {
namespace {

// Appends each visited field: flag bytes as held, words little-endian bit for bit.
struct Put {
    std::vector<std::uint8_t>& out;

    void operator()(std::uint8_t const& value) const { out.push_back(value); }
    void operator()(std::int32_t const& value) const { word(static_cast<std::uint32_t>(value)); }
    // Bits are copied, not values: -0.0 writes a different word from 0.0, and a NaN is written as
    // it is.
    void operator()(float const& value) const { word(std::bit_cast<std::uint32_t>(value)); }

    void word(std::uint32_t bits) const { io::append_le32(out, bits); }
    // Tags are unsigned, and an unsigned argument to the call operators would be ambiguous between
    // the three overloads; sizes are cast for the same reason.
    void tag(std::uint32_t value) const { word(value); }
};

// A record framed by its payload length; the payload is built first so its length can lead.
template <typename Fill>
void framed(std::vector<std::uint8_t>& out, std::vector<std::uint8_t>& scratch, Fill&& fill) {
    scratch.clear();
    fill(Put{scratch});
    Put{out}(static_cast<std::int32_t>(scratch.size()));
    out.insert(out.end(), scratch.begin(), scratch.end());
}

bool listed_slot(std::int32_t slot) {
    return slot >= 0 && slot < kOscillatorSlots;
}

// The count and the loop use the same test. The reader goes by the count, so a difference between
// them would misplace everything after it.
void put_oscillators(Patch const& patch, std::vector<std::uint8_t>& out) {
    Put const put{out};
    int const listed = std::clamp<std::int32_t>(patch.osc_order.count, 0, kOscillatorSlots);
    auto const begin = patch.osc_order.items.begin();
    // An order entry outside 0..7 names no slot; it is left out rather than read past the slots.
    put(static_cast<std::int32_t>(std::count_if(begin, begin + listed, listed_slot)));
    std::vector<std::uint8_t> payload;
    for (int i = 0; i < listed; ++i) {
        std::int32_t const slot = patch.osc_order.items[i];
        if (!listed_slot(slot)) continue;
        Oscillator const& osc = patch.oscillators[slot];
        put(slot);
        put(static_cast<std::int32_t>(osc.kind));
        framed(out, payload, [&](Put const& field) {
            io::visit_osc(osc, field);
            if (osc.kind != OscKind::Sampler) return;
            // The search stops one byte short of the array, so text without a terminator still
            // gives at most kSampleRefBytes - 1, the longest that read_sample_ref takes. The
            // terminator is not stored: "ab" writes a length of 2 and two bytes.
            char const* const end = std::find(osc.sample, osc.sample + kSampleRefBytes - 1, '\0');
            auto const length = static_cast<std::int32_t>(end - osc.sample);
            field(length);
            field.out.insert(field.out.end(), osc.sample, osc.sample + length);
            field(osc.sample_length);
        });
    }
}

void put_rack(Rack const& rack, std::vector<std::uint8_t>& out) {
    Put const put{out};
    int const held = std::clamp<std::int32_t>(rack.count, 0, kRackSlots);
    auto const begin = rack.modules.begin();
    // A module of an unknown type has no parameter count to write by; it is left out.
    put(static_cast<std::int32_t>(std::count_if(
        begin, begin + held, [](ModuleData const& module) { return valid_module_type(module.type); })));
    std::vector<std::uint8_t> payload;
    for (int i = 0; i < held; ++i) {
        ModuleData const& module = rack.modules[i];
        if (!valid_module_type(module.type)) continue;
        put(static_cast<std::int32_t>(module.type));
        put(module.id);
        framed(out, payload, [&](Put const& field) { visit_module(module, field); });
    }
}

// MOD1 alone carries routes 35 and up. A patch whose list was never materialised but that holds
// more routes is written with the implied list (modulators 0..10) spelled out, which reads back
// to the same modulators and keeps every route.
void put_modulators(Patch const& patch, std::int32_t route_count, std::vector<std::uint8_t>& out) {
    ModOrder order = patch.mod_order;
    if (order.count < 0) {
        // With 35 routes and an implied list nothing is written and the reader keeps -1; a 36th
        // route forces the section.
        if (route_count <= io::kBodyRoutes) return;
        order = ModOrder{};
        order.count = kImpliedModulators;
        for (int m = 0; m < order.count; ++m) order.items[m] = m;
    }
    order.count = std::min<std::int32_t>(order.count, kModulators);
    Put const put{out};
    put.tag(io::kTagMod1);
    io::visit_modulators(patch, std::as_const(order), route_count, put);
}

// A macro left out reads back as MacroData{}, so these values have to stay equal to its defaults.
bool default_macro(MacroData const& macro) {
    return macro.depth == 1.0f && macro.value == 0.0f && macro.manual == 0;
}

void put_chunks(Patch const& patch, std::int32_t route_count, std::vector<std::uint8_t>& out) {
    Put const put{out};
    for (FreezeKey const& freeze : patch.freeze_keys) {
        // The reader refuses a whole blob over one bad key, so free slots and unusable entries are
        // left out.
        if (freeze.key < 0 || freeze.key > 127 || !detail::finite(freeze.position) || freeze.position < 0.0f)
            continue;
        put.tag(io::kTagFrz1);
        put(freeze.key);
        put(freeze.position);
    }
    if (patch.bake.key >= 0 && patch.bake.key <= 127) {
        put.tag(io::kTagBke2);
        put(patch.bake.key);
        put(patch.bake.below);
        put(patch.bake.above);
    }
    for (std::int32_t m = 0; m < kModulators; ++m) {
        MacroData const& macro = patch.macros[m];
        if (patch.mod_is_macro[m] == 0 || default_macro(macro)) continue;
        put.tag(io::kTagMtn1);
        put(m);
        put(macro.depth);
        put(macro.value);
        put(macro.manual);
    }
    for (std::int32_t r = 0; r < route_count; ++r) {
        RouteData const& route = patch.routes.items[r];
        if (route.offset == 0.0f && route.curve == 0.0f && route.range == 0) continue;
        // The range flag has no field of its own; the tag stands for it.
        put.tag(route.range != 0 ? io::kTagRtx2 : io::kTagRtx1);
        put(r);
        put(route.offset);
        put(route.curve);
    }
}

// Room for a default-sized patch, so the usual write does not grow the array.
constexpr std::size_t kTypicalBlobBytes = 16 * 1024;

} // namespace

std::vector<std::uint8_t> write_patch(Patch const& patch) {
    try {
        std::vector<std::uint8_t> out;
        out.reserve(kTypicalBlobBytes);
        Put const put{out};
        for (int e = 0; e < io::kBodyEnvelopes; ++e) io::visit_env(patch.envelopes[e], put);
        // This limited count serves the count field, the modulator section and the chunks, so they
        // cannot disagree.
        std::int32_t const route_count = std::clamp<std::int32_t>(patch.routes.count, 0, kMaxRoutes);
        put(route_count);
        for (int r = 0; r < io::kBodyRoutes; ++r) io::visit_route(patch.routes.items[r], put);
        put_oscillators(patch, out);
        put(patch.legacy_phase_sync);
        put(patch.legacy_retrigger);
        put_rack(patch.rack, out);
        // Limited because the reader refuses a blob with a note outside -1..127: 200 is written as
        // 127.
        put(std::clamp<std::int32_t>(patch.ideal_note, -1, 127));
        put_modulators(patch, route_count, out);
        // A zero or negative tempo writes no section, which the reader takes as 0.
        if (patch.bpm > 0) {
            put.tag(io::kTagBpm1);
            put(std::clamp<std::int32_t>(patch.bpm, kMinRecommendedBpm, kMaxRecommendedBpm));
        }
        // This section and the next are written for every patch, since the reader refuses version
        // 11 without them.
        put.tag(io::kTagPtc1);
        io::visit_pitch(patch, put);
        put.tag(io::kTagOsc1);
        io::visit_osc_modes(patch, put);
        put_chunks(patch, route_count, out);
        return out;
    } catch (std::bad_alloc const&) {
        return {};
    }
}

namespace io {

void write_oscillators(Patch const& patch, std::vector<std::uint8_t>& out) {
    std::size_t const start = out.size();
    try {
        put_oscillators(patch, out);
    } catch (std::bad_alloc const&) {
        // Shrinking back removes a half-written section; an unchanged size is the caller's only
        // sign of failure.
        out.resize(start);
    }
}

} // namespace io
} // namespace velmorant::ui
