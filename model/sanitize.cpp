/*
 * Repairs records field by field, in place, so that later readers can rely on their ranges.
 * Modules lead to their bands or waveshaper curve, while oscillators and drawn shapes are handled
 * on their own. Non-finite floats take a fallback chosen per field, and finite values are clamped.
 * Counts are bounded before the loops that use them, which keeps indexing inside the arrays.
 */
#include "model/sanitize.h"

#include "model/modules.h"
#include "model/numeric.h"
#include "model/shapes.h"

namespace velmorant::ui {

using detail::clamp;
using detail::finite;
using detail::repair;

void sanitize_band(BandData& band) {
    band.freq = repair(band.freq, 1000.0f, 1.0f, 96000.0f);
    band.gain = repair(band.gain, 0.0f, -120.0f, 120.0f);
    band.q = repair(band.q, 0.7071f, 0.0f, 1000.0f);
    band.slope = repair(band.slope, 1.0f, 0.0f, 4.0f);
    band.spread = repair(band.spread, 0.35f, -16.0f, 16.0f);
    band.comb_feedback = repair(band.comb_feedback, 0.6f, 0.0f, 1.0f);
    band.comb_mix = repair(band.comb_mix, 0.5f, 0.0f, 1.0f);
    // Older bands marked "wide" meant a five-peak spread.
    if (finite(band.legacy_wide) && band.legacy_wide > 0.5f && band.peaks == 3) {
        // Only a band still at the default of 3 peaks is converted; another stored count is kept
        // and clamped. Clearing the flag below stops a second pass from turning a later choice of
        // 3 into 5.
        band.peaks = 5;
    } else {
        band.peaks = clamp(band.peaks, 2, 9);
    }
    band.legacy_wide = 0.0f;
    band.spread_mode = clamp(band.spread_mode, 0, 2);
    band.spread_dir = clamp(band.spread_dir, 0, 2);
}

namespace {

// Points keep x inside 0..1 and never decreasing: a bad or backwards x takes the previous x.
float next_x(float x, float& running) {
    // The running value starts at 0, so x values 0.2, 0.1, 1.4 become 0.2, 0.2, 1.0.
    if (finite(x) && x >= running) running = x < 1.0f ? x : 1.0f;
    return running;
}

} // namespace

void sanitize_env(EnvShape& shape, int32_t max_points) {
    // The caller's limit is itself clamped first, so neither a negative nor an oversized limit can
    // take the count outside the array.
    shape.count = clamp(shape.count, 0, clamp(max_points, 0, kEnvPoints));
    float running = 0.0f;
    for (int i = 0; i < shape.count; ++i) {
        ShapePt& p = shape.points[i];
        p.x = next_x(p.x, running);
        p.y = repair(p.y, 0.5f, 0.0f, 1.0f);
        p.curve = repair(p.curve, 0.0f, -1.0f, 1.0f);
        // The unsigned comparison catches negative kinds as well as those past the last one.
        if (static_cast<uint32_t>(p.kind) >= static_cast<uint32_t>(kSegmentKinds))
            p.kind = static_cast<int32_t>(Segment::Curve);
    }
}

void sanitize_shaper(ShaperData& shaper) {
    const int32_t stored = shaper.count;
    shaper.count = clamp(shaper.count, 0, kShaperPoints);
    if (stored < 1) return;
    float running = 0.0f;
    for (int i = 0; i < shaper.count; ++i) {
        shaper.x[i] = next_x(shaper.x[i], running);
        const float y = shaper.y[i];
        // A non-finite y becomes 0 here, whereas a drawn shape's point takes 0.5.
        shaper.y[i] = (!finite(y) || y < 0.0f) ? 0.0f : (y < 1.0f ? y : 1.0f);
    }
}

namespace {

// Not finite or negative gives 0, else at most `hi`.
float non_negative(float v, float hi) {
    // Infinity gives 0 rather than the upper limit, since the finite test comes first.
    return (!finite(v) || v < 0.0f) ? 0.0f : (v < hi ? v : hi);
}

} // namespace

void sanitize_oscillator(Oscillator& osc, int32_t slot) {
    osc.retrigger = clamp(osc.retrigger, 0, 2);
    // The range depends on the kind, so the kind must be set before this call: wave 9 stays on a
    // wavetable but becomes 7 on other kinds.
    osc.wave = clamp(osc.wave, 0, osc.kind == OscKind::Wavetable ? 11 : 7);
    osc.high_cut = repair(osc.high_cut, 20000.0f, 20.0f, 20000.0f);
    osc.blend = non_negative(osc.blend, 1.0f);
    osc.wt_position = non_negative(osc.wt_position, 1.0f);
    osc.octave = repair(osc.octave, 0.0f, -3.0f, 3.0f);
    osc.semitone = repair(osc.semitone, 0.0f, -12.0f, 12.0f);
    osc.fine = repair(osc.fine, 0.0f, -100.0f, 100.0f);
    osc.phase = non_negative(osc.phase, 360.0f);
    osc.level = non_negative(osc.level, 1.0f);
    osc.attack = repair(osc.attack, 10.0f, 0.0f, 60000.0f);
    osc.hold = repair(osc.hold, 0.0f, 0.0f, 60000.0f);
    osc.decay = repair(osc.decay, 350.0f, 0.0f, 60000.0f);
    osc.release = repair(osc.release, 450.0f, 0.0f, 60000.0f);
    osc.sustain = repair(osc.sustain, 0.7f, 0.0f, 1.0f);
    if (slot > 2 || osc.kind == OscKind::Sampler) osc.adsr_mode = 0;
    osc.sample_route = clamp(osc.sample_route, 0, 1);
    osc.sample_pitch = clamp(osc.sample_pitch, 0, 1);
    osc.root_key = clamp(osc.root_key, 0, 127);
    osc.sample_trigger = clamp(osc.sample_trigger, 0, 2);
    // Forces a terminator, so reading the reference as a string stops within the array.
    osc.sample[kSampleRefBytes - 1] = 0;
    if (!finite(osc.sample_length)) {
        // A non-finite length means the whole sample; non_negative alone would turn it into 0.
        osc.sample_length = 1.0f;
    } else {
        osc.sample_length = non_negative(osc.sample_length, 1.0f);
    }
}

void sanitize_module(ModuleData& module) {
    // A module of unknown type is left unrepaired, because it has no table row to supply defaults.
    if (!valid_module_type(module.type)) return;
    const ModuleInfo& info = module_info(module.type);
    for (int i = 0; i < info.param_count; ++i) {
        module.params[i] = repair(module.params[i], info.params[i].default_value, -100000.0f, 100000.0f);
    }
    if (module.type == ModuleType::Eq) {
        module.side = module.side == 1 ? 1 : 0;
        module.band_count = clamp(module.band_count, 0, kEqBands);
        module.gain_limit = repair(module.gain_limit, 96.0f, 0.0f, 120.0f);
        if (static_cast<uint32_t>(module.role) > 5u) module.role = 0;
        // Bands past the band count are repaired too, as that count limits modulation links rather
        // than which bands exist.
        for (BandData& band : module.bands) sanitize_band(band);
    } else if (module.type == ModuleType::Waveshaper) {
        sanitize_shaper(module.shaper);
    }
}

} // namespace velmorant::ui
