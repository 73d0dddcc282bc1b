#include "pages/point_editors/band_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/band_filter.h"
#include "model/band_types.h"

namespace velmorant::ui {

namespace {

constexpr double kMaxCombFeedback = 0.95; // the module's own limit: more rings on without end
constexpr double kCombLowestHz = 20.0;

// The comb's output per input, dry + wet / (1 - fb z^-M), with the module's mix and feedback.
double comb_db(BandData const& band, double freq_hz, double rate) {
    double fb = double{band.comb_feedback};
    double wet = 1.0;
    if (fb < 0.0) {
        fb = 0.0;
    } else {
        fb = std::min(fb, kMaxCombFeedback);
        wet = 1.0 - fb;
    }
    double const mix = double{band.comb_mix};
    double dry = 0.0;
    if (mix < 0.0) {
        dry = 1.0;
        wet = 0.0;
    } else if (mix <= 1.0) {
        dry = 1.0 - mix;
        wet *= mix;
    }
    double const delay = comb_delay_samples(double{band.freq}, rate);
    std::complex<double> const z_m = std::polar(1.0, -2.0 * std::numbers::pi * freq_hz * delay / rate);
    std::complex<double> const h = dry + wet / (1.0 - fb * z_m);
    return 20.0 * std::log10(std::max(std::abs(h), 1e-30));
}

} // namespace

dsp::BandDesign band_design(BandData const& band, double rate) {
    if (band.type == kComb) return {};
    return dsp::design_band(band.type, double{band.freq}, double{band.gain}, double{band.q},
                            double{band.slope}, double{band.spread}, rate, band.peaks, band.spread_mode,
                            band.spread_dir);
}

int comb_delay_samples(double freq_hz, double rate) {
    // Compared before the conversion, so a huge or NaN quotient never reaches the int.
    double const delay = rate / std::max(freq_hz, kCombLowestHz);
    if (!(delay < double(dsp::kCombLine - 1))) return delay != delay ? 1 : dsp::kCombLine - 1;
    return std::max(static_cast<int>(delay), 1);
}

double band_response(BandData const& band, double freq_hz, double rate) {
    if (band.on == 0) return 0.0;
    if (band.type == kComb) return comb_db(band, freq_hz, rate);
    dsp::BandDesign const design = band_design(band, rate);
    return dsp::detail::response_db(design.sections.data(), design.count, freq_hz, rate);
}

} // namespace velmorant::ui
