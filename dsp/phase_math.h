// Phase arithmetic the phase vocoder runs over whole spectra, two bins per 128-bit vector: the wrap
// into -pi..pi. Pure function; audio thread.
#pragma once

#include <emmintrin.h>

namespace velmorant::dsp {

// x - 2 pi round(x / 2 pi), rounding half away from zero through a 32-bit integer, in both lanes:
// the vocoder's wrap, bit for bit. |x / 2 pi| must stay below 2^31.
inline __m128d wrap_phase_pair(__m128d x) {
    double const two_pi = 6.283185307179586;
    __m128d const turns = _mm_mul_pd(x, _mm_set1_pd(1.0 / two_pi));
    __m128d const half = _mm_or_pd(_mm_set1_pd(0.5), _mm_and_pd(_mm_set1_pd(-0.0), turns));
    __m128d const whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_add_pd(turns, half)));
    return _mm_sub_pd(x, _mm_mul_pd(_mm_set1_pd(two_pi), whole));
}

} // namespace velmorant::dsp
