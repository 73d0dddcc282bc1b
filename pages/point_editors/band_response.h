// One EQ band's magnitude response as the EQ module processes it: the band designer's cascade for
// every type but COMB, the feedback comb in closed form. Pure functions; editor thread.
#pragma once

#include "dsp/eq_design.h"
#include "model/records.h"

namespace velmorant::ui {

// The band's design at `rate` from its stored fields; count 0 for a COMB (it has no sections).
dsp::BandDesign band_design(BandData const& band, double rate);

// The comb's delay in samples: rate / max(freq, 20 Hz), truncated and kept within the comb line.
int comb_delay_samples(double freq_hz, double rate);

// The band's level in dB at one frequency: 0 for a band that is not present or whose design is
// empty.
double band_response(BandData const& band, double freq_hz, double rate);

} // namespace velmorant::ui
