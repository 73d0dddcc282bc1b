// Test-side patch-blob encoder for every version the reader accepts, written field by field from the
// stored layouts. It shares no code with the writer under test: fixtures of versions 7 to 10 exist
// only here, and version 11 cross-checks the writer. It assumes a sanitised patch and applies no
// limits; tests that need damaged blobs edit the sections before joining them.
#pragma once

#include "model/patch.h"
#include "tests/io/test_bytes.h"

#include <cstring>
#include <vector>

namespace velmorant::test {

// Keeps every section in a buffer of its own, so a test can replace, cut or empty one before
// join() lines them up. An empty buffer adds no bytes; that is how a section the version lacks, or
// an optional one that is absent, stays out of the blob.
struct BlobSections {
    Bytes body;        // envelopes 0..10, route count, route heads 0..34
    Bytes oscillators; // the version's oscillator section
    Bytes legacy;      // patch-wide phase sync and retrigger
    Bytes rack;
    Bytes ideal; // version 9 and up
    Bytes mod1;  // version 8 and up, when the list is materialised
    Bytes bpm1;
    Bytes ptc1;   // version 10 and up
    Bytes osc1;   // version 11 and up
    Bytes chunks; // version 11 and up: FRZ1, BKE2, MTN1, RTX1/RTX2

    std::vector<std::uint8_t> join() const {
        Bytes all;
        // The list order is the stored order. Bytes added to the end of a section land in front of
        // the next non-empty one, so damage meant for the tail of a version 11 blob belongs in
        // chunks.
        for (Bytes const* part :
             {&body, &oscillators, &legacy, &rack, &ideal, &mod1, &bpm1, &ptc1, &osc1, &chunks})
            all.append(*part);
        return all.data;
    }
};

inline void encode_point(Bytes& out, ShapePt const& point) {
    out.f32(point.x).f32(point.y).f32(point.curve).i32(point.kind);
}

// Writes every point of the array whatever count says, so the size is fixed: 10 bytes of head and
// 16 points of 16 bytes give 266. The read tests find the route count at 11 * 266 = 2926 and rely
// on this.
inline void encode_env(Bytes& out, EnvData const& env) {
    out.u8(env.on).u8(env.loop).f32(env.length).i32(env.count);
    for (ShapePt const& point : env.points) encode_point(out, point);
}

// Leaves out offset, curve and range, which version 11 alone stores, in the RTX chunks.
inline void encode_route_head(Bytes& out, RouteData const& route) {
    out.i32(route.source).i32(route.target).f32(route.depth).i32(route.bipolar);
}

// The part common to all kinds is 60 bytes; a Sampler adds its settings and a text without a
// closing zero, whose length stands before it. phase_sync and retrigger are not here: they go in
// the legacy and OSC1 sections.
inline Bytes osc_payload(ui::Oscillator const& osc) {
    Bytes out;
    out.u8(osc.on).i32(osc.wave).f32(osc.high_cut).f32(osc.blend).f32(osc.wt_position).f32(osc.octave);
    out.f32(osc.semitone).f32(osc.fine).f32(osc.phase).f32(osc.level);
    out.u8(osc.adsr_on).u8(osc.adsr_mode);
    out.f32(osc.attack).f32(osc.hold).f32(osc.decay).f32(osc.sustain).f32(osc.release);
    out.u8(osc.pitch_follow);
    if (osc.kind == ui::OscKind::Sampler) {
        out.i32(osc.sample_route).i32(osc.sample_pitch).i32(osc.root_key).i32(osc.sample_trigger);
        auto const length = static_cast<std::int32_t>(strnlen(osc.sample, 255));
        out.i32(length).chars({osc.sample, static_cast<std::size_t>(length)});
        out.f32(osc.sample_length);
    }
    return out;
}

// The length in front lets a reader step over a payload it does not use or that is longer than it
// expects.
inline void encode_framed(Bytes& out, Bytes const& payload) {
    out.i32(static_cast<std::int32_t>(payload.size())).append(payload);
}

inline Bytes module_payload(ui::ModuleData const& module) {
    Bytes out;
    out.u8(module.enabled);
    int const params = ui::kModules[static_cast<int>(module.type)].param_count;
    for (int i = 0; i < params; ++i) out.f32(module.params[i]);
    if (module.type == ui::ModuleType::Eq) {
        out.i32(module.side)
            .i32(module.band_count)
            .f32(module.gain_limit)
            .u8(module.side_variant)
            .i32(module.role);
        for (BandData const& b : module.bands) {
            out.u8(b.on).i32(b.type).f32(b.freq).f32(b.gain).f32(b.q).f32(b.slope).f32(b.spread);
            out.f32(b.comb_feedback).f32(b.comb_mix);
        }
        // After the band records the remaining values go field by field: legacy_wide of all bands,
        // then peaks of all bands, and so on.
        for (BandData const& b : module.bands) out.f32(b.legacy_wide);
        for (BandData const& b : module.bands) out.i32(b.peaks);
        for (BandData const& b : module.bands) out.i32(b.spread_mode);
        for (BandData const& b : module.bands) out.i32(b.spread_dir);
    } else if (module.type == ui::ModuleType::Waveshaper) {
        out.i32(module.shaper.count);
        for (float x : module.shaper.x) out.f32(x);
        for (float y : module.shaper.y) out.f32(y);
    }
    return out;
}

inline Bytes rack_section(ui::Rack const& rack) {
    Bytes out;
    out.i32(rack.count);
    for (int i = 0; i < rack.count; ++i) {
        ui::ModuleData const& module = rack.modules[i];
        out.i32(static_cast<std::int32_t>(module.type)).i32(module.id);
        encode_framed(out, module_payload(module));
    }
    return out;
}

inline BlobSections encode_sections(ui::Patch const& p, int version) {
    BlobSections s;
    for (int e = 0; e < 11; ++e) encode_env(s.body, p.envelopes[e]);
    s.body.i32(p.routes.count);
    // Always 35 heads, used or not; routes.count in front tells how many of them count. With 40
    // routes the other five follow in MOD1.
    for (int r = 0; r < 35; ++r) encode_route_head(s.body, p.routes.items[r]);

    // Version 7 has no count, slot number, kind or payload length: three bare records of 37 bytes,
    // where the position alone tells the kind.
    if (version == 7) {
        for (int k = 0; k < 3; ++k) {
            ui::Oscillator const& osc = p.oscillators[k];
            s.oscillators.u8(osc.on).i32(osc.wave).f32(osc.high_cut).f32(osc.blend).f32(osc.wt_position);
            s.oscillators.f32(osc.octave).f32(osc.semitone).f32(osc.fine).f32(osc.phase).f32(osc.level);
        }
    } else {
        s.oscillators.i32(p.osc_order.count);
        for (int i = 0; i < p.osc_order.count; ++i) {
            int const slot = p.osc_order.items[i];
            ui::Oscillator const& osc = p.oscillators[slot];
            s.oscillators.i32(slot).i32(static_cast<std::int32_t>(osc.kind));
            encode_framed(s.oscillators, osc_payload(osc));
        }
    }
    s.legacy.u8(p.legacy_phase_sync).i32(p.legacy_retrigger);
    s.rack = rack_section(p.rack);
    if (version >= 9) s.ideal.i32(p.ideal_note);
    // A negative count means the list is implied and no MOD1 is written. Envelopes 11 to 18 and
    // routes from 35 on then have no place in the blob, so a test that needs them must give the
    // patch a list.
    if (version >= 8 && p.mod_order.count >= 0) {
        s.mod1.tag("MOD1").i32(p.mod_order.count);
        for (int i = 0; i < p.mod_order.count; ++i) s.mod1.i32(p.mod_order.items[i]);
        for (int m = 0; m < 19; ++m) s.mod1.u8(p.mod_is_macro[m]).i32(p.mod_mode[m]);
        for (int e = 11; e < 19; ++e) encode_env(s.mod1, p.envelopes[e]);
        for (int r = 35; r < p.routes.count; ++r) encode_route_head(s.mod1, p.routes.items[r]);
    }
    if (p.bpm > 0) s.bpm1.tag("BPM1").i32(p.bpm);
    if (version >= 10) {
        PitchData const& pitch = p.pitch;
        s.ptc1.tag("PTC1").f32(p.level).u8(pitch.on).u8(pitch.envelope).u8(pitch.loop);
        s.ptc1.f32(pitch.amount).f32(pitch.attack).f32(pitch.decay).f32(pitch.sustain).f32(pitch.reserved);
        s.ptc1.f32(pitch.length).i32(pitch.follow_mask).i32(pitch.count);
        for (ShapePt const& point : pitch.points) encode_point(s.ptc1, point);
    }
    if (version >= 11) {
        s.osc1.tag("OSC1");
        for (ui::Oscillator const& osc : p.oscillators) s.osc1.u8(osc.phase_sync).i32(osc.retrigger);
        for (ui::FreezeKey const& freeze : p.freeze_keys) {
            if (freeze.key >= 0) s.chunks.tag("FRZ1").i32(freeze.key).f32(freeze.position);
        }
        if (p.bake.key >= 0) s.chunks.tag("BKE2").i32(p.bake.key).i32(p.bake.below).i32(p.bake.above);
        for (int m = 0; m < 19; ++m) {
            ui::MacroData const& macro = p.macros[m];
            // Only a macro that differs from these values gets a chunk; the reader has to supply
            // them when the chunk is absent.
            bool const plain = macro.depth == 1.0f && macro.value == 0.0f && macro.manual == 0;
            if (p.mod_is_macro[m] != 0 && !plain)
                s.chunks.tag("MTN1").i32(m).f32(macro.depth).f32(macro.value).u8(macro.manual);
        }
        for (int r = 0; r < p.routes.count; ++r) {
            RouteData const& route = p.routes.items[r];
            // The value of range is not stored, only whether it is zero: the tag RTX2 stands for
            // non-zero.
            if (route.offset != 0.0f || route.curve != 0.0f || route.range != 0)
                s.chunks.tag(route.range != 0 ? "RTX2" : "RTX1").i32(r).f32(route.offset).f32(route.curve);
        }
    }
    return s;
}

inline std::vector<std::uint8_t> encode_blob(ui::Patch const& patch, int version) {
    return encode_sections(patch, version).join();
}

} // namespace velmorant::test
