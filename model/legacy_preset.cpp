/*
 * Turns a fixed-chain preset into a patch of oscillators, modulators, rack modules and routes.
 * from_preset fills the three oscillators and their envelopes first, copies the eight modulators
 * in behind them, builds the rack and converts the older routes last. That order matters, because
 * a route's target is checked against the patch built so far. The chain ids link the two halves:
 * build_rack stamps them on the modules and map_target builds targets from them.
 */
#include "model/legacy_preset.h"

#include <cmath>

#include "model/envelope.h"
#include "model/make_module.h"
#include "model/rack_edit.h"
#include "model/routes.h"

namespace velmorant::legacy {

namespace {

using ui::ModuleData;
using ui::ModuleType;

// Ids of the older chain's fixed places; older route codes name them.
enum ChainId : int32_t {
    // Ids start at 1 because insert_module refuses an id of 0 or below. They must stay distinct,
    // since a repeated id would replace a module or be refused instead of adding one.
    kMainEq = 1,
    kGate = 2,
    kShaper = 3,
    kFlanger = 4,
    kSpace = 5,
    kSideEq = 6,
    kPreClipEq = 7,
    kDriveSlot = 8,
    kPostEq = 9,
    kPostSideEq = 10,
    kTube = 11,
    kClipper = 12,
};

// Reduces any non-zero byte to 1, so an older flag of 255 is stored as 1.
uint8_t flag(uint8_t v) {
    return v != 0 ? 1 : 0;
}

// Copies band_count_in bands over the defaults, while link_bands sets band_count on its own: the
// post EQs copy 8 bands but store 5. The bands pointer must reach at least band_count_in entries.
ModuleData chain_eq(int32_t id, int32_t role, uint8_t enabled, const BandData* bands, int band_count_in,
                    int32_t link_bands, float gain_limit) {
    ModuleData m = ui::make_module(ModuleType::Eq, id, 0);
    m.enabled = enabled;
    m.role = role;
    for (int i = 0; i < band_count_in; ++i) m.bands[i] = bands[i];
    m.band_count = link_bands;
    m.gain_limit = gain_limit;
    return m;
}

// The tests run in order of precedence: a phaser wins over a delay, and either wins over
// drive_mode. A drive_mode from 0.5 to just below 2 gives a hard clip (1.9 truncates to 1), while
// 0.2 or 2.0 gives the saturator.
ModuleData drive_slot(const PresetData& p) {
    ModuleData m;
    if (p.phaser_on != 0) {
        m = ui::make_module(ModuleType::Phaser, kDriveSlot, 0);
        m.params[1] = p.phaser_depth;
        m.params[2] = p.phaser_feedback;
    } else if (p.delay_on > 0.5f) {
        m = ui::make_module(ModuleType::Delay, kDriveSlot, 0);
        m.params[1] = p.delay_time;
        m.params[2] = p.delay_feedback;
    } else if (p.drive_mode >= 0.5f && std::trunc(p.drive_mode) < 2.0f) {
        m = ui::make_module(ModuleType::HardClip, kDriveSlot, 0);
    } else {
        m = ui::make_module(ModuleType::Saturator, kDriveSlot, 0);
    }
    // Parameter 0 is the mix of a phaser or delay and the drive of the other two kinds, so one old
    // value serves whichever was chosen.
    m.params[0] = p.drive;
    return m;
}

// Each add appends at rack.count, so the order of the calls is the order of the chain.
void build_rack(ui::Rack& rack, const PresetData& p) {
    auto add = [&rack](const ModuleData& m) { ui::insert_module(rack, m, rack.count); };
    auto gate = [&p] {
        ModuleData m = ui::make_module(ModuleType::TailGate, kGate, 0);
        m.enabled = flag(p.gate_on);
        for (int i = 0; i < 4; ++i) m.params[i] = p.gate[i];
        return m;
    };

    add(chain_eq(kMainEq, 1, flag(p.main_on), p.main_bands.data(), ui::kEqBands, 7, 96.0f));
    if (p.gate_last == 0) add(gate());

    ModuleData shaper = ui::make_module(ModuleType::Waveshaper, kShaper, 0);
    shaper.enabled = flag(p.shaper_on);
    shaper.params[0] = p.shaper_mix;
    shaper.shaper.count = p.shaper_count;
    shaper.shaper.x = p.shaper_x;
    shaper.shaper.y = p.shaper_y;
    add(shaper);

    ModuleData flanger = ui::make_module(ModuleType::Flanger, kFlanger, 0);
    flanger.params[0] = p.flanger_wet;
    flanger.params[1] = p.flanger_time;
    flanger.params[2] = p.flanger_feedback;
    add(flanger);

    ModuleData space = ui::make_module(ModuleType::Space, kSpace, 0);
    // The record holds an off flag here, so a zeroed preset has this module enabled; the clipper
    // below works the same way.
    space.enabled = p.space_off != 0 ? 0 : 1;
    for (int i = 0; i < 6; ++i) space.params[i] = p.space[i];
    add(space);

    ModuleData side = chain_eq(kSideEq, 4, flag(p.side_on), p.side_bands.data(), kPresetShortEq, 7, 96.0f);
    side.side = 1;
    side.side_variant = 1;
    add(side);
    add(chain_eq(kPreClipEq, 2, flag(p.pre_clip_on), p.pre_clip_bands.data(), kPresetShortEq, 7, 96.0f));
    add(drive_slot(p));
    add(chain_eq(kPostEq, 3, flag(p.post_on), p.post_bands.data(), kPresetShortEq, 5, 30.0f));
    ModuleData post_side =
        chain_eq(kPostSideEq, 5, flag(p.post_side_on), p.post_side_bands.data(), kPresetShortEq, 5, 30.0f);
    post_side.side = 1;
    add(post_side);

    ModuleData tube = ui::make_module(ModuleType::TubeSaturator, kTube, 0);
    tube.params[0] = p.tube_drive;
    add(tube);

    ModuleData clipper = ui::make_module(ModuleType::Clipper, kClipper, 0);
    clipper.enabled = p.clipper_off != 0 ? 0 : 1;
    clipper.params[0] = p.clipper_drive;
    clipper.params[1] = p.clipper_ceiling;
    clipper.params[2] = p.clipper_knee;
    add(clipper);

    if (p.gate_last != 0) add(gate());
}

// The new target of an older route code, or 0 when the code names nothing any more.
int32_t map_target(int32_t code, bool drive_is_delay) {
    auto in = [code](int32_t lo, int32_t hi) { return code >= lo && code <= hi; };
    if (in(1, 21)) return ui::module_target(kMainEq, code - 1);
    if (in(22, 33)) return ui::module_target(kPostEq, code - 22);
    if (in(102, 122)) return ui::module_target(kSideEq, code - 102);
    if (code == 123) return ui::module_target(kDriveSlot, 0);
    if (code == 124) return ui::module_target(kTube, 0);
    // Post EQ parameters come from two code ranges: 22..33 gives 0..11, and 125..127 carries on
    // with 12..14, hence the 113.
    if (in(125, 127)) return ui::module_target(kPostEq, code - 113);
    if (in(128, 142)) return ui::module_target(kPostSideEq, code - 128);
    if (in(147, 149)) return ui::module_target(kFlanger, code - 147);
    // Codes 166 and 167 become parameters 1 and 2, the time and feedback of a delay. A phaser has
    // other parameters at those indexes, so without a delay the codes map to 0.
    if (in(166, 167)) return drive_is_delay ? ui::module_target(kDriveSlot, code - 165) : 0;
    if (in(224, 244)) return ui::module_target(kPreClipEq, code - 224);
    return 0;
}

// A full table drops the route silently.
void append_route(ui::Patch& patch, const RouteData& route) {
    if (patch.routes.count < ui::kMaxRoutes) patch.routes.items[patch.routes.count++] = route;
}

} // namespace

ui::Patch from_preset(const PresetData& p) {
    ui::Patch patch = ui::Patch();
    patch.name = p.name;
    patch.ideal_note = p.ideal_note;
    // Only the envelopes the older model filled carry a shape.
    for (EnvData& env : patch.envelopes) {
        env.length = 0.0f;
        env.count = 0;
        env.points = {};
    }

    constexpr ui::OscKind kKinds[kPresetOscillators] = {ui::OscKind::Sub, ui::OscKind::Blend,
                                                        ui::OscKind::Wavetable};
    for (int n = 0; n < kPresetOscillators; ++n) {
        const PresetOscillator& old = p.oscillators[n];
        ui::Oscillator& osc = patch.oscillators[n];
        osc.wave = old.wave;
        osc.on = old.on;
        osc.adsr_on = old.adsr_on;
        osc.adsr_mode = old.adsr_mode;
        osc.octave = old.octave;
        osc.semitone = old.semitone;
        osc.fine = old.fine;
        osc.level = old.level;
        osc.wt_position = old.wt_position;
        osc.blend = old.blend;
        osc.phase = old.phase;
        osc.high_cut = old.high_cut;
        osc.attack = old.attack;
        osc.hold = old.hold;
        osc.decay = old.decay;
        osc.sustain = old.sustain;
        osc.release = old.release;
        osc.kind = kKinds[n];
        // Bit n of the mask belongs to oscillator n: a mask of 5 gives 1 to oscillators 0 and 2
        // and 0 to oscillator 1. A zero mask leaves the patch default in place.
        if (p.pitch.follow_mask != 0) osc.pitch_follow = (p.pitch.follow_mask >> n) & 1;
        patch.osc_order.items[n] = n;
    }
    patch.osc_order.count = kPresetOscillators;
    // Covers every slot, also those outside osc_order, because the preset has one setting for all
    // oscillators.
    for (ui::Oscillator& osc : patch.oscillators) {
        osc.phase_sync = p.phase_sync;
        osc.retrigger = p.retrigger;
    }
    patch.legacy_phase_sync = p.phase_sync;
    patch.legacy_retrigger = p.retrigger;
    patch.pitch = p.pitch;
    patch.level = p.level;

    for (int n = 0; n < kPresetOscillators; ++n) {
        const PresetOscillator& old = p.oscillators[n];
        ui::EnvShape shape;
        shape.on = (old.adsr_on != 0 && old.adsr_mode == 0) ? 1 : 0;
        // Limits the count to the array before points are copied; a negative count gives an empty
        // shape.
        shape.count = old.env_count < 0 ? 0 : (old.env_count < kPitchPoints ? old.env_count : kPitchPoints);
        for (int i = 0; i < shape.count; ++i) shape.points[i] = old.env_points[i];
        ui::write_env(patch, n, shape);
        patch.envelopes[n].loop = 1;
        patch.envelopes[n].length = old.env_length;
        // Without its own envelope mode the oscillator's level followed this shape.
        if (old.adsr_mode == 0) append_route(patch, {n, ui::osc_target(n, 0), 1.0f, 0, 0.0f, 0.0f, 0});
    }
    // Envelopes 0..2 hold the oscillator shapes, so the eight modulators land in 3..10. The offset
    // added to route sources below has to match.
    for (int i = 0; i < kPresetEnvelopes; ++i) patch.envelopes[3 + i] = p.envelopes[i];

    build_rack(patch.rack, p);

    const int32_t drive = ui::find_module(patch.rack, kDriveSlot);
    const bool drive_is_delay = drive >= 0 && patch.rack.modules[drive].type == ModuleType::Delay;
    const int32_t count =
        p.route_count < 0 ? 0 : (p.route_count < kPresetRoutes ? p.route_count : kPresetRoutes);
    for (int32_t i = 0; i < count; ++i) {
        const PresetRoute& old = p.routes[i];
        if (old.source < 0 || old.source >= kPresetEnvelopes) continue;
        const int32_t target = map_target(old.target_code, drive_is_delay);
        if (!ui::route_target_valid(patch, target)) continue;
        append_route(patch,
                     {old.source + 3, target, old.depth, old.bipolar, old.offset, old.curve, old.range});
    }
    return patch;
}

} // namespace velmorant::legacy
