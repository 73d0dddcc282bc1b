// The stored fields of each patch-blob record, listed once in blob order. The writer and the reader
// instantiate the same visitor (over a const or a writable record) with their own action, so the two
// field orders cannot drift apart.
//
// An action is called with a reference to each stored member: `std::uint8_t` for a flag byte,
// `std::int32_t` or `float` for a 4-byte word.
#pragma once

#include "io/reader.h"
#include "model/patch.h"
#include "model/routes.h"

#include <algorithm>
#include <cstdint>

namespace velmorant::ui::io {

// Chunk tags are multi-character constants stored little-endian: MOD1 lands as the bytes "1DOM".
constexpr std::uint32_t blob_tag(char const (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

inline constexpr std::uint32_t kTagMod1 = blob_tag("MOD1");
inline constexpr std::uint32_t kTagBpm1 = blob_tag("BPM1");
inline constexpr std::uint32_t kTagPtc1 = blob_tag("PTC1");
inline constexpr std::uint32_t kTagOsc1 = blob_tag("OSC1");
inline constexpr std::uint32_t kTagFrz1 = blob_tag("FRZ1");
inline constexpr std::uint32_t kTagBke1 = blob_tag("BKE1");
inline constexpr std::uint32_t kTagBke2 = blob_tag("BKE2");
inline constexpr std::uint32_t kTagMtn1 = blob_tag("MTN1");
inline constexpr std::uint32_t kTagRtx1 = blob_tag("RTX1");
inline constexpr std::uint32_t kTagRtx2 = blob_tag("RTX2");

// The fixed body holds the implied modulators' envelopes (0..10) and the routes an implied list may
// carry (0..34); the rest travels in MOD1.
inline constexpr int kBodyEnvelopes = kImpliedModulators;
inline constexpr int kBodyRoutes = kRoutesWithoutModList;

// Framed record counts above this are refused before anything is allocated or looped over.
inline constexpr std::uint32_t kMaxFramedRecords = 1024;

// The reader's action: every field through one cursor; a field past the end keeps its value.
struct ReadField {
    Reader& reader;

    template <typename T> void operator()(T& value) const { reader.get(value); }
};

// One shape point, 16 bytes; envelopes and the pitch block store theirs alike.
template <typename Point, typename Action> void visit_point(Point& point, Action&& act) {
    act(point.x);
    act(point.y);
    act(point.curve);
    act(point.kind);
}

// Envelope record, 266 bytes; all 16 point slots whatever the count.
template <typename Env, typename Action> void visit_env(Env& env, Action&& act) {
    act(env.on);
    act(env.loop);
    act(env.length);
    act(env.count);
    for (auto& point : env.points) visit_point(point, act);
}

// Route head, 16 bytes: offset, curve and range travel in the RTX chunks.
template <typename Route, typename Action> void visit_route(Route& route, Action&& act) {
    act(route.source);
    act(route.target);
    act(route.depth);
    act(route.bipolar);
}

// The first ten oscillator fields: the whole record of version 7, the head of every later payload.
template <typename Osc, typename Action> void visit_osc_head(Osc& osc, Action&& act) {
    act(osc.on);
    act(osc.wave);
    act(osc.high_cut);
    act(osc.blend);
    act(osc.wt_position);
    act(osc.octave);
    act(osc.semitone);
    act(osc.fine);
    act(osc.phase);
    act(osc.level);
}

// Oscillator payload up to the sampler reference, which needs its own length handling.
template <typename Osc, typename Action> void visit_osc(Osc& osc, Action&& act) {
    visit_osc_head(osc, act);
    act(osc.adsr_on);
    act(osc.adsr_mode);
    act(osc.attack);
    act(osc.hold);
    act(osc.decay);
    act(osc.sustain);
    act(osc.release);
    act(osc.pitch_follow);
    if (osc.kind == OscKind::Sampler) {
        act(osc.sample_route);
        act(osc.sample_pitch);
        act(osc.root_key);
        act(osc.sample_trigger);
    }
}

// What a stored oscillator record is read over, so that members a short record lacks keep the
// values of a newly added oscillator.
inline Oscillator fresh_oscillator(OscKind kind) {
    Oscillator osc;
    osc.on = 1;
    osc.kind = kind;
    osc.wave = kind == OscKind::Blend ? 2 : 0;
    osc.level = kind == OscKind::Sampler ? 1.0f : 0.5f;
    osc.high_cut = 20000.0f;
    osc.attack = 10.0f;
    osc.decay = 350.0f;
    osc.sustain = 0.7f;
    osc.release = 450.0f;
    return osc;
}

// MOD1 body. `order` is the list to store (the writer may pass a materialised copy of an implied
// list) and `route_count` the route count already stored in the body; both loops are bounded by the
// model's array sizes whatever the counts say.
template <typename P, typename Order, typename Action>
void visit_modulators(P& patch, Order& order, std::int32_t route_count, Action&& act) {
    act(order.count);
    int const entries = std::clamp<std::int32_t>(order.count, 0, kModulators);
    for (int i = 0; i < entries; ++i) act(order.items[i]);
    for (int m = 0; m < kModulators; ++m) {
        act(patch.mod_is_macro[m]);
        act(patch.mod_mode[m]);
    }
    for (int e = kBodyEnvelopes; e < kModulators; ++e) visit_env(patch.envelopes[e], act);
    int const routes = std::clamp<std::int32_t>(route_count, 0, kMaxRoutes);
    for (int r = kBodyRoutes; r < routes; ++r) visit_route(patch.routes.items[r], act);
}

// PTC1 body, 231 bytes: the patch level, then the pitch block.
template <typename P, typename Action> void visit_pitch(P& patch, Action&& act) {
    act(patch.level);
    auto& pitch = patch.pitch;
    act(pitch.on);
    act(pitch.envelope);
    act(pitch.loop);
    act(pitch.amount);
    act(pitch.attack);
    act(pitch.decay);
    act(pitch.sustain);
    act(pitch.reserved);
    act(pitch.length);
    act(pitch.follow_mask);
    act(pitch.count);
    for (auto& point : pitch.points) visit_point(point, act);
}

// OSC1 body, 40 bytes: phase sync and retrigger of every slot, in slot order.
template <typename P, typename Action> void visit_osc_modes(P& patch, Action&& act) {
    for (auto& osc : patch.oscillators) {
        act(osc.phase_sync);
        act(osc.retrigger);
    }
}

} // namespace velmorant::ui::io

namespace velmorant::ui {

// Module payload: the enabled flag, the kind's parameters, then the EQ or waveshaper extras. The
// later band members are stored as arrays after the bands so that the older band layout stays intact.
// Callers make sure the type is 0..13.
template <typename Module, typename Action> void visit_module(Module& module, Action&& act) {
    act(module.enabled);
    ModuleInfo const& info = module_info(module.type);
    for (int i = 0; i < info.param_count; ++i) act(module.params[i]);
    if (module.type == ModuleType::Eq) {
        act(module.side);
        act(module.band_count);
        act(module.gain_limit);
        act(module.side_variant);
        act(module.role);
        for (auto& band : module.bands) {
            act(band.on);
            act(band.type);
            act(band.freq);
            act(band.gain);
            act(band.q);
            act(band.slope);
            act(band.spread);
            act(band.comb_feedback);
            act(band.comb_mix);
        }
        for (auto& band : module.bands) act(band.legacy_wide);
        for (auto& band : module.bands) act(band.peaks);
        for (auto& band : module.bands) act(band.spread_mode);
        for (auto& band : module.bands) act(band.spread_dir);
    } else if (module.type == ModuleType::Waveshaper) {
        act(module.shaper.count);
        for (auto& x : module.shaper.x) act(x);
        for (auto& y : module.shaper.y) act(y);
    }
}

} // namespace velmorant::ui
