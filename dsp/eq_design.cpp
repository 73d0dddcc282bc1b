#include "dsp/eq_design.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace velmorant::dsp {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSqrtHalf = 0.7071067811865476;

double alpha_for(double q, double sin_w) {
    return q > 0.01 ? sin_w / (2.0 * q) : sin_w / 0.02;
}

Section normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The cookbook peak from the cosine and sine of its frequency and its amplitude A = 10^(gain / 40):
// MULTI PEAK keeps its peaks' frequencies for all 160 rounds, so it passes them in instead of
// recomputing them, and where it solves for the gains it has their amplitudes already.
Section peak_with(double cos_w, double sin_w, double a, double q) {
    double const alpha = alpha_for(q, sin_w);
    return normalised(1.0 + alpha * a, -2.0 * cos_w, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cos_w,
                      1.0 - alpha / a);
}

Section peak_from(double cos_w, double sin_w, double gain_db, double q) {
    return peak_with(cos_w, sin_w, std::pow(10.0, gain_db / 40.0), q);
}

Section shelf(bool low, double w0, double gain_db, double q) {
    double const a = std::pow(10.0, gain_db / 40.0);
    double const cs = std::cos(w0);
    double const k = 2.0 * std::sqrt(a) * alpha_for(q, std::sin(w0));
    if (low)
        return normalised(a * ((a + 1.0) - (a - 1.0) * cs + k), 2.0 * a * ((a - 1.0) - (a + 1.0) * cs),
                          a * ((a + 1.0) - (a - 1.0) * cs - k), (a + 1.0) + (a - 1.0) * cs + k,
                          -2.0 * ((a - 1.0) + (a + 1.0) * cs), (a + 1.0) + (a - 1.0) * cs - k);
    return normalised(a * ((a + 1.0) + (a - 1.0) * cs + k), -2.0 * a * ((a - 1.0) + (a + 1.0) * cs),
                      a * ((a + 1.0) + (a - 1.0) * cs - k), (a + 1.0) - (a - 1.0) * cs + k,
                      2.0 * ((a - 1.0) - (a + 1.0) * cs), (a + 1.0) - (a - 1.0) * cs - k);
}

Section notch(double w0, double q) {
    double const cs = std::cos(w0);
    double const alpha = alpha_for(q, std::sin(w0));
    return normalised(1.0, -2.0 * cs, 1.0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
}

// z^-1 and z^-2 on the unit circle at one frequency.
struct UnitPoint {
    double z1_re, z1_im, z2_re, z2_im;
};

UnitPoint unit_point(double freq_hz, double rate) {
    double const w = 2.0 * kPi * freq_hz / rate;
    return {std::cos(w), -std::sin(w), std::cos(2.0 * w), -std::sin(2.0 * w)};
}

// One section's factor (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at a point. Inlined by
// force: the loops over points below only run in vector registers with it inside.
struct Factor {
    double re, im;
};

[[gnu::always_inline]] inline Factor factor_at(Section const& s, UnitPoint const& p) {
    double const n_re = s.b0 + s.b1 * p.z1_re + s.b2 * p.z2_re;
    double const n_im = s.b1 * p.z1_im + s.b2 * p.z2_im;
    double const d_re = 1.0 + s.a1 * p.z1_re + s.a2 * p.z2_re;
    double const d_im = s.a1 * p.z1_im + s.a2 * p.z2_im;
    double const d_mag = d_re * d_re + d_im * d_im;
    return {(n_re * d_re + n_im * d_im) / d_mag, (n_im * d_re - n_re * d_im) / d_mag};
}

double level_of(double re, double im) {
    return 20.0 * std::log10(std::max(std::hypot(re, im), 1e-30));
}

double cascade_db(Section const* sections, int count, UnitPoint const& at) {
    double h_re = 1.0;
    double h_im = 0.0;
    for (int j = 0; j < count; ++j) {
        Factor const q = factor_at(sections[j], at);
        double const re = h_re * q.re - h_im * q.im;
        h_im = h_re * q.im + h_im * q.re;
        h_re = re;
    }
    return level_of(h_re, h_im);
}

// cascade_db at several points at once (at most kMaxSections each), for a cascade whose section
// j is sections[order[j]], where order numbers the sections by first occurrence: a section that
// occurs several times has its factor at each point worked out once. The loops over the points
// are the inner ones, so they run in vector registers, and each point gets the arithmetic
// cascade_db gives it.
void cascade_db_at(Section const* sections, int const* order, int count, UnitPoint const* points,
                   int n_points, double* out_db) {
    double q_re[kMaxSections][kMaxSections];
    double q_im[kMaxSections][kMaxSections];
    double h_re[kMaxSections];
    double h_im[kMaxSections];
    for (int k = 0; k < n_points; ++k) h_re[k] = 1.0, h_im[k] = 0.0;
    int known = 0;
    for (int j = 0; j < count; ++j) {
        int const i = order[j];
        double* const re_i = q_re[i];
        double* const im_i = q_im[i];
        if (i == known) {
            ++known;
            for (int k = 0; k < n_points; ++k) {
                Factor const q = factor_at(sections[i], points[k]);
                re_i[k] = q.re;
                im_i[k] = q.im;
                double const re = h_re[k] * q.re - h_im[k] * q.im;
                h_im[k] = h_re[k] * q.im + h_im[k] * q.re;
                h_re[k] = re;
            }
            continue;
        }
        for (int k = 0; k < n_points; ++k) {
            double const re = h_re[k] * re_i[k] - h_im[k] * im_i[k];
            h_im[k] = h_re[k] * im_i[k] + h_im[k] * re_i[k];
            h_re[k] = re;
        }
    }
    for (int k = 0; k < n_points; ++k) out_db[k] = level_of(h_re[k], h_im[k]);
}

void high_order_bell(double f0, double gain_db, double q, double rate, double slope, BandDesign& out) {
    int const n = detail::order_for_slope(slope);
    double const t = std::tan(kPi * f0 / rate);
    double const bw = t / std::max(q, 0.01);
    double const g = std::pow(10.0, gain_db / (40.0 * n));
    std::complex<double> zeros[kMaxSections];
    std::complex<double> poles[kMaxSections];
    if (detail::bell_roots(n, g, bw, t, zeros) < n || detail::bell_roots(n, 1.0 / g, bw, t, poles) < n) {
        out.sections[0] = detail::rbj_peak(f0, gain_db, q, rate);
        out.count = 1;
        return;
    }
    for (int k = 0; k < n; ++k) {
        std::complex<double> const z = zeros[k];
        std::complex<double> const p = poles[k];
        double const a1 = -2.0 * p.real();
        double const a2 = std::norm(p);
        double const s = (1.0 + a1 + a2) / (1.0 - 2.0 * z.real() + std::norm(z));
        out.sections[static_cast<std::size_t>(k)] = {s, -2.0 * z.real() * s, std::norm(z) * s, a1, a2};
    }
    out.count = n;
}

void spread_bell(double f0, double w0, double gain_db, double q, double spread, double rate,
                 BandDesign& out) {
    double const a = std::pow(10.0, gain_db / 40.0);
    double const sn = std::sin(w0);
    double const cs = std::cos(w0);
    double const alpha = sn / (a * 1.4142135623730951);
    double const a2 = (1.0 - alpha) / (1.0 + alpha);
    double const a1 = -2.0 * cs / (1.0 + alpha);
    double const k = 1.0 + a2;
    double const u = (1.0 - a2) * sn;
    double const v = k * cs + a1;
    double const d = ((u * u + v * v) * std::pow(10.0, gain_db / 10.0) - v * v) / (sn * sn);
    Section core{k / 2.0, a1, k / 2.0, a1, a2};
    if (d >= 0.0) {
        core.b0 = (k + std::sqrt(d)) / 2.0;
        core.b2 = (k - std::sqrt(d)) / 2.0;
    }
    out.sections[0] = core;
    for (int i = -3; i <= 3; ++i) {
        double const gain_i = 0.3 * gain_db * std::exp(-0.18 * i * i);
        double const f_i = std::min(std::max(f0 * std::exp2(i * spread / 2.0), 20.0), 0.475 * rate);
        out.sections[static_cast<std::size_t>(i + 4)] = detail::rbj_peak(f_i, gain_i, 4.0 * q, rate);
    }
    out.count = 8;
}

// MULTI PEAK: the defined design is 160 damped rounds that move every peak's gain by half its
// level error (at most 6 dB a round, gains within 120 dB), each round measuring the whole cascade
// at every peak.
constexpr int kPeakRounds = 160;

// What stays fixed over the rounds: the peaks' frequencies.
struct PeakRow {
    int n = 0;
    double rate = 0.0;
    double freq_hz[kMaxSections] = {};
    double cos_w[kMaxSections] = {};
    double sin_w[kMaxSections] = {};
};

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Peak j seen at the frequency of peak k: the cookbook peak's numerator and denominator are
// e^-iw (2 (cos w_k - cos w_j) + 2i alpha_j sin w_k x A_j or / A_j), so its squared magnitude is
// (u + a v) / (u + v / a) with u = (cos w_k - cos w_j)^2, v = (alpha_j sin w_k)^2 and
// a = A_j^2 = 10^(gain_j / 20). A round then needs one exponential per peak, real arithmetic per
// pair and one logarithm per peak, instead of complex divisions.
//
// Peaks at the same frequency (clamped to 20 Hz or 0.475 x rate, or a spread of 0) start with the
// same gain and see the same arithmetic in every round, so they keep equal gains throughout: they
// are solved as one peak of that multiplicity.
struct PeakTerms {
    // Frequencies past n carry u = 1, v = 0: a factor of exactly 1, so the loops over them can
    // run a fixed, even length that the compiler turns into vector code.
    static constexpr int kLanes = kMaxSections + 1;
    int n = 0;                    // distinct frequencies
    int group[kMaxSections] = {}; // peak -> its frequency
    int times[kMaxSections] = {}; // peaks at each frequency
    // [j][k]; only rows 0 .. n-1 are written (where the terms are built) and read.
    alignas(16) double u[kMaxSections][kLanes];
    alignas(16) double v[kMaxSections][kLanes];
};

// Rows padded like the terms, so that row operations run a fixed, even length too.
using PeakMatrix = double[kMaxSections][PeakTerms::kLanes];

constexpr double kLn10Over20 = 0.11512925464970229;
constexpr double kLn10Over40 = 0.057564627324851145;
constexpr double kTenOverLn10 = 4.3429448190325175;

// The level in dB at every frequency; with `slopes`, also d level_k / d gain_j in slopes[k][j],
// for gains[j] on each of the times[j] peaks at frequency j. The numerators and denominators are
// multiplied up apart (at most nine factors of 1e-24 .. 2e6 each, far from under- or overflow) so
// that a level costs one division. False when a level reaches response_db's -600 dB floor, where
// the slopes are no longer these.
bool peak_levels(PeakTerms const& t, double const* gains, double* level_db, PeakMatrix* slopes) {
    constexpr int kLanes = PeakTerms::kLanes;
    int const n = t.n;
    alignas(16) double num_product[kLanes];
    alignas(16) double den_product[kLanes];
    for (int k = 0; k < kLanes; ++k) num_product[k] = den_product[k] = 1.0;
    for (int j = 0; j < n; ++j) {
        double const a = std::exp(kLn10Over20 * gains[j]);
        double const inv_a = 1.0 / a;
        double const* u = t.u[j];
        double const* v = t.v[j];
        for (int m = 0; m < t.times[j]; ++m)
            for (int k = 0; k < kLanes; ++k) {
                num_product[k] *= u[k] + a * v[k];
                den_product[k] *= u[k] + inv_a * v[k];
            }
        if (slopes == nullptr) continue;
        double const half_times = 0.5 * t.times[j];
        alignas(16) double column[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            double const num = u[k] + a * v[k];
            double const den = u[k] + inv_a * v[k];
            column[k] = half_times * v[k] * (a * den + inv_a * num) / (num * den);
        }
        for (int k = 0; k < n; ++k) (*slopes)[k][j] = column[k];
    }
    for (int k = 0; k < n; ++k) {
        double const power = num_product[k] / den_product[k];
        if (!(power >= 1e-60)) return false;
        level_db[k] = kTenOverLn10 * std::log(power);
    }
    return true;
}

// Solves m x = b by elimination with partial pivoting; b becomes x and m is used up (its padding
// must be finite). False when the system is (nearly) singular.
bool solve_linear(int n, PeakMatrix& m, double* b) {
    constexpr int kLanes = PeakTerms::kLanes;
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        if (!(std::abs(m[pivot][c]) > 1e-9)) return false;
        if (pivot != c) {
            std::swap(m[pivot], m[c]);
            std::swap(b[pivot], b[c]);
        }
        double const inv = 1.0 / m[c][c];
        // Columns up to c are not read again, so the row updates start at the pair holding
        // column c + 1. A copy, so that the compiler knows the rows it updates are not the one it
        // reads.
        int const from = (c + 1) & ~1;
        alignas(16) double pivot_row[kLanes];
        std::copy_n(m[c], kLanes, pivot_row);
        for (int r = c + 1; r < n; ++r) {
            double const f = m[r][c] * inv;
            for (int k = from; k < kLanes; ++k) m[r][k] -= f * pivot_row[k];
            b[r] -= f * b[c];
        }
    }
    for (int c = n - 1; c >= 0; --c) {
        double x = b[c];
        for (int k = c + 1; k < n; ++k) x -= m[c][k] * b[k];
        b[c] = x / m[c][c];
    }
    return true;
}

// Newton's method on the levels, from `g` in place: the gains where every level is the band's.
// False when it does not settle (or leaves the range where the levels are smooth).
bool newton_fixed_point(PeakTerms const& t, double gain_db, double* g) {
    constexpr int kSteps = 12;
    // Newton's error squares with each step (the levels' second derivatives stay below about
    // 0.1 per dB): after one this small, the gains are the fixed point to about 1e-11 dB.
    constexpr double kSettledDb = 1e-5;
    int const n = t.n;
    for (int step_count = 0; step_count < kSteps; ++step_count) {
        PeakMatrix slopes;
        for (int k = 0; k < n; ++k) std::fill(std::begin(slopes[k]) + n, std::end(slopes[k]), 0.0);
        double level_db[kMaxSections];
        if (!peak_levels(t, g, level_db, &slopes)) return false;
        double step[kMaxSections];
        for (int k = 0; k < n; ++k) step[k] = gain_db - level_db[k];
        if (!solve_linear(n, slopes, step)) return false;
        double largest = 0.0;
        for (int k = 0; k < n; ++k) {
            g[k] += step[k];
            largest = std::max(largest, std::abs(step[k]));
            if (!(std::abs(g[k]) < 120.0)) return false;
        }
        if (largest < kSettledDb) return true;
    }
    return false;
}

// A fixed point of the rounds (in PeakTerms' frequencies) with what the proofs and the sections
// need of each gain: its amplitude 10^(gain / 40) and the power 10^(|gain| / 20), from one
// exponential per gain.
struct FixedPoint {
    double gain_db[kMaxSections] = {};
    double amplitude[kMaxSections] = {};
    double power[kMaxSections] = {};
};

FixedPoint fixed_point_of(int n, double const* gains) {
    FixedPoint f;
    for (int j = 0; j < n; ++j) {
        double const a = std::exp(kLn10Over40 * gains[j]);
        f.gain_db[j] = gains[j];
        f.amplitude[j] = a;
        f.power[j] = gains[j] >= 0.0 ? a * a : 1.0 / (a * a);
    }
    return f;
}

// A bound, over every gain vector within `radius` dB (in each gain) of `fixed`, on how much one
// unclamped round shrinks the distance to `fixed`: the row-sum norm of the round's derivative
// I - J / 2. J's diagonal is the number of peaks at that frequency (a peak measured at its own
// centre is its gain), and the slope of peak j at another peak's frequency depends only on
// |gain_j|, growing with it where v < u and falling where v > u, so its largest value over the
// ball is at the gain farthest from or nearest to 0 dB: |gain_j| + radius, and |gain_j| - radius
// or 0 dB.
double ball_contraction(PeakTerms const& t, FixedPoint const& fixed, double radius) {
    constexpr int kLanes = PeakTerms::kLanes;
    int const n = t.n;
    double const widen = std::exp(kLn10Over20 * radius);
    alignas(16) double others[kLanes] = {};
    for (int j = 0; j < n; ++j) {
        double const a_far = fixed.power[j] * widen;
        double const a_near = std::abs(fixed.gain_db[j]) <= radius ? 1.0 : fixed.power[j] / widen;
        double const half_times = 0.5 * t.times[j];
        double const* u = t.u[j];
        double const* v = t.v[j];
        // Every lane, so the loop vectorises; the peak's own frequency (u = 0) is taken out below.
        // a v / (u + a v) + v / (a u + v) over one denominator: one division per lane.
        for (int k = 0; k < kLanes; ++k) {
            double const a = v[k] < u[k] ? a_far : a_near;
            double const num = u[k] + a * v[k];
            double const den = a * u[k] + v[k];
            others[k] += half_times * v[k] * (a * den + num) / (num * den);
        }
    }
    double norm = 0.0;
    for (int k = 0; k < n; ++k)
        norm = std::max(norm, std::abs(1.0 - 0.5 * t.times[k]) + 0.5 * (others[k] - t.times[k]));
    return norm;
}

// Whether one round contracts inside the ball of `distance` dB (in each gain) around the fixed
// point `fixed`, by the factor it stores in `contraction`. Inside such a ball, a round whose step
// is clamped to 6 dB still lands between the old gain and the unclamped one, so the distance
// shrinks to at most max(d - 6, c d); the gain clamp only brings gains nearer to a fixed point
// inside +-120 dB. So every round from a start inside the ball stays inside it.
bool ball_contracts(PeakTerms const& t, FixedPoint const& fixed, double distance, double& contraction) {
    int const n = t.n;
    if (!(distance < 240.0)) return false;
    double lowest = 0.0; // the lowest level any peak can show inside the ball
    for (int j = 0; j < n; ++j) {
        if (!(std::abs(fixed.gain_db[j]) < 120.0)) return false;
        lowest += t.times[j] * std::min(0.0, fixed.gain_db[j] - distance);
    }
    // response_db's floor would flatten the levels.
    if (!(lowest > -590.0)) return false;
    contraction = ball_contraction(t, fixed, distance);
    return contraction < 1.0;
}

// Whether `rounds` rounds from a point within `distance` dB of the fixed point `fixed` end within
// 1e-10 dB of it. Nothing but the contracting ball is assumed of the path, so this holds from any
// start.
bool rounds_settle(PeakTerms const& t, FixedPoint const& fixed, double distance, int rounds) {
    constexpr double kFinalDistanceDb = 1e-10;
    constexpr double kRefineBelowDb = 1.0;
    double c = 1.0;
    if (!ball_contracts(t, fixed, distance, c)) return false;
    // The distance after the rounds, with contraction c_near once it is below near_db: from then
    // on every point lies in that smaller ball.
    auto const left_after = [&](double c_near, double near_db) {
        double d = distance;
        for (int r = 0; r < rounds && d >= kFinalDistanceDb; ++r)
            d = std::max(d - 6.0, (d < near_db ? c_near : c) * d);
        return d;
    };
    if (left_after(c, 0.0) < kFinalDistanceDb) return true;
    return left_after(std::min(c, ball_contraction(t, fixed, kRefineBelowDb)), kRefineBelowDb) <
           kFinalDistanceDb;
}

// Newton's fixed point is within about 1e-11 dB of the exact one; a ball of this radius around it
// holds the exact one. The bound only grows with the ball, so where it fails on this smallest ball
// no ball around that fixed point will do.
constexpr double kBallMarginDb = 1e-6;

// What the rounds can take over from solve_peak_gains when it gives up: the terms, and a fixed
// point of the rounds where Newton found one.
struct PeakShortcut {
    PeakTerms terms;
    bool ready = false;
    FixedPoint fixed;
};

// The defined rounds from `g` in place, measured on the magnitudes of peak_levels instead of the
// complex cascade. Used only where the whole path lies in a contracting ball: there each round
// maps two nearby gain vectors at most as far apart as they were (the clamps included) and the
// unclamped ones bring them closer, so the rounding by which a round here differs from the
// literal one is not amplified by the rounds after it; the result is the literal rounds' to
// rounding. False where a level reaches response_db's floor.
bool magnitude_peak_rounds(PeakTerms const& t, double gain_db, double* g, int rounds) {
    int const n = t.n;
    for (int round = 0; round < rounds; ++round) {
        double level_db[kMaxSections];
        if (!peak_levels(t, g, level_db, nullptr)) return false;
        bool moved = false;
        for (int k = 0; k < n; ++k) {
            double const next =
                std::clamp(g[k] + std::clamp(0.5 * (gain_db - level_db[k]), -6.0, 6.0), -120.0, 120.0);
            moved = moved || !same_bits(next, g[k]);
            g[k] = next;
        }
        if (!moved) return true;
    }
    return true;
}

double max_distance(int n, double const* a, double const* b) {
    double d = 0.0;
    for (int k = 0; k < n; ++k) d = std::max(d, std::abs(a[k] - b[k]));
    return d;
}

// The rounds converge to the gains where every peak's level is the band's gain. Where they
// provably reach them within rounding before round 160 (rounds_settle), those gains are found
// directly by Newton's method: from `start` (an earlier design's gains of the same band) when
// given, else from the first gains; failing that, from where a few rounds on the magnitudes
// above have taken the first gains, for starts that are too far for the bound. Otherwise false,
// `gains` is untouched, and `shortcut` holds the terms and any fixed point Newton found. True:
// `gains` and `amplitudes` (10^(gain / 40)) hold the fixed point, per peak.
bool solve_peak_gains(PeakRow const& row, double gain_db, double qp, double* gains, double* amplitudes,
                      double const* start, PeakShortcut& shortcut) {
    constexpr int kWarmupRounds = 60;
    constexpr double kSmallStepDb = 0.25;

    // Past 120 dB the first round's clamp decides, and exp would overflow.
    if (!(std::abs(gains[0]) < 120.0) || !std::isfinite(qp)) return false;
    PeakTerms& t = shortcut.terms;
    int first_of[kMaxSections];
    for (int j = 0; j < row.n; ++j) {
        if (!std::isfinite(row.cos_w[j]) || !std::isfinite(row.sin_w[j])) return false;
        int g = 0;
        while (g < t.n && !(same_bits(row.cos_w[first_of[g]], row.cos_w[j]) &&
                            same_bits(row.sin_w[first_of[g]], row.sin_w[j])))
            ++g;
        if (g == t.n) first_of[t.n++] = j;
        t.group[j] = g;
        ++t.times[g];
    }
    int const n = t.n;
    // Four or more peaks at one frequency make every ball's bound at least |1 - times / 2| >= 1
    // (ball_contraction counts a peak's own slope, times, among the others), so no proof can hold:
    // the rounds run as defined, without a Newton attempt or warm-up first.
    for (int j = 0; j < n; ++j)
        if (t.times[j] >= 4) return false;
    for (int j = 0; j < n; ++j) {
        std::fill(std::begin(t.u[j]) + n, std::end(t.u[j]), 1.0);
        std::fill(std::begin(t.v[j]) + n, std::end(t.v[j]), 0.0);
        double const alpha = alpha_for(qp, row.sin_w[first_of[j]]);
        for (int k = 0; k < n; ++k) {
            double const d = row.cos_w[first_of[k]] - row.cos_w[first_of[j]];
            double const s = alpha * row.sin_w[first_of[k]];
            t.u[j][k] = d * d;
            t.v[j][k] = s * s;
        }
    }
    double first[kMaxSections] = {};
    for (int j = 0; j < n; ++j) first[j] = gains[first_of[j]];
    double g[kMaxSections] = {};
    auto const settles = [&](double const* from, int rounds) {
        FixedPoint const fixed = fixed_point_of(n, g);
        if (rounds_settle(t, fixed, max_distance(n, from, g), rounds)) {
            for (int j = 0; j < row.n; ++j) {
                gains[j] = g[t.group[j]];
                amplitudes[j] = fixed.amplitude[t.group[j]];
            }
            return true;
        }
        shortcut.ready = true;
        shortcut.fixed = fixed;
        return false;
    };

    bool from_start = start != nullptr;
    for (int j = 0; j < n && from_start; ++j) {
        g[j] = start[first_of[j]];
        from_start = std::abs(g[j]) < 120.0;
    }
    if (!from_start) std::copy_n(first, n, g);
    if (newton_fixed_point(t, gain_db, g)) {
        if (settles(first, kPeakRounds)) return true;
        // No ball around this fixed point contracts, and the warm start below would find it
        // again: the rounds as defined decide.
        double c = 1.0;
        if (!ball_contracts(t, shortcut.fixed, kBallMarginDb, c)) return false;
    }

    std::copy_n(first, n, g);
    double level_db[kMaxSections];
    int rounds = 0;
    for (double largest = kSmallStepDb; !(largest < kSmallStepDb); ++rounds) {
        if (rounds == kWarmupRounds || !peak_levels(t, g, level_db, nullptr)) return false;
        largest = 0.0;
        for (int k = 0; k < n; ++k) {
            double const step = 0.5 * (gain_db - level_db[k]);
            g[k] += std::clamp(step, -6.0, 6.0);
            if (!(std::abs(g[k]) < 120.0)) return false;
            largest = std::max(largest, std::abs(step));
        }
    }
    double warm[kMaxSections];
    std::copy_n(g, n, warm);
    return newton_fixed_point(t, gain_db, g) && settles(warm, kPeakRounds - rounds);
}

// The rounds as defined, on the complex cascade that response_db evaluates. A round that leaves
// every gain bit for bit as it was is repeated by every later round, so stopping there is exact.
// Once the gains lie in a contracting ball around the rounds' fixed point, the remaining rounds
// run on the magnitudes (magnitude_peak_rounds says why that is the same to rounding).
//
// Peaks at one frequency start with equal gains and see the same level in every round, so they
// keep equal gains: a round builds and measures one section per frequency and multiplies its
// factor in once per peak, in the peaks' order, which is the literal cascade's arithmetic.
//
// A round is a function of the gains alone, so gains that come back bit for bit to those of two
// rounds before alternate between the last two states from then on, and the number of rounds
// left decides which of the two the last round leaves. Rounds that never settle (peaks that
// overshoot each other) mostly fall into such a cycle within a few rounds.
void peak_rounds(PeakRow const& row, double gain_db, double qp, double* gains, PeakShortcut const& shortcut) {
    constexpr int kBallCheckEvery = 4;
    int const n = row.n;
    int first_of[kMaxSections];
    int group[kMaxSections];
    int n_freqs = 0;
    for (int j = 0; j < n; ++j) {
        int g = 0;
        while (g < n_freqs && !same_bits(row.freq_hz[first_of[g]], row.freq_hz[j])) ++g;
        if (g == n_freqs) first_of[n_freqs++] = j;
        group[j] = g;
    }
    UnitPoint at[kMaxSections];
    for (int g = 0; g < n_freqs; ++g) at[g] = unit_point(row.freq_hz[first_of[g]], row.rate);
    PeakTerms const& t = shortcut.terms;
    double c_smallest = 1.0;
    bool const may_contract = shortcut.ready && ball_contracts(t, shortcut.fixed, kBallMarginDb, c_smallest);
    double two_back[kMaxSections]; // per frequency, once a round has run
    for (int round = 0; round < kPeakRounds; ++round) {
        if (may_contract && round % kBallCheckEvery == 0) {
            double g[kMaxSections] = {};
            for (int j = 0; j < n; ++j) g[t.group[j]] = gains[j];
            double c = 1.0;
            if (ball_contracts(t, shortcut.fixed,
                               max_distance(t.n, g, shortcut.fixed.gain_db) + kBallMarginDb, c) &&
                magnitude_peak_rounds(t, gain_db, g, kPeakRounds - round)) {
                for (int j = 0; j < n; ++j) gains[j] = g[t.group[j]];
                return;
            }
        }
        Section sections[kMaxSections];
        for (int g = 0; g < n_freqs; ++g) {
            int const j = first_of[g];
            sections[g] = peak_from(row.cos_w[j], row.sin_w[j], gains[j], qp);
        }
        double level_db[kMaxSections];
        cascade_db_at(sections, group, n, at, n_freqs, level_db);
        bool moved = false;
        bool cycles = round > 0;
        double next[kMaxSections];
        for (int g = 0; g < n_freqs; ++g) {
            double const gain = gains[first_of[g]];
            next[g] = std::clamp(gain + std::clamp(0.5 * (gain_db - level_db[g]), -6.0, 6.0), -120.0, 120.0);
            moved = moved || !same_bits(next[g], gain);
            cycles = cycles && same_bits(next[g], two_back[g]);
            two_back[g] = gain;
        }
        for (int j = 0; j < n; ++j) gains[j] = next[group[j]];
        if (!moved) return;
        if (cycles) {
            if ((kPeakRounds - 1 - round) % 2 != 0)
                for (int j = 0; j < n; ++j) gains[j] = two_back[group[j]];
            return;
        }
    }
}

} // namespace

BandDesign design_band(int type, double freq, double gain, double q, double slope, double spread, double rate,
                       int peaks, int mode, int direction) {
    return design_band(type, freq, gain, q, slope, spread, rate, peaks, mode, direction, nullptr);
}

BandDesign design_band(int type, double freq, double gain, double q, double slope, double spread, double rate,
                       int peaks, int mode, int direction, PeakGains* peak_gains) {
    BandDesign out;
    double const f0 = std::min(std::max(freq, 10.0), 0.475 * rate);
    double const qc = std::clamp(q, 0.05, 64.0);
    double const w0 = 2.0 * kPi * f0 / rate;
    switch (type) {
    case kLowCut:
    case kHighCut:
        detail::design_cut(type == kLowCut, f0, qc, slope, rate, out);
        break;
    case kLowShelf:
    case kHighShelf:
        out.sections[0] = shelf(type == kLowShelf, w0, gain, qc);
        out.count = 1;
        break;
    case kBell:
        if (slope < 0.5) {
            out.sections[0] = detail::rbj_peak(f0, gain, qc, rate);
            out.count = 1;
        } else {
            high_order_bell(f0, gain, qc, rate, slope, out);
        }
        break;
    case kNotch:
        out.sections[0] = notch(w0, qc);
        out.count = 1;
        break;
    case kMultiPeak:
        detail::design_flat6(f0, gain, qc, spread, peaks, mode, direction, rate, out, peak_gains);
        break;
    case kSpreadBell:
    case kSpreadBell + 1:
        spread_bell(f0, w0, gain, qc, spread, rate, out);
        break;
    default:
        break;
    }
    return out;
}

namespace detail {

double response_db(Section const* sections, int count, double freq_hz, double rate) {
    if (count < 1) return 0.0;
    return cascade_db(sections, count, unit_point(freq_hz, rate));
}

int order_for_slope(double slope) {
    constexpr int kOrder[] = {2, 2, 3, 4, 8};
    // Clamped in double first: lround of a NaN or huge slope is unspecified.
    double const s = slope > 0.0 ? std::min(slope, 4.0) : 0.0;
    return kOrder[std::lround(s)];
}

Section rbj_peak(double freq_hz, double gain_db, double q, double rate) {
    double const w = 2.0 * kPi * freq_hz / rate;
    return peak_from(std::cos(w), std::sin(w), gain_db, q);
}

int bell_roots(int n, double g, double bw, double t, std::complex<double>* out) {
    // Written out in real and imaginary parts: the modulated bell re-designs at control rate, and
    // the library's complex square root and division (with their scaling for extreme magnitudes,
    // which these values never reach) were most of its cost.
    double const c = g * bw;
    double const four_t2 = 4.0 * t * t;
    // Prototype pole i and pole n-1-i are conjugates (their angles sum to 2 pi), and every step
    // below treats the imaginary part's sign symmetrically, so the second half of the poles'
    // roots are the first half's conjugates.
    struct Roots {
        double re[2], im[2];
    };
    Roots roots[kMaxSections];
    int const n_clamped = std::clamp(n, 0, kMaxSections);
    for (int i = 0; i < n_clamped; ++i) {
        if (int const mirror = n_clamped - 1 - i; mirror < i) {
            roots[i] = {{roots[mirror].re[0], roots[mirror].re[1]},
                        {-roots[mirror].im[0], -roots[mirror].im[1]}};
            continue;
        }
        int const j = n + 1 + 2 * i;
        double const angle = j * kPi / (2.0 * n);
        double const p_re = c * std::cos(angle);
        double const p_im = c * std::sin(angle);
        // The principal square root of p^2 - 4 t^2, each part from the larger of |w| +- re so
        // that neither cancels.
        double const w_re = p_re * p_re - p_im * p_im - four_t2;
        double const w_im = 2.0 * p_re * p_im;
        double const w_abs = std::sqrt(w_re * w_re + w_im * w_im);
        double root_re = 0.0;
        double root_im = 0.0;
        if (w_re >= 0.0) {
            root_re = std::sqrt(0.5 * (w_abs + w_re));
            root_im = root_re > 0.0 ? w_im / (2.0 * root_re) : 0.0;
        } else {
            double const m = std::sqrt(0.5 * (w_abs - w_re));
            root_re = std::abs(w_im) / (2.0 * m);
            root_im = std::copysign(m, w_im);
        }
        for (int r = 0; r < 2; ++r) {
            double const sign = r == 0 ? 1.0 : -1.0;
            double const s_re = 0.5 * (p_re + sign * root_re);
            double const s_im = 0.5 * (p_im + sign * root_im);
            // z = (1 + s) / (1 - s); Re s < 0, so the denominator is never small.
            double const d_re = 1.0 - s_re;
            double const d_im = -s_im;
            double const d_norm = d_re * d_re + d_im * d_im;
            roots[i].re[r] = ((1.0 + s_re) * d_re + s_im * d_im) / d_norm;
            roots[i].im[r] = (s_im * d_re - (1.0 + s_re) * d_im) / d_norm;
        }
    }
    int written = 0;
    for (int i = 0; i < n_clamped; ++i)
        for (int r = 0; r < 2; ++r)
            if (roots[i].im[r] > 1e-12 && written < n) out[written++] = {roots[i].re[r], roots[i].im[r]};
    return written;
}

void design_flat6(double freq_hz, double gain_db, double q, double spread, int peaks, int mode, int direction,
                  double rate, BandDesign& out) {
    design_flat6(freq_hz, gain_db, q, spread, peaks, mode, direction, rate, out, nullptr);
}

void design_flat6(double freq_hz, double gain_db, double q, double spread, int peaks, int mode, int direction,
                  double rate, BandDesign& out, PeakGains* peak_gains) {
    int const n = std::clamp(peaks, 2, kMaxSections);
    double const qp = std::min(8.0 * q, 64.0);
    double const span = direction == 0 || direction == 1 ? n - 1.0 : 0.5 * (n - 1.0);
    double gains[kMaxSections];
    double freqs[kMaxSections];
    double const first_gain_db = gain_db - 20.0 * std::log10(static_cast<double>(n));
    for (int j = 0; j < n; ++j) {
        gains[j] = first_gain_db;
        double const last = n - 1.0;
        double const o = direction == 0 ? j / last : direction == 1 ? -j / last : 2.0 * j / last - 1.0;
        double bent = o;
        if (mode == 0) bent = std::copysign(std::expm1(2.0 * std::abs(o)) / 6.38905609893065, o);
        if (mode == 1) bent = std::copysign(std::log1p(8.0 * std::abs(o)) / 2.1972245773362196, o);
        freqs[j] = std::clamp(freq_hz * std::exp2(bent * span * spread), 20.0, 0.475 * rate);
    }
    // Each peak keeps its frequency for all rounds, so its cosine and sine are worked out once,
    // with the same arithmetic as rbj_peak.
    PeakRow row;
    row.n = n;
    row.rate = rate;
    for (int j = 0; j < n; ++j) {
        double const w = 2.0 * kPi * freqs[j] / rate;
        row.freq_hz[j] = freqs[j];
        row.cos_w[j] = std::cos(w);
        row.sin_w[j] = std::sin(w);
    }
    double const* start =
        peak_gains != nullptr && peak_gains->count == n ? peak_gains->gain_db.data() : nullptr;
    PeakShortcut shortcut;
    double amplitudes[kMaxSections];
    if (solve_peak_gains(row, gain_db, qp, gains, amplitudes, start, shortcut)) {
        for (int j = 0; j < n; ++j)
            out.sections[static_cast<std::size_t>(j)] =
                peak_with(row.cos_w[j], row.sin_w[j], amplitudes[j], qp);
    } else {
        peak_rounds(row, gain_db, qp, gains, shortcut);
        for (int j = 0; j < n; ++j)
            out.sections[static_cast<std::size_t>(j)] = peak_from(row.cos_w[j], row.sin_w[j], gains[j], qp);
    }
    out.count = n;
    if (peak_gains != nullptr) {
        peak_gains->count = n;
        std::copy_n(gains, n, peak_gains->gain_db.begin());
    }
}

void design_cut(bool low_cut, double freq_hz, double q, double slope, double rate, BandDesign& out) {
    int const m = order_for_slope(slope);
    double const w0 = 2.0 * kPi * freq_hz / rate;
    double const cs = std::cos(w0);
    double const sn = std::sin(w0);
    for (int k = 0; k < m; ++k) {
        double qk = 1.0 / (2.0 * std::sin((2.0 * k + 1.0) * kPi / (4.0 * m)));
        if (k == 0) qk *= q / kSqrtHalf;
        double const alpha = alpha_for(qk, sn);
        double const b0 = low_cut ? (1.0 + cs) / 2.0 : (1.0 - cs) / 2.0;
        double const b1 = low_cut ? -(1.0 + cs) : 1.0 - cs;
        out.sections[static_cast<std::size_t>(k)] =
            normalised(b0, b1, b0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
    }
    out.count = m;
}

} // namespace detail
} // namespace velmorant::dsp
