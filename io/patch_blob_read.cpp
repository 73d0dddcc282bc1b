/*
 * Rebuilds a patch by walking the blob's sections in their one fixed order with a main cursor.
 * read_patch hands a heap copy to read_into, which reads the body, the framed oscillator and rack
 * records, the tagged sections and last the loose chunks. Damage to the structure refuses the
 * whole blob, while a framed record that cannot be used is dropped and the rest still loads. Read
 * failures are sticky, so they can be judged after a run of reads and once more at the end. The
 * envelope and route sanitisers run last, over the completed patch.
 */
#include "io/patch_blob.h"

#include "io/blob_fields.h"
#include "model/bake_block.h"
#include "model/envelope.h"
#include "model/make_module.h"
#include "model/numeric.h"
#include "model/rack_edit.h"
#include "model/routes.h"
#include "model/sanitize.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace velmorant::ui {
namespace {

// The cast turns a negative value into a huge one, so one comparison refuses both ends: -1 becomes
// 4294967295 and is above every limit used here.
bool above(std::int32_t value, std::uint32_t limit) {
    return static_cast<std::uint32_t>(value) > limit;
}

// A framed record: its payload gets its own reader and the main reader moves past it. The payload
// reader's failure is never asked: a short payload leaves its missing fields as they started.
bool take_payload(io::Reader& reader, io::Reader& payload) {
    std::int32_t length = 0;
    if (!reader.get(length) || length < 0 || static_cast<std::uint64_t>(length) > reader.remaining())
        return false;
    payload = io::Reader(reader.data + reader.pos, static_cast<std::uint64_t>(length));
    // The cursor moves by the framed length, not by what the payload reader uses, so a longer or
    // shorter payload never shifts the next record.
    reader.pos += static_cast<std::uint64_t>(length);
    return true;
}

void read_sample_ref(Oscillator& osc, io::Reader& payload) {
    std::int32_t length = 0;
    payload.get(length);
    // The limit of kSampleRefBytes - 1 leaves the last byte of the array unwritten. A refused
    // length keeps the sample as it started, and the record itself still loads.
    if (above(length, kSampleRefBytes - 1) || payload.remaining() < static_cast<std::uint64_t>(length))
        return;
    std::memcpy(osc.sample, payload.data + payload.pos, static_cast<std::size_t>(length));
    payload.pos += static_cast<std::uint64_t>(length);
    if (payload.remaining() >= 4) payload.get(osc.sample_length);
}

// Returns false only for a bad count or broken framing. A record with an unusable type or id, or
// an id already present, is skipped after its payload was taken, so the next one is still found.
bool read_rack(Rack& rack, io::Reader& reader) {
    std::int32_t count = 0;
    if (!reader.get(count) || above(count, io::kMaxFramedRecords)) return false;
    rack = Rack{};
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t type = 0;
        std::int32_t id = 0;
        reader.get(type);
        reader.get(id);
        io::Reader payload;
        if (reader.failed || !take_payload(reader, payload)) return false;
        if (above(type, kModuleTypes - 1) || id < 1 || id > kMaxModuleId) continue;
        auto const begin = rack.modules.begin();
        if (std::any_of(begin, begin + rack.count, [id](ModuleData const& m) { return m.id == id; }))
            continue;
        ModuleData module = make_module(static_cast<ModuleType>(type), id, 0);
        visit_module(module, io::ReadField{payload});
        sanitize_module(module);
        // A rack that is full, or full of this kind, refuses the module; the record is then lost.
        insert_module(rack, module, rack.count);
    }
    return true;
}

// MOD1: the modulator list with its flags and modes, envelopes 11..18 and routes 35 and up.
bool read_modulators(Patch& patch, io::Reader& reader) {
    reader.pos += 4;
    // peek returns 0 when fewer than four bytes remain, so a cut-off section passes here and is
    // refused later through the failed flag.
    if (above(reader.peek(), kModulators)) return false;
    io::visit_modulators(patch, patch.mod_order, patch.routes.count, io::ReadField{reader});
    auto const begin = patch.mod_order.items.begin();
    auto const end = begin + std::clamp<std::int32_t>(patch.mod_order.count, 0, kModulators);
    for (auto it = begin; it != end; ++it) {
        if (above(*it, kModulators - 1) || std::find(begin, it, *it) != it) return false;
    }
    for (int m = 0; m < kModulators; ++m) {
        std::int32_t& mode = patch.mod_mode[m];
        // A macro has no mode 0: a stored 0 becomes 1 for a macro and stays 0 for an envelope.
        mode = patch.mod_is_macro[m] != 0 ? std::clamp(mode, 1, 3) : std::clamp(mode, 0, 3);
    }
    return true;
}

bool finite_points(std::array<ShapePt, kPitchPoints> const& points) {
    return std::all_of(points.begin(), points.end(), [](ShapePt const& p) {
        return detail::finite(p.x) && detail::finite(p.y) && detail::finite(p.curve);
    });
}

// Non-finite pitch values are refused, not repaired. A short read is not noticed here; the sticky
// flag catches it at the end of read_into.
bool read_pitch(Patch& patch, io::Reader& reader) {
    std::int32_t tag = 0;
    if (!reader.get(tag) || static_cast<std::uint32_t>(tag) != io::kTagPtc1) return false;
    io::visit_pitch(patch, io::ReadField{reader});
    PitchData const& pitch = patch.pitch;
    return !above(pitch.count, kPitchPoints) && detail::finite(patch.level) && detail::finite(pitch.amount) &&
           detail::finite(pitch.attack) && detail::finite(pitch.decay) && detail::finite(pitch.sustain) &&
           detail::finite(pitch.reserved) && detail::finite(pitch.length) && finite_points(pitch.points);
}

bool read_osc_modes(Patch& patch, io::Reader& reader) {
    std::int32_t tag = 0;
    if (!reader.get(tag) || static_cast<std::uint32_t>(tag) != io::kTagOsc1) return false;
    io::visit_osc_modes(patch, io::ReadField{reader});
    return std::none_of(patch.oscillators.begin(), patch.oscillators.end(),
                        [](Oscillator const& osc) { return above(osc.retrigger, 2); });
}

// Relies on reset_chunk_data having freed every slot, since a key left from the caller's patch
// would count as a duplicate. A repeated key or a lack of free slots refuses the blob.
bool read_freeze_key(Patch& patch, io::Reader& reader) {
    FreezeKey freeze;
    reader.get(freeze.key);
    reader.get(freeze.position);
    if (reader.failed || above(freeze.key, 127) || !detail::finite(freeze.position) || freeze.position < 0.0f)
        return false;
    auto& keys = patch.freeze_keys;
    if (std::any_of(keys.begin(), keys.end(), [&](FreezeKey const& k) { return k.key == freeze.key; }))
        return false;
    auto const free_slot =
        std::find_if(keys.begin(), keys.end(), [](FreezeKey const& k) { return k.key < 0; });
    if (free_slot == keys.end()) return false;
    *free_slot = freeze;
    return true;
}

bool read_bake_block(Patch& patch, io::Reader& reader, bool with_range) {
    if (patch.bake.key >= 0) return false;
    BakeBlock block;
    reader.get(block.key);
    if (with_range) {
        reader.get(block.below);
        reader.get(block.above);
    }
    // Without the range fields, below and above keep the defaults of BakeBlock. Whether the block
    // fits the rest of the patch is settled in read_into, once all chunks are in.
    if (reader.failed || above(block.key, 127) || above(block.below, 12) || above(block.above, 12))
        return false;
    patch.bake = block;
    return true;
}

// A second chunk for the same modulator replaces the first. Finite numbers are pulled into range,
// so a value of 1.5 becomes 1, while NaN or infinity refuses the blob.
bool read_macro(Patch& patch, io::Reader& reader) {
    std::int32_t modulator = -1;
    MacroData macro;
    reader.get(modulator);
    reader.get(macro.depth);
    reader.get(macro.value);
    reader.get(macro.manual);
    if (reader.failed || above(modulator, kModulators - 1) || !detail::finite(macro.depth) ||
        !detail::finite(macro.value))
        return false;
    macro.depth = std::clamp(macro.depth, kMacroMinDepth, kMacroMaxDepth);
    macro.value = std::clamp(macro.value, 0.0f, 1.0f);
    patch.macros[modulator] = macro;
    return true;
}

// The index counts routes as they were stored, so this has to run before sanitize_routes may
// change the list. The tag alone carries the range flag.
bool read_route_extension(Patch& patch, io::Reader& reader, bool range) {
    std::int32_t index = -1;
    float offset = 0.0f;
    float curve = 0.0f;
    reader.get(index);
    reader.get(offset);
    reader.get(curve);
    if (reader.failed || index < 0 || index >= patch.routes.count || !detail::finite(offset) ||
        !detail::finite(curve))
        return false;
    RouteData& route = patch.routes.items[index];
    route.offset = offset;
    route.curve = curve;
    route.range = range ? 1 : 0;
    return true;
}

bool read_chunk(Patch& patch, io::Reader& reader) {
    std::int32_t tag = 0;
    if (!reader.get(tag)) return false;
    switch (static_cast<std::uint32_t>(tag)) {
    case io::kTagFrz1:
        return read_freeze_key(patch, reader);
    case io::kTagBke1:
        return read_bake_block(patch, reader, false);
    case io::kTagBke2:
        return read_bake_block(patch, reader, true);
    case io::kTagMtn1:
        return read_macro(patch, reader);
    case io::kTagRtx1:
        return read_route_extension(patch, reader, false);
    case io::kTagRtx2:
        return read_route_extension(patch, reader, true);
    default:
        // Chunks carry no length, so an unknown tag cannot be stepped over and ends the read.
        return false;
    }
}

// The data that only trailing chunks carry starts from its defaults in every version.
void reset_chunk_data(Patch& patch) {
    for (RouteData& route : patch.routes.items) {
        route.offset = 0.0f;
        route.curve = 0.0f;
        route.range = 0;
    }
    patch.macros.fill(MacroData{});
    patch.freeze_keys.fill(FreezeKey{});
    patch.bake = BakeBlock{};
}

// On false the patch is left half read, so only a working copy may be passed.
bool read_into(Patch& patch, io::Reader& reader, int version) {
    io::ReadField const get{reader};
    for (int e = 0; e < io::kBodyEnvelopes; ++e) io::visit_env(patch.envelopes[e], get);
    get(patch.routes.count);
    // The body has a fixed number of route records whatever the count says; the count is checked
    // further down, before anything is indexed by it.
    for (int r = 0; r < io::kBodyRoutes; ++r) io::visit_route(patch.routes.items[r], get);

    if (version == 7) {
        io::read_oscillators_v7(patch, reader);
    } else if (!io::read_oscillators(patch, reader)) {
        return false;
    }
    get(patch.legacy_phase_sync);
    get(patch.legacy_retrigger);
    patch.legacy_retrigger = std::clamp(patch.legacy_retrigger, 0, 2);

    if (!read_rack(patch.rack, reader)) return false;

    patch.ideal_note = -1;
    if (version >= 9) {
        get(patch.ideal_note);
        if (patch.ideal_note < -1 || patch.ideal_note > 127) return false;
    }

    // A count of -1 marks the implied list and stays when the blob has no modulator section.
    patch.mod_order = ModOrder{-1, {}};
    patch.mod_is_macro.fill(0);
    patch.mod_mode.fill(0);
    if (above(patch.routes.count, kMaxRoutes)) return false;
    if (version >= 8 && !reader.at_end() && static_cast<std::uint32_t>(reader.peek()) == io::kTagMod1) {
        if (!read_modulators(patch, reader)) return false;
    } else if (patch.routes.count > io::kBodyRoutes) {
        // Routes beyond the body are stored in the modulator section, so a larger count without
        // that section has no data behind it.
        return false;
    }

    patch.bpm = 0;
    if (!reader.at_end() && static_cast<std::uint32_t>(reader.peek()) == io::kTagBpm1) {
        reader.pos += 4;
        if (!reader.get(patch.bpm) || patch.bpm < kMinRecommendedBpm || patch.bpm > kMaxRecommendedBpm)
            return false;
    }

    if (version >= 10 && !read_pitch(patch, reader)) return false;
    if (version >= 11) {
        if (!read_osc_modes(patch, reader)) return false;
    } else {
        for (Oscillator& osc : patch.oscillators) {
            osc.phase_sync = patch.legacy_phase_sync;
            osc.retrigger = patch.legacy_retrigger;
        }
    }

    reset_chunk_data(patch);
    if (version >= 11) {
        while (!reader.at_end() && !reader.failed) {
            if (!read_chunk(patch, reader)) return false;
        }
    }
    // A block that clashes with the finished patch is dropped without refusing the blob. The test
    // waits until here because freeze keys may follow the block.
    if (patch.bake.key >= 0 && bake_block_problem(patch, patch.bake) != nullptr) patch.bake = BakeBlock{};

    if (reader.failed || reader.pos != reader.size) return false;

    for (int e = 0; e < kModulators; ++e) {
        EnvShape shape = read_env(patch, e);
        sanitize_env(shape, kEnvPoints);
        write_env(patch, e, shape);
        if (!detail::finite(patch.envelopes[e].length)) patch.envelopes[e].length = 1.0f;
    }
    sanitize_routes(patch);
    return true;
}

} // namespace

bool read_patch(Patch& patch, std::uint8_t const* data, std::uint64_t size, int version) {
    // There is no upper check: the newer sections are tested with >=, so a version of 12 takes the
    // path of 11.
    if (version < kOldestPatchBlobVersion) return false;
    try {
        // The read works on a heap copy, so a refused blob leaves the caller's patch untouched.
        auto work = std::make_unique<Patch>(patch);
        io::Reader reader(data, size);
        if (!read_into(*work, reader, version)) return false;
        patch = *work;
        return true;
    } catch (std::bad_alloc const&) {
        return false;
    }
}

namespace io {

bool read_oscillators(Patch& patch, Reader& reader) {
    patch.oscillators.fill(Oscillator{});
    patch.osc_order = OscOrder{};
    std::int32_t count = 0;
    if (reader.failed || !reader.get(count) || above(count, kMaxFramedRecords)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t slot = 0;
        std::int32_t kind = 0;
        reader.get(slot);
        reader.get(kind);
        Reader payload;
        if (reader.failed || !take_payload(reader, payload)) return false;
        if (kind < 1 || kind > 4) continue;
        Oscillator osc = io::fresh_oscillator(static_cast<OscKind>(kind));
        visit_osc(osc, io::ReadField{payload});
        if (osc.kind == OscKind::Sampler) read_sample_ref(osc, payload);
        // The first record for a slot wins; later ones are dropped, as are those with a slot out
        // of range.
        if (slot < 0 || slot >= kOscillatorSlots || patch.oscillators[slot].kind != OscKind::Empty ||
            patch.osc_order.count >= kOscillatorSlots)
            continue;
        patch.oscillators[slot] = osc;
        sanitize_oscillator(patch.oscillators[slot], slot);
        // List order is record order: records for slots 5 and 2 give the items 5, 2 and a count of
        // 2.
        patch.osc_order.items[patch.osc_order.count++] = slot;
    }
    return true;
}

} // namespace io
} // namespace velmorant::ui
