// What a key does: the voice with last-note priority, envelope-freeze keys, baked keys, key-mapped
// pitch keys and the envelope freezer's audition. Audio thread; no allocation, no lock.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace velmorant {

namespace {

constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr float kAuditionVelocity = 0.8f;
constexpr int kFreezerMode = 2;
constexpr int kSilentPattern = 3;

bool in_key_range(int key) {
    return key >= 0 && key < kKeys;
}
bool is_mapped_key(int key) {
    return key >= kMappedKeyLow && key <= kMappedKeyHigh;
}

bool in_block(ui::BakeBlock const& block, int key) {
    // A negative block key means there is no block. Both ends are included: key 60 with 2 below
    // and 3 above covers 58 to 63.
    return block.key >= 0 && key >= block.key - block.below && key <= block.key + block.above;
}

bool is_sampler(ui::Oscillator const& osc) {
    return osc.kind == ui::OscKind::Sampler;
}

// Moves a head that holds a sample to the fade head, which fades it out over its release.
void fade_out(SamplerSlot& slot) {
    if (slot.head.sample == nullptr) return;
    // A slot has one fade head, so a new fade replaces one that is still running.
    slot.fade = slot.head;
    slot.fade.release = 1.0;
    slot.head.clear();
}

} // namespace

// Restarts the single voice on this key, whatever it was doing. The stamp, velocity and tuning are
// kept per key so that note_off can return to this one when a later key goes up.
void Engine::note_on(int key, int offset, float velocity, double tuning_cents) {
    if (!in_key_range(key)) return;
    ui::Patch const& patch = *live_patch;
    keys.held[key] = 1;
    live.keys_down[key].store(1, kRelease);
    keys.stamp[key] = ++keys.stamp_counter;
    keys.velocity[key] = velocity;
    keys.tuning[key] = static_cast<float>(tuning_cents);

    Voice& voice = voices[0];
    bool const legato = voice.active != 0;
    // Saved before the voice is reset, so that oscillators without phase sync carry on from where
    // they were on a legato note. A voice that is still active after its release counts as legato
    // too.
    std::array<double, kOscSlots> const running_phase = voice.phase;
    voice = Voice{};
    voice.active = 1;
    voice.gate = 1;
    voice.key = key;
    note_played = 1;
    voice.velocity = std::clamp(static_cast<double>(velocity), 0.0, 1.0);
    voice.tuning = tuning_cents / 100.0;

    for (int i = 0; i < kOscSlots; ++i) {
        ui::Oscillator const& osc = patch.oscillators[i];
        double const start = double{osc.phase} / 360.0;
        // Subtracting the floor wraps the start into 0..1: 450 degrees is 1.25 turns and gives
        // 0.25, and -90 degrees gives 0.75.
        voice.phase[i] = !legato || osc.phase_sync ? start - std::floor(start) : running_phase[i];
        voice.osc_env[i].stage = 1;
    }
    voice.pitch_env.stage = 1;

    voice_ramp = 0.0;
    smooth_ready = 0;
    envelope_override.previous_on = 0;
    beat_clock = 0.0;
    beat_start = 0.0;

    // The offset is turned from samples into beats: at 120 BPM and 48000 Hz, 24000 samples add
    // 24000 * 120 / (60 * 48000) = 1 beat.
    note_beat = offset * effective_tempo / (60.0 * rate) + transport.host_position;
    mod_start.fill(0.0);
    if (transport.host_playing) {
        note_synced = 1;
        // At 1 BPM or less a beat counts as 60 seconds, which also keeps a zero tempo out of the
        // division.
        double const seconds_per_beat = effective_tempo > 1.0 ? 60.0 / effective_tempo : 60.0;
        // With legacy_retrigger at 2 the clock starts at the song position in samples: beat 4 at
        // 120 BPM and 48000 Hz gives 4 * 0.5 * 48000 = 96000. Otherwise it starts at 0.
        mod_clock = patch.legacy_retrigger == 2 ? note_beat * seconds_per_beat * rate : 0.0;
    } else {
        note_synced = 0;
        beats.free_beats = 0.0;
        // With the host stopped, the note itself counts as a beat. The zero here lets BEAT
        // samplers pass the window test below and start at once.
        beats.samples_since_beat = 0.0;
        mod_clock = 0.0;
    }
    control_counter = 0;

    double const beat_window = 0.002 * rate;
    for (int i = 0; i < kOscSlots; ++i) {
        ui::Oscillator const& osc = patch.oscillators[i];
        if (!is_sampler(osc) || !osc.on) continue;
        // A BEAT sampler starts on a note only right after a beat; otherwise the next beat starts it.
        if (osc.sample_trigger == 2 && beats.samples_since_beat > beat_window) continue;
        restart_head(samplers[i], voice.velocity);
    }
}

void Engine::note_off(int key) {
    if (!in_key_range(key)) return;
    keys.held[key] = 0;
    live.keys_down[key].store(0, kRelease);
    Voice& voice = voices[0];
    // A key that is not the sounding one only loses its held mark, so the voice cannot fall back
    // to it later.
    if (!voice.active || voice.key != key) return;

    int newest = -1;
    for (int k = 0; k < kKeys; ++k)
        if (keys.held[k] && (newest < 0 || keys.stamp[k] > keys.stamp[newest])) newest = k;
    // Falling back changes key, velocity and tuning but retriggers nothing. Press 60, then 64, and
    // let 64 go: the voice returns to 60 with its envelopes and sample heads running on.
    if (newest >= 0) {
        voice.key = newest;
        voice.velocity = std::clamp(static_cast<double>(keys.velocity[newest]), 0.0, 1.0);
        voice.tuning = double{keys.tuning[newest]} / 100.0;
        return;
    }
    voice.gate = 0;
    release_voice_stages();
}

void Engine::release_voice_stages() {
    Voice& voice = voices[0];
    // 10 ms in samples, and at least 1 so that the division below stays finite. Each envelope
    // falls from its own level: 0.5 at 48000 Hz drops by 0.5 / 480 per sample.
    double const release_samples = std::max(1.0, 0.01 * rate);
    auto release = [&](AdsrState& env) {
        // Stage 0 has nothing to release and must not be moved into stage 5.
        if (env.stage == 0) return;
        env.stage = 5;
        env.time = 0.0;
        env.release_step = env.level / release_samples;
    };
    for (AdsrState& env : voice.osc_env) release(env);
    release(voice.pitch_env);
}

void Engine::restart_head(SamplerSlot& slot, double velocity) {
    // With no sample, or an empty one, the head that is playing is left to run on.
    if (slot.resolved == nullptr || slot.resolved->frames() == 0) return;
    // Two starts of one sample within 2 ms are one start: only the velocity follows.
    if (slot.head.sample == slot.resolved && slot.head.age < 0.002 * rate) {
        slot.head.gain = velocity;
        return;
    }
    // Must run before the head is overwritten, since it copies the old head into the fade.
    fade_out(slot);
    slot.head.sample = slot.resolved;
    slot.head.position = 0.0;
    slot.head.age = 0.0;
    slot.head.gain = velocity;
    slot.head.release = -1.0;
}

void Engine::retrigger_samples(ui::Patch const& patch, double velocity, double) {
    for (int i = 0; i < kOscSlots; ++i) {
        ui::Oscillator const& osc = patch.oscillators[i];
        if (!is_sampler(osc) || !osc.on) continue;
        // Samplers with other trigger values are left alone here; note_on starts those.
        if (osc.sample_trigger == 1 || osc.sample_trigger == 2) restart_head(samplers[i], velocity);
    }
}

bool Engine::valid_freeze_key(ui::Patch const& patch, int key) const {
    // Keys in the mapped range are refused even while key mapping is off. The range test comes
    // first, so a caller may index the per-key arrays after a true result.
    return in_key_range(key) && key != patch.ideal_note && !in_block(patch.bake, key) && !is_mapped_key(key);
}

void Engine::fade_bake_head() {
    // Without this test a second call would replace the running fade with an empty head.
    if (bake_head.slot < 0) return;
    bake_fade = bake_head;
    bake_fade_gain = 1.0;
    bake_head = dsp::BakePlayer::Head{};
}

void Engine::take_newest_freeze_key(ui::Patch const& patch) {
    freeze_key = -1;
    std::uint64_t newest = 0;
    for (ui::FreezeKey const& slot : patch.freeze_keys) {
        if (!valid_freeze_key(patch, slot.key)) continue;
        // A released key has stamp 0, which is never greater than newest, so freeze_key stays -1
        // when no freeze key is held. If two slots list the same key, the first one supplies the
        // beat, as in dispatch_note_on.
        if (freeze_stamp[slot.key] > newest) {
            newest = freeze_stamp[slot.key];
            freeze_key = slot.key;
            freeze_beat = slot.position;
        }
    }
}

// The order of the branches decides what a key does: the freezer takes every key in range, then
// come freeze keys in mode 0, baked keys and active mapped keys, and whatever is left plays as a
// note.
void Engine::dispatch_note_on(int key, int offset, float velocity, float tuning_cents) {
    if (!in_key_range(key)) {
        // A key out of range plays nothing but still ends the baked sound.
        fade_bake_head();
        return;
    }
    ui::Patch const& patch = *live_patch;
    int const mode = live.tool_mode.load(kAcquire);

    if (mode == kFreezerMode) {
        audition.held[key] = 1;
        live.keys_down[key].store(1, kRelease);
        bool listed = false;
        bool all_used = true;
        for (ui::FreezeKey const& slot : patch.freeze_keys) {
            listed = listed || slot.key == key;
            all_used = all_used && slot.key >= 0;
        }
        // A choice needs a sounding pattern, a valid key and a place in the patch: a slot that
        // already lists the key, or an unused one. A refused key stays marked in audition.held, so
        // its note-off is still handled as an audition key.
        if (audition.applied_pattern == kSilentPattern || !valid_freeze_key(patch, key) ||
            (!listed && all_used)) {
            live.freezer_rejected_key.store(key, kRelease);
        } else {
            freeze_key = key;
            freeze_beat = live.freezer_beat.load(kAcquire);
            // Beat and key go out in a single store, so a reader cannot pair the beat of one
            // choice with the key of another.
            live.freezer_choice.store(ui::pack_freezer_choice(freeze_beat, key + 1), kRelease);
            live.freezer_rejected_key.store(-1, kRelease);
            live.freezer_key_set.store(1, kRelease);
        }
        control_counter = 0;
        return;
    }

    if (mode == 0) {
        for (ui::FreezeKey const& slot : patch.freeze_keys) {
            if (slot.key != key) continue;
            if (key != patch.ideal_note && !in_block(patch.bake, key) && !is_mapped_key(key)) {
                freeze_held[key] = 1;
                live.keys_down[key].store(1, kRelease);
                freeze_stamp[key] = ++freeze_counter;
                freeze_key = key;
                freeze_beat = slot.position;
                control_counter = 0;
                return;
            }
            // A listed key that clashes with the ideal note, the bake block or the mapped range
            // does not freeze; it goes on to the branches below.
            break;
        }
    }

    if (in_block(bake_block, key)) {
        // Baked sound takes over from the voice. Forgetting the held keys keeps a later note_off
        // from falling back to one of them.
        keys.held.fill(0);
        Voice& voice = voices[0];
        if (voice.active) {
            live.keys_down[voice.key].store(0, kRelease);
            voice.gate = 0;
            release_voice_stages();
        }
        for (SamplerSlot& slot : samplers) fade_out(slot);
        baked_held[key] = 1;
        baked_key = key;
        fade_bake_head();
        // The block's own key lands on kBakeRootSlot and its neighbours around it: a key two below
        // gives kBakeRootSlot - 2.
        bake_head.slot = key - bake_block.key + dsp::kBakeRootSlot;
        bake_head.position = 0.0;
        live.keys_down[key].store(1, kRelease);
        return;
    }

    // While mapping is off, these keys fall through and play as ordinary notes.
    if (is_mapped_key(key) && mapped.active) {
        press_mapped_key(mapped, key);
        live.keys_down[key].store(1, kRelease);
        return;
    }

    fade_bake_head();
    note_on(key, offset, velocity, tuning_cents);
}

// The held and taken marks set at note-on pick the branch, not the present mode. A key is
// therefore let go in the role it was pressed in, even if the tool mode changed in between.
void Engine::dispatch_note_off(int key) {
    if (!in_key_range(key)) return;
    if (audition.held[key]) {
        audition.held[key] = 0;
        if (key == freeze_key) {
            freeze_key = -1;
            live.freezer_key_set.store(0, kRelease);
            control_counter = 0;
        }
        live.keys_down[key].store(0, kRelease);
        return;
    }
    if (freeze_held[key]) {
        freeze_held[key] = 0;
        // The stamp must be cleared before the search on the next line, or the key just released
        // could win it again.
        freeze_stamp[key] = 0;
        if (live.tool_mode.load(kAcquire) == 0 && key == freeze_key) take_newest_freeze_key(*live_patch);
        live.keys_down[key].store(0, kRelease);
        control_counter = 0;
        return;
    }
    if (baked_held[key]) {
        baked_held[key] = 0;
        // Letting go of an older baked key leaves the newer one sounding.
        if (key == baked_key) fade_bake_head();
        live.keys_down[key].store(0, kRelease);
        return;
    }
    // Testing taken instead of mapped.active lets a key pressed as a mapped key be released
    // correctly after mapping was switched off.
    if (is_mapped_key(key) && mapped.taken[key - kMappedKeyLow]) {
        mapped.taken[key - kMappedKeyLow] = 0;
        mapped.held[key - kMappedKeyLow] = 0;
        live.keys_down[key].store(0, kRelease);
        return;
    }
    note_off(key);
}

void Engine::reset_freezer() {
    freeze_key = -1;
    // Only the stamps are cleared. freeze_held stays, so keys still down find their own branch in
    // dispatch_note_off.
    freeze_stamp.fill(0);
    freeze_preview = 0;
    live.freezer_key_set.store(0, kRelease);
    audition.beats = 0.0;
    // No clamped pattern equals -1, so the next freezer step in step_tool_mode sees a change and
    // starts its pattern afresh.
    audition.applied_pattern = -1;
}

void Engine::step_tool_mode(int offset) {
    ui::Patch const& patch = *live_patch;
    int const mode = live.tool_mode.load(kAcquire);

    if (mode != audition.mode_seen) {
        // The audition note has to be released before reset_freezer, which wipes the applied
        // pattern that tells whether one was sounding.
        if (audition.mode_seen == kFreezerMode && audition.applied_pattern != kSilentPattern)
            note_off(audition.key);
        audition.mode_seen = mode;
        reset_freezer();
        if (mode == kFreezerMode) audition.key = patch.ideal_note >= 0 ? patch.ideal_note : 53;
        control_counter = 0;
    }

    if (mode == kFreezerMode) {
        int const pattern = std::clamp(live.freezer_pattern.load(kAcquire), 0, kSilentPattern);
        if (pattern != audition.applied_pattern) {
            if (audition.applied_pattern >= 0 && audition.applied_pattern < kSilentPattern)
                note_off(audition.key);
            audition.applied_pattern = pattern;
            audition.beats = 0.0;
            freeze_key = -1;
            // Pattern 2 turns the preview on, so freeze_beat follows the live beat below even with
            // no key chosen.
            freeze_preview = pattern == 2 ? 1 : 0;
            live.freezer_key_set.store(0, kRelease);
            if (pattern < kSilentPattern) note_on(audition.key, offset, kAuditionVelocity, 0.0);
            control_counter = 0;
        }
        if (pattern < kSilentPattern) {
            double const before = std::floor(audition.beats);
            // Each call advances by one sample's share of a beat. At 120 BPM and 48000 Hz that is
            // 1/24000, so pattern 1 strikes the note again every 24000 calls, when the whole part
            // goes up.
            audition.beats += effective_tempo / (60.0 * rate);
            if (pattern == 1 && std::floor(audition.beats) > before) {
                note_off(audition.key);
                note_on(audition.key, offset, kAuditionVelocity, 0.0);
            }
        }
        // Read again on each step, so a freezer beat that moves while the key is held is followed
        // at once.
        if (freeze_key >= 0 || freeze_preview) freeze_beat = live.freezer_beat.load(kAcquire);
        if (freeze_key >= 0)
            live.freezer_choice.store(ui::pack_freezer_choice(freeze_beat, freeze_key + 1), kRelease);
        return;
    }

    // The patch can change while a freeze key is held. If no slot lists the key any more, its
    // stamp is cleared and the newest other held freeze key takes over, or none.
    if (mode == 0 && freeze_key >= 0) {
        bool listed = false;
        for (ui::FreezeKey const& slot : patch.freeze_keys) listed = listed || slot.key == freeze_key;
        if (!listed) {
            freeze_stamp[freeze_key] = 0;
            take_newest_freeze_key(patch);
            control_counter = 0;
        }
    }
}

} // namespace velmorant
