// Whole patches that reach every part of the engine: every module kind in one rack with routes into
// module parameters, and the heaviest patch the model allows (eight oscillators, 32 of the most
// expensive modules at their kinds' limits, 547 routes), for the render tests and the benchmark.
#pragma once

#include <array>
#include <vector>

#include "model/make_module.h"
#include "model/modules.h"
#include "model/patch.h"
#include "model/routes.h"
#include "model/targets.h"

namespace velmorant::test {

// A looping rising ramp of one beat.
inline void loop_modulator(ui::Patch& patch, int m, float length_beats) {
    EnvData& env = patch.envelopes[m];
    env.on = 1;
    env.loop = 1;
    env.length = length_beats;
    env.count = 2;
    env.points = default_env_points();
    patch.mod_mode[m] = 3;
}

inline void sounding_oscillator(ui::Patch& patch, int slot, ui::OscKind kind, int wave, float level) {
    ui::Oscillator& osc = patch.oscillators[slot];
    osc = ui::Oscillator{};
    osc.kind = kind;
    osc.wave = wave;
    osc.on = 1;
    osc.level = level;
    osc.high_cut = 20000.0f;
    osc.sustain = 1.0f;
    osc.root_key = 60;
    osc.sample_length = 1.0f;
    patch.osc_order.items[static_cast<std::size_t>(patch.osc_order.count++)] = slot;
}

inline RouteData module_route(int source, int module_id, int param, float depth) {
    RouteData r;
    r.source = source;
    r.target = ui::module_target(module_id, param);
    r.depth = depth;
    return r;
}

// One module of each of the 14 kinds, module id = kind + 1, set to be clearly heard; two
// oscillators; two looping modulators routed into parameters of seven of the modules.
inline ui::Patch every_kind_patch() {
    using ui::ModuleType;
    ui::Patch patch;
    sounding_oscillator(patch, 0, ui::OscKind::Sub, 2, 0.7f);
    sounding_oscillator(patch, 1, ui::OscKind::Blend, 4, 0.4f);
    patch.oscillators[1].blend = 0.5f;
    patch.oscillators[1].octave = 1.0f;
    loop_modulator(patch, 0, 1.0f);
    loop_modulator(patch, 1, 2.0f);
    for (int k = 0; k < ui::kModuleTypes; ++k) {
        ui::ModuleData m = ui::make_module(static_cast<ModuleType>(k), k + 1, 0);
        switch (static_cast<ModuleType>(k)) {
        case ModuleType::Eq:
            m.bands[0].on = 1;
            m.bands[0].gain = 9.0f;
            m.bands[0].freq = 800.0f;
            break;
        case ModuleType::Waveshaper: // a bent curve; the default one is a straight line
            m.shaper.count = 3;
            m.shaper.x = {0.0f, 0.3f, 1.0f};
            m.shaper.y = {0.0f, 0.8f, 1.0f};
            break;
        case ModuleType::Distortion:
            m.params[0] = 80.0f;
            break;
        case ModuleType::PitchShift:
            m.params[0] = 7.0f;
            m.params[2] = 50.0f;
            break;
        case ModuleType::Space:
            m.params[2] = 50.0f;
            break;
        default:
            break;
        }
        patch.rack.modules[static_cast<std::size_t>(patch.rack.count++)] = m;
    }
    RouteData const routes[] = {
        module_route(0, 1, 1, 4.0f),   // EQ band 0 gain
        module_route(0, 3, 0, 0.3f),   // FLANGER wet
        module_route(1, 5, 0, 0.5f),   // SATURATOR drive
        module_route(1, 7, 0, 0.4f),   // PHASER mix
        module_route(0, 8, 1, 0.2f),   // DELAY time
        module_route(1, 12, 0, 0.2f),  // PITCH SHIFT semitones
        module_route(0, 14, 4, 0.25f), // CHORD RESONATOR gain
    };
    for (RouteData const& r : routes) patch.routes.items[static_cast<std::size_t>(patch.routes.count++)] = r;
    ui::sanitize_routes(patch);
    return patch;
}

// The heaviest rack: four each of PITCH SHIFT, CHORD RESONATOR, SPACE, PHASER, FLANGER and DELAY
// and eight EQs of 16 MULTI PEAK and COMB bands, all at their costliest settings; eight oscillators;
// all 19 modulators looping; 547 routes spread over every modulatable module parameter, EQ band
// and oscillator target.
inline ui::Patch heaviest_patch() {
    using ui::ModuleType;
    ui::Patch patch;
    for (int slot = 0; slot < 8; ++slot)
        sounding_oscillator(patch, slot, slot % 2 == 0 ? ui::OscKind::Sub : ui::OscKind::Blend,
                            slot % 2 == 0 ? 2 : 4, 0.2f);
    // Modulators 11 to 18 exist only in a listed display order.
    patch.mod_order.count = ui::kModulators;
    for (int m = 0; m < ui::kModulators; ++m) {
        patch.mod_order.items[static_cast<std::size_t>(m)] = m;
        loop_modulator(patch, m, 1.0f + static_cast<float>(m % 4));
    }
    int id = 1;
    auto add = [&](ModuleType type, auto&& set) {
        ui::ModuleData m = ui::make_module(type, id++, 0);
        set(m);
        patch.rack.modules[static_cast<std::size_t>(patch.rack.count++)] = m;
    };
    for (int copy = 0; copy < 4; ++copy) {
        add(ModuleType::PitchShift, [&](ui::ModuleData& m) {
            m.params[0] = 7.0f;
            m.params[2] = 100.0f;
            m.params[3] = static_cast<float>(copy % 3);
            m.params[5] = 8000.0f;
            m.params[6] = 3.0f;
        });
        add(ModuleType::ChordResonator, [](ui::ModuleData& m) {
            m.params[0] = 14.0f;
            m.params[1] = 0.0f;
            m.params[3] = 100.0f;
            m.params[5] = 100.0f;
            m.params[6] = 20.0f;
            m.params[7] = 1.0f;
            m.params[8] = 50.0f;
            m.params[9] = 4095.0f;
        });
        add(ModuleType::Space, [](ui::ModuleData& m) {
            m.params[0] = 100.0f;
            m.params[1] = 2.0f;
            m.params[2] = 100.0f;
            m.params[4] = 80.0f;
        });
        add(ModuleType::Phaser, [](ui::ModuleData& m) {
            m.params[0] = 100.0f;
            m.params[1] = 100.0f;
            m.params[2] = 100.0f;
        });
        add(ModuleType::Flanger, [](ui::ModuleData& m) { m.params[2] = 0.95f; });
        add(ModuleType::Delay, [](ui::ModuleData& m) {
            m.params[1] = 8.0f;
            m.params[2] = 0.95f;
        });
    }
    for (int copy = 0; copy < 8; ++copy)
        add(ModuleType::Eq, [](ui::ModuleData& m) {
            m.band_count = ui::kEqBands;
            for (int b = 0; b < ui::kEqBands; ++b) {
                BandData& band = m.bands[static_cast<std::size_t>(b)];
                band.on = 1;
                band.type = b % 4 == 3 ? 7 : 6; // COMB, else MULTI PEAK
                band.freq = 60.0f * static_cast<float>(b + 1);
                band.gain = 3.0f;
                band.q = 4.0f;
                band.slope = 4.0f;
                band.peaks = 9;
            }
        });

    // Every modulatable target once per source until the table is full.
    std::vector<std::int32_t> targets;
    for (int i = 0; i < patch.rack.count; ++i) {
        ui::ModuleData const& m = patch.rack.modules[static_cast<std::size_t>(i)];
        if (m.type == ModuleType::Eq) {
            for (int p = 0; p < 3 * ui::kEqBands; ++p) targets.push_back(ui::module_target(m.id, p));
            continue;
        }
        ui::ModuleInfo const& info = ui::module_info(m.type);
        for (int p = 0; p < info.param_count; ++p)
            if (info.params[static_cast<std::size_t>(p)].span != 0.0)
                targets.push_back(ui::module_target(m.id, p));
    }
    for (int slot = 0; slot < 8; ++slot)
        for (int p = 0; p < ui::kOscTargets; ++p)
            if (ui::route_target_valid(patch, ui::osc_target(slot, p)))
                targets.push_back(ui::osc_target(slot, p));
    for (int source = 0; source < ui::kModulators && patch.routes.count < ui::kMaxRoutes; ++source)
        for (std::size_t t = static_cast<std::size_t>(source);
             t < targets.size() && patch.routes.count < ui::kMaxRoutes; t += ui::kModulators) {
            RouteData r;
            r.source = source;
            r.target = targets[t];
            r.depth = 0.05f;
            patch.routes.items[static_cast<std::size_t>(patch.routes.count++)] = r;
        }
    for (int source = 0; patch.routes.count < ui::kMaxRoutes; source = (source + 1) % ui::kModulators) {
        RouteData r;
        r.source = source;
        r.target = targets[static_cast<std::size_t>((patch.routes.count * 7 + source) %
                                                    static_cast<int>(targets.size()))];
        r.depth = 0.02f;
        patch.routes.items[static_cast<std::size_t>(patch.routes.count++)] = r;
    }
    ui::sanitize_routes(patch);
    return patch;
}

} // namespace velmorant::test
