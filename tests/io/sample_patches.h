// Patches for the stored-form tests: one that uses every section of the blob, built by hand so
// that every stored field holds a value that differs from its default.
#pragma once

#include "model/make_module.h"
#include "model/patch.h"

#include <cstring>

namespace velmorant::test {

// Sets the members common to the kinds, then the sample members for a sampler alone; other kinds
// keep the defaults there.
inline ui::Oscillator sample_oscillator(ui::OscKind kind) {
    ui::Oscillator osc;
    osc.kind = kind;
    osc.on = 1;
    // 9 lies past the 0 to 7 range of the other kinds, so it shows that a wavetable's wider range
    // is kept.
    osc.wave = kind == ui::OscKind::Wavetable ? 9 : 4;
    osc.high_cut = 8000.0f;
    osc.blend = 0.25f;
    osc.wt_position = 0.75f;
    osc.octave = -1.0f;
    osc.semitone = 7.0f;
    osc.fine = -12.5f;
    osc.phase = 90.0f;
    osc.level = 0.8f;
    osc.adsr_on = 1;
    osc.adsr_mode = kind == ui::OscKind::Sampler ? 0 : 1;
    osc.attack = 5.0f;
    osc.hold = 20.0f;
    osc.decay = 300.0f;
    osc.sustain = 0.6f;
    osc.release = 700.0f;
    osc.pitch_follow = 0;
    osc.phase_sync = 1;
    osc.retrigger = 2;
    if (kind == ui::OscKind::Sampler) {
        osc.sample_route = 1;
        osc.sample_pitch = 1;
        osc.root_key = 48;
        osc.sample_trigger = 2;
        osc.sample_length = 0.5f;
        std::strcpy(osc.sample, "drums/kick 01.wav");
    }
    return osc;
}

// Every section present: four oscillators (a sampler among them), an EQ, a waveshaper and a delay,
// a materialised modulator list with a macro, 40 routes with extensions, freeze keys, a bake block,
// tempo, ideal note and pitch block.
inline ui::Patch rich_patch() {
    ui::Patch p;
    p.ideal_note = 40;
    p.bpm = 128;
    p.freeze_keys[0] = {30, 1.5f};
    p.freeze_keys[1] = {31, 0.0f};
    // The block reaches at most four keys from 60, so it stays clear of the ideal note 40 and the
    // freeze keys 30 and 31.
    p.bake = {60, 3, 4};
    ui::OscKind const kinds[] = {ui::OscKind::Sub, ui::OscKind::Blend, ui::OscKind::Wavetable,
                                 ui::OscKind::Sampler};
    // Listed order differs from slot order, so a writer or reader that mixes the two up is
    // noticed. The sampler lands in slot 5.
    int const slots[] = {2, 0, 1, 5};
    for (int i = 0; i < 4; ++i) {
        p.oscillators[slots[i]] = sample_oscillator(kinds[i]);
        p.osc_order.items[i] = slots[i];
    }
    p.oscillators[5].adsr_mode = 0;
    p.osc_order.count = 4;
    // Slot 7 holds no oscillator and is not listed, yet its timing has to be kept.
    p.oscillators[7].phase_sync = 1;
    p.oscillators[7].retrigger = 1;

    p.pitch.on = 1;
    p.pitch.envelope = 0;
    p.pitch.loop = 1;
    p.pitch.amount = 12.0f;
    p.pitch.attack = 3.0f;
    p.pitch.decay = 40.0f;
    p.pitch.sustain = 0.5f;
    p.pitch.reserved = 2.0f;
    p.pitch.length = 2.0f;
    p.pitch.follow_mask = 5;
    p.pitch.count = 3;
    p.pitch.points[0] = {0.0f, 0.5f, 0.0f, 1};
    p.pitch.points[1] = {0.5f, 1.0f, 0.3f, 2};
    p.pitch.points[2] = {1.0f, 0.5f, -0.2f, 3};
    p.level = -3.5f;
    p.legacy_phase_sync = 1;
    p.legacy_retrigger = 1;

    // For e = 5 this gives on 1, loop 0, length 2 and 0.5 as the first point's second value, so
    // neighbouring modulators differ.
    for (int e = 0; e < ui::kModulators; ++e) {
        EnvData& env = p.envelopes[e];
        env.on = e % 2;
        env.loop = e % 3 == 0 ? 1 : 0;
        env.length = 1.0f + static_cast<float>(e % 4);
        env.count = 3;
        env.points[0] = {0.0f, 0.1f * static_cast<float>(e % 10), 0.0f, 0};
        env.points[1] = {0.4f, 1.0f, 0.5f, 2};
        env.points[2] = {0.9f, 0.2f, -0.5f, 4};
        // Points past the count take 1.0 and the last used point's 0.2, the same tail form that a
        // sanitised shape has.
        for (int i = 3; i < kEnvPoints; ++i) env.points[i] = {1.0f, 0.2f, 0.0f, 0};
    }
    p.mod_order.count = 12;
    // Rotates the list to 5 to 11, then 0 to 4: twelve distinct entries, out of numeric order.
    for (int m = 0; m < 12; ++m) p.mod_order.items[m] = (m + 5) % 12;
    p.mod_is_macro[11] = 1;
    p.mod_mode[11] = 2;
    p.mod_mode[4] = 3;
    p.macros[11] = {0.5f, 0.25f, 1};

    ui::ModuleData eq = ui::make_module(ui::ModuleType::Eq, 7, 1);
    eq.band_count = 12;
    eq.gain_limit = 30.0f;
    eq.side_variant = 1;
    eq.role = 4;
    eq.bands[3].on = 1;
    eq.bands[3].type = 5;
    eq.bands[3].freq = 250.0f;
    eq.bands[3].gain = -6.0f;
    eq.bands[3].q = 2.0f;
    eq.bands[3].peaks = 6;
    eq.bands[3].spread_mode = 0;
    eq.bands[3].spread_dir = 1;
    ui::ModuleData shaper = ui::make_module(ui::ModuleType::Waveshaper, 3, 0);
    shaper.params[0] = 0.6f;
    shaper.shaper.count = 3;
    shaper.shaper.x = {0.0f, 0.3f, 1.0f};
    shaper.shaper.y = {0.0f, 0.7f, 1.0f};
    ui::ModuleData delay = ui::make_module(ui::ModuleType::Delay, 12, 0);
    delay.enabled = 0;
    delay.params = {70.0f, 2.5f, -0.4f};
    p.rack.count = 3;
    p.rack.modules[0] = eq;
    p.rack.modules[1] = shaper;
    p.rack.modules[2] = delay;

    // Forty rows go past the 35 that an implied list can store, and r % 12 names listed modulators
    // only.
    p.routes.count = 40;
    for (int r = 0; r < 40; ++r) {
        RouteData& route = p.routes.items[r];
        route.source = r % 12;
        route.target = r % 2 == 0 ? ui::osc_target(2, 0) : ui::module_target(12, 0);
        // Depths run from 0.01 to 0.40 and differ from row to row, so swapped rows show.
        route.depth = 0.01f * static_cast<float>(r + 1);
        route.bipolar = r % 3 == 0 ? 1 : 0;
    }
    p.routes.items[3].offset = 0.25f;
    // Row 38 lies past the first 35, so an extension there is covered as well.
    p.routes.items[38].curve = -0.5f;
    // Replaces the row whole: source 4 and depth 0.05 from the loop are gone.
    p.routes.items[4] = {0, ui::osc_target(2, 0), 0.5f, 0, 0.5f, 0.0f, 1};
    return p;
}

} // namespace velmorant::test
