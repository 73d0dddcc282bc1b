// EQ band design: one band turned into a cascade of up to nine second-order sections, and the
// cascade's magnitude. Shared by the EQ module (audio thread, control rate) and the EQ editor
// (curves): every function here is pure (apart from the PeakGains record a caller hands it),
// allocates nothing and may run on any thread at once.
#pragma once

#include <array>
#include <complex>

#include "model/band_types.h"

namespace velmorant::dsp {

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), already divided by a0. The default
// section is the identity.
struct Section {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

inline constexpr int kMaxSections = 9;

// Only the first `count` sections are meaningful; the rest are identity.
struct BandDesign {
    int count = 0;
    std::array<Section, kMaxSections> sections{};
};

// Band type ids of BandData::type, by their names in the model.
using enum ui::BandTypeId;

// The peak gains a MULTI PEAK design settled on. A caller that re-designs one band over and over
// (a modulated EQ band) keeps them and passes them to the next design as its starting point: that
// makes the design cheaper and changes its result by no more than rounding.
struct PeakGains {
    int count = 0; // 0: none yet
    std::array<double, kMaxSections> gain_db{};
};

// Designs one band from the BandData fields as stored (freq Hz, gain dB, rate Hz); the clamping
// happens here: freq to 10 .. 0.475 x rate, q to 0.05 .. 64. COMB and unknown ids give count 0;
// `peaks`, `mode` and `direction` are read by MULTI PEAK only.
BandDesign design_band(int type, double freq, double gain, double q, double slope, double spread, double rate,
                       int peaks, int mode, int direction);
// The same, with the band's last MULTI PEAK gains in `peak_gains` (read and updated; may be null).
BandDesign design_band(int type, double freq, double gain, double q, double slope, double spread, double rate,
                       int peaks, int mode, int direction, PeakGains* peak_gains);

namespace detail {

// The cascade's magnitude at freq_hz in dB, never below -600 dB; 0 dB for no sections.
double response_db(Section const* sections, int count, double freq_hz, double rate);

// Sections of a cut or a high-order bell for a slope: index lround(slope) clamped to 0..4 of
// {2, 2, 3, 4, 8}.
int order_for_slope(double slope);

// One cookbook peaking section.
Section rbj_peak(double freq_hz, double gain_db, double q, double rate);

// The pole or zero pairs of the high-order bell (one root with positive imaginary part per pair)
// for n of 1 .. kMaxSections; returns how many of the n it found.
int bell_roots(int n, double g, double bw, double t, std::complex<double>* out);

// The MULTI PEAK design: a row of peaks whose combined response reaches `gain_db` at every peak.
void design_flat6(double freq_hz, double gain_db, double q, double spread, int peaks, int mode, int direction,
                  double rate, BandDesign& out);
void design_flat6(double freq_hz, double gain_db, double q, double spread, int peaks, int mode, int direction,
                  double rate, BandDesign& out, PeakGains* peak_gains);

// LOW CUT (low_cut true) or HIGH CUT as a Butterworth cascade, without design_band's clamping.
void design_cut(bool low_cut, double freq_hz, double q, double slope, double rate, BandDesign& out);

} // namespace detail
} // namespace velmorant::dsp
