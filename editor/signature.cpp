// The two redraw signatures the window host compares every frame: the static layer (window and
// layout flags, the patch, the page tree and the overlays) and the live layer (what moves with the
// engine). Computing them reads the patch and the visible tree and allocates nothing beyond the
// one key string of the "split" lookup.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/editor.h"
#include "editor/layer_fade.h"
#include "editor/patch_hash.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

namespace {

constexpr int kFixedEnvelopes = 11; // envelope and route records of the patch's fixed body
// Records past these two counts are fed only for a patch that has a modulator list; the offset,
// curve and range of such routes are fed either way.
constexpr int kFixedRoutes = 35;
constexpr int kHashedOscillatorSlots = 8;

// The slot number is part of the record, so two slots with equal settings that trade places in the
// oscillator order still change the hash.
void hash_oscillator(Oscillator const& osc, int slot, Hash& hash) {
    bool const sampler = osc.kind == OscKind::Sampler;
    hash.i32(slot);
    hash.i32(static_cast<std::int32_t>(osc.kind));
    hash.i32(osc.wave);
    hash.byte(osc.on);
    hash.byte(osc.adsr_on);
    hash.byte(osc.adsr_mode);
    for (float v : {osc.octave, osc.semitone, osc.fine, osc.level, osc.wt_position, osc.blend, osc.phase,
                    osc.high_cut, osc.attack, osc.hold, osc.decay, osc.sustain, osc.release})
        hash_f32(hash, v);
    hash.byte(osc.pitch_follow);
    // Fed for samplers only, so a leftover sample setting on another kind causes no redraw. The
    // kind is already in the hash and tells the two record layouts apart.
    if (sampler) {
        hash.i32(osc.sample_route);
        hash.i32(osc.sample_pitch);
        hash.i32(osc.root_key);
        hash.i32(osc.sample_trigger);
    }
    hash.byte(osc.phase_sync);
    hash.i32(osc.retrigger);
    // A sampler's gain would follow here; the oscillator record carries none.
    if (sampler) hash.bytes(osc.sample, ::strnlen(osc.sample, kSampleRefBytes));
}

void hash_band(BandData const& band, Hash& hash) {
    hash.byte(band.on);
    hash.i32(band.type);
    for (float v : {band.freq, band.gain, band.q, band.slope, band.spread, band.comb_feedback, band.comb_mix,
                    band.legacy_wide})
        hash_f32(hash, v);
    hash.i32(band.peaks);
    hash.i32(band.spread_mode);
    hash.i32(band.spread_dir);
}

void hash_module(ModuleData const& module, Hash& hash) {
    hash.i32(static_cast<std::int32_t>(module.type));
    hash.i32(module.id);
    hash.byte(module.enabled);
    // An invalid type counts as having no parameters, which keeps module_info from being asked
    // about it; its type, id and enabled flag are still fed.
    int const params = valid_module_type(module.type) ? module_info(module.type).param_count : 0;
    for (int p = 0; p < params; ++p) hash_f32(hash, module.params[p]);
    // All bands and all shaper points are fed, not just those within the counts, so an edit beyond
    // a count also changes the hash.
    if (module.type == ModuleType::Eq) {
        hash.i32(module.side);
        hash.i32(module.band_count);
        hash_f32(hash, module.gain_limit);
        hash.byte(module.side_variant);
        hash.i32(module.role);
        for (BandData const& band : module.bands) hash_band(band, hash);
    } else if (module.type == ModuleType::Waveshaper) {
        hash.i32(module.shaper.count);
        for (float x : module.shaper.x) hash_f32(hash, x);
        for (float y : module.shaper.y) hash_f32(hash, y);
    }
}

} // namespace

void hash_patch_picture(Patch const& patch, Hash& hash) {
    // The loops run on limited counts while the hash takes the raw ones: a count of -1 feeds -1
    // but visits no route.
    int const routes = std::clamp(patch.routes.count, 0, kMaxRoutes);
    // The fixed envelopes and the first 35 routes are fed whatever the route count says.
    for (int e = 0; e < kFixedEnvelopes; ++e) hash_env_shape(patch.envelopes[e], hash);
    hash.i32(patch.routes.count);
    for (int r = 0; r < kFixedRoutes; ++r) hash_route(patch.routes.items[r], hash);

    // The recommended tempo and the author show nowhere in the static layer.
    hash.i32(patch.ideal_note);
    for (FreezeKey const& key : patch.freeze_keys) {
        hash.i32(key.key);
        hash_f32(hash, key.position);
    }
    hash.i32(patch.bake.key);
    hash.i32(patch.bake.below);
    hash.i32(patch.bake.above);

    // A negative count means the patch has no modulator list, and the records past the fixed body
    // are then left out. With a list and a clamped route count of 40, routes 0 to 34 were fed
    // above and 35 to 39 follow here.
    if (patch.mod_order.count >= 0) {
        int const listed = std::min(patch.mod_order.count, kModulators);
        hash.i32(patch.mod_order.count);
        for (int i = 0; i < listed; ++i) hash.i32(patch.mod_order.items[i]);
        // The macro flag and the mode are taken for every modulator, listed or not.
        for (int m = 0; m < kModulators; ++m) {
            hash.byte(patch.mod_is_macro[m]);
            hash.i32(patch.mod_mode[m]);
        }
        for (int e = kFixedEnvelopes; e < kModulators; ++e) hash_env_shape(patch.envelopes[e], hash);
        for (int r = kFixedRoutes; r < routes; ++r) hash_route(patch.routes.items[r], hash);
    }
    // This loop stops at the clamped route count: with 3 routes, 35 records were fed above but
    // only 3 sets of these fields are.
    for (int r = 0; r < routes; ++r) {
        RouteData const& route = patch.routes.items[r];
        hash_f32(hash, route.offset);
        hash_f32(hash, route.curve);
        hash.byte(route.range);
    }
    for (MacroData const& macro : patch.macros) {
        hash_f32(hash, macro.depth);
        hash_f32(hash, macro.value);
        hash.byte(macro.manual);
    }

    hash.i32(patch.osc_order.count);
    int const oscillators = std::clamp(patch.osc_order.count, 0, kHashedOscillatorSlots);
    for (int i = 0; i < oscillators; ++i) {
        int const slot = patch.osc_order.items[i];
        // The order list may hold a slot number out of range; it then goes in bare and no
        // oscillator record is read.
        if (slot >= 0 && slot < kOscillatorSlots)
            hash_oscillator(patch.oscillators[slot], slot, hash);
        else
            hash.i32(slot);
    }

    hash.i32(patch.rack.count);
    int const modules = std::clamp(patch.rack.count, 0, kRackSlots);
    for (int i = 0; i < modules; ++i) hash_module(patch.rack.modules[i], hash);
}

void hash_env_shape(EnvData const& env, Hash& hash) {
    hash.byte(env.on);
    hash.byte(env.loop);
    hash_f32(hash, env.length);
    hash.i32(env.count);
    for (ShapePt const& p : env.points) {
        hash_f32(hash, p.x);
        hash_f32(hash, p.y);
        hash_f32(hash, p.curve);
        hash.i32(p.kind);
    }
}

void hash_route(RouteData const& route, Hash& hash) {
    hash.i32(route.source);
    hash.i32(route.target);
    hash_f32(hash, route.depth);
    hash.i32(route.bipolar);
}

// Optional layers add to the hash only while they are present, and their fades are fed as values,
// so the result settles once a fade has reached its end.
std::uint64_t Editor::signature() const {
    Hash hash;
    hash.i32(window_.width);
    hash.i32(window_.height);
    hash.byte(static_cast<std::uint8_t>(page_));
    for (bool flag :
         {classic_, grip_available_, settings_open_, grip_hovered_, resizing_, page_motion_.active})
        hash.flag(flag);
    // The start time tells a new page motion from one that was already active.
    hash.exact(page_motion_.started_at);
    if (auto split = choices_.find("split"); split != choices_.end()) hash.i32(split->second);
    hash.i32(first_sync_pending_);
    // Names are interned: equal names are one pointer.
    hash.u64(reinterpret_cast<std::uintptr_t>(patch_.name));
    hash.exact(master());
    hash_patch_picture(patch_, hash);

    if (root_) scene_hash(*root_, hash, nullptr);
    if (settings_open_ && settings_drawer_) hash_subtree(*settings_drawer_, hash);
    if (popup_) popup_->hash(hash);
    if (preset_browser_) {
        hash.i32(preset_browser_->stamp);
        // This is the sum follow_browser compares with the stamp. Feeding both changes the value
        // as soon as the model changes, even while a drag in the browser holds back its rebuild.
        hash.i32(browser_model_ ? browser_model_->changes + browser_model_->community.generation : 0);
        hash.exact(browser_opacity_);
        // One time serves as both opening and closing time, since layer_fade reads only the one
        // for the current direction. Closing since 10.00 s, at 10.08 s it is halfway through its
        // 0.16 s and gives 0.5.
        hash.exact(layer_fade(browser_closing_, browser_changed_at_, browser_changed_at_, now_));
        scene_hash(*preset_browser_, hash, nullptr);
    }
    if (dialog_) {
        if (auto const* modal = dynamic_cast<Modal const*>(dialog_.get())) hash.exact(modal_fade(*modal));
        hash_subtree(*dialog_, hash);
    }
    if (special_popup_) hash_subtree(*special_popup_, hash);
    hash.i32(linking_source_);
    // The clock enters in whole thirtieths of a second: 2.00 s and 2.02 s both give 60, 2.04 s
    // gives 61, so frames within one step do not differ by time.
    if (linking_source_ >= 0) {
        // The link layer animates: the static layer changes 30 times a second while it is on.
        hash.u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(now_ * 30.0))));
        // The pointer position is fed directly only while linking; otherwise plain mouse movement
        // would redraw the static layer.
        hash.exact(pointer_.x);
        hash.exact(pointer_.y);
        if (link_bar_) hash_subtree(*link_bar_, hash);
        if (link_popover_) hash_subtree(*link_popover_, hash);
    }
    for (auto const& inspector : inspectors_)
        if (inspector) inspector->hash(hash);
    return hash.value;
}

// With the browser open this is the value of an empty hash, the same every frame, so nothing asks
// for a live redraw.
std::uint64_t Editor::live_signature() const {
    Hash hash;
    if (preset_browser_) return hash.value; // the live layer is not drawn under the browser
    if (root_ && root_->visible) {
        root_->live_hash(hash);
        // The root is handled here rather than by scene_live_hash, so its rectangle has to be
        // handed to the children as their clip when it clips them.
        Rect const* const clip = root_->clips_children() ? &root_->rect : nullptr;
        for (auto const& child : root_->children)
            if (child) scene_live_hash(*child, hash, clip);
    }
    for (auto const& inspector : inspectors_)
        if (inspector) inspector->live_hash(hash);
    return hash.value;
}

// The settings drawer gets this key through drawer_links. It leaves out knob values, and uses the
// shape stored at the last rebuild, so it follows the tree that is actually built.
std::uint64_t Editor::backdrop_key() const {
    Hash hash;
    hash.byte(static_cast<std::uint8_t>(page_));
    hash.flag(classic_);
    // The name goes in as text here, not as a pointer as in signature; a null name counts as
    // empty.
    hash.text(patch_.name ? patch_.name : "");
    hash.u64(shape_at_rebuild_);
    // Every choice counts here with its key, while signature takes only the value of "split".
    for (auto const& [key, value] : choices_) {
        hash.text(key);
        hash.i32(value);
    }
    return hash.value;
}

} // namespace velmorant::ui
