/*
 * Decides whether two module records are equal by flattening each into a row of doubles and
 * comparing the rows value by value. The rows live on the stack, so a comparison allocates
 * nothing.
 */
#include "rack/module_compare.h"

#include "model/modules.h"

namespace velmorant::rack {

namespace {

double as_double(float v) {
    return static_cast<double>(v);
}

} // namespace

// Writes without a bounds check, so the row must have room for kModuleRowLength values. An EQ
// takes 1 + 5 + 16 × 13 = 214 values plus its parameters; a field added here may need a larger
// constant.
int flatten_module(ui::ModuleData const& module, double* row) {
    int n = 0;
    row[n++] = module.enabled;
    // The table lookup below needs a valid type, so the row of an unknown one ends after the
    // enabled flag.
    if (!ui::valid_module_type(module.type)) return n;
    int const params = ui::module_info(module.type).param_count;
    for (int i = 0; i < params; ++i) row[n++] = as_double(module.params[static_cast<std::size_t>(i)]);
    if (module.type == ui::ModuleType::Eq) {
        row[n++] = module.side;
        row[n++] = module.band_count;
        row[n++] = as_double(module.gain_limit);
        row[n++] = module.side_variant;
        row[n++] = module.role;
        for (BandData const& band : module.bands) {
            row[n++] = band.on;
            row[n++] = band.type;
            row[n++] = as_double(band.freq);
            row[n++] = as_double(band.gain);
            row[n++] = as_double(band.q);
            row[n++] = as_double(band.slope);
            row[n++] = as_double(band.spread);
            row[n++] = as_double(band.comb_feedback);
            row[n++] = as_double(band.comb_mix);
            row[n++] = as_double(band.legacy_wide);
            row[n++] = band.peaks;
            row[n++] = band.spread_mode;
            row[n++] = band.spread_dir;
        }
    } else if (module.type == ui::ModuleType::Waveshaper) {
        row[n++] = module.shaper.count;
        for (float x : module.shaper.x) row[n++] = as_double(x);
        for (float y : module.shaper.y) row[n++] = as_double(y);
    }
    return n;
}

bool same_module(ui::ModuleData const& a, ui::ModuleData const& b) {
    double row_a[kModuleRowLength];
    double row_b[kModuleRowLength];
    int const n = flatten_module(a, row_a);
    if (flatten_module(b, row_b) != n) return false;
    // Values are compared as numbers, so -0.0 and +0.0 count as equal.
    for (int i = 0; i < n; ++i)
        if (!(row_a[i] == row_b[i])) return false;
    return true;
}

} // namespace velmorant::rack
