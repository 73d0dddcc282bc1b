// The EQ editor's drawing and its link targets: the grid baked into the background, the output
// spectrum, the modulated curve and ghosts, the cached static curve, the glowing bands' own curves
// and the band dots.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "model/band_types.h"
#include "pages/linking/modulation_targets.h"
#include "pages/point_editors/band_links.h"
#include "pages/point_editors/eq_editor.h"
#include "pages/point_editors/mod_amount.h"
#include "widgets/hash.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

// 1024 equal steps in log frequency, each about 0.68 % above the last.
constexpr int kGridPoints = 1025;
// The room beyond the log points is 256, or 16 for each of 16 bands. A multi-peak band needs the
// most, its centre and up to 9 peaks, so the grid does not outgrow the reserve.
constexpr std::size_t kGridRoom = 1281; // the log points plus every band's centre and peaks
// The ratio between the plane's highest and lowest frequency, which is three decades, not a count
// of decades.
constexpr double kPlaneDecades = 1000.0;
constexpr double kPlaneSpanDb = kPlaneTopDb - kPlaneBottomDb;
constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kCurveMargin = 8.0; // the static curve's layer reaches past the rect by this
constexpr double kLiveMargin = 14.0; // ghost rings reach past the rect by this
constexpr double kDotMargin = 24.0;  // a glowing band dot's halo or sprite reaches past its point by this

// The spectrum: levels from -56 dB (nothing) to -8 dB (full) over the display's 160 bands.
constexpr double kSpectrumFloorDb = -56.0;
constexpr double kSpectrumRangeDb = 48.0;
constexpr double kSpectrumSteps = 4.0; // quarter decibels in the live signature
constexpr double kFaintAmplitude = 0.001;

// Modulation as the EQ module maps it onto a band.
constexpr double kGainPerUnit = 24.0;
// A modulation amount of 0.5 thus moves the gain by 12 dB, the frequency by 2.5 octaves and the Q
// by 2 octaves.
constexpr double kOctavesPerUnit = 5.0;
constexpr double kMaxOctaves = 20.0;
constexpr double kQOctavesPerUnit = 4.0;
constexpr double kMaxQOctaves = 16.0;

Color at_alpha(Color const& c, double alpha) {
    return {c.r, c.g, c.b, alpha};
}

Color white(double alpha) {
    return {1.0, 1.0, 1.0, alpha};
}

// Rings and the modulated curve stand out in the theme's text colour on light, white on dark.
Color ring_colour(Theme const& theme, double alpha) {
    return theme.light ? at_alpha(theme.text, alpha) : white(alpha);
}

void add_if_inside(std::vector<double>& grid, double freq_hz) {
    // The bounds are strict because the log points already supply the edges; a NaN fails both
    // tests and stays out of the sort.
    if (freq_hz > kPlaneLowHz && freq_hz < kPlaneHighHz) grid.push_back(freq_hz);
}

// A peak's place in the row, -1..1, as the spread mode bends it.
double shaped_position(double p, int mode) {
    // Modes 0 and 1 leave 0 and both ends in place and move what lies between. For p = 0.5, mode 0
    // gives about 0.27, crowding peaks toward the centre, and mode 1 about 0.73, pushing them
    // outward.
    double const m = std::abs(p);
    double const sign = p < 0.0 ? -1.0 : 1.0;
    if (mode == 0) return sign * (std::exp(2.0 * m) - 1.0) / (std::exp(2.0) - 1.0);
    if (mode == 1) return sign * std::log1p(8.0 * m) / std::log(9.0);
    return p;
}

void add_multi_peaks(std::vector<double>& grid, BandData const& band) {
    // At least two peaks, so gaps is never 0 in the divisions below.
    int const n = std::clamp(band.peaks, 2, 9);
    double const gaps = double(n - 1);
    // Direction 2 runs p over -1..1 instead of 0..1, so half the span keeps the row equally wide.
    // Five peaks one octave apart reach 4 octaves to one side, or 2 octaves to each side.
    double const span = band.spread_dir == 2 ? gaps / 2.0 : gaps;
    for (int i = 0; i < n; ++i) {
        double p = double(i) / gaps;
        if (band.spread_dir == 1) p = -p;
        if (band.spread_dir == 2) p = 2.0 * double(i) / gaps - 1.0;
        p = shaped_position(p, band.spread_mode);
        add_if_inside(grid, double{band.freq} * std::exp2(p * span * double{band.spread}));
    }
}

void feed_colour(Hash& hash, Color const& c) {
    hash.exact(c.r);
    hash.exact(c.g);
    hash.exact(c.b);
    hash.exact(c.a);
}

// The grid, the modulated curve's cache and the static layer all build their keys from this list.
// A field that shapes the response but is left out here would leave old curves on screen.
void feed_band(Hash& hash, BandData const& band) {
    hash.byte(band.on);
    hash.i32(band.type);
    for (float const v :
         {band.freq, band.gain, band.q, band.slope, band.spread, band.comb_feedback, band.comb_mix})
        hash.i32(std::bit_cast<std::int32_t>(v));
    hash.i32(band.peaks);
    hash.i32(band.spread_mode);
    hash.i32(band.spread_dir);
}

// The first route that moves the band now: from a running source that is on, with some depth or
// offset.
bool moved_now(Patch const& patch, std::array<int, 3> const& ids, float const (&values)[kModulators]) {
    int const count = std::clamp(patch.routes.count, 0, kMaxRoutes);
    for (int r = 0; r < count; ++r) {
        RouteData const& route = patch.routes.items[std::size_t(r)];
        if (route.target != ids[0] && route.target != ids[1] && route.target != ids[2]) continue;
        if (route.source < 0 || route.source >= kModulators) continue;
        // A route with neither depth nor offset cannot move the band, so it earns no ghost.
        if (route.depth == 0.0f && route.offset == 0.0f) continue;
        if (patch.envelopes[std::size_t(route.source)].on == 0) continue;
        // ghosts_into fills the values with -1 first, so a negative entry means a source that is
        // not running.
        if (values[route.source] < 0.0f) continue;
        return true;
    }
    return false;
}

// The spectrum's colour ramp: the accent fading in, then brightening toward the highlight.
std::uint32_t spectrum_pixel(double level, Color const& base, Color const& high) {
    if (level < 0.0) return premultiplied(at_alpha(base, 0.0), 1.0);
    double const l = std::min(level, 1.0);
    // The two halves meet without a step: 1.1 * 0.5 = 0.55, which is where the second branch
    // starts. It ends at 0.9 for a full level.
    if (l < 0.5) return premultiplied(at_alpha(base, 1.1 * l), 1.0);
    return premultiplied(at_alpha(mix(base, high, 2.0 * (l - 0.5)), 0.55 + 0.7 * (l - 0.5)), 1.0);
}

// All four channels times factor / 256, two lanes of 8-bit channels at once: a channel times at
// most 256 stays within its 16-bit lane.
std::uint32_t dimmed(std::uint32_t pixel, std::uint32_t factor) {
    // The low lanes are multiplied and then shifted down; the high lanes are shifted first, so
    // their product already lands in place. A channel of 200 with factor 128 becomes 100. Alpha
    // shrinks along with the colours, so the pixel stays premultiplied.
    std::uint32_t const low = (((pixel & 0x00FF00FFu) * factor) >> 8) & 0x00FF00FFu;
    std::uint32_t const high = (((pixel >> 8) & 0x00FF00FFu) * factor) & 0xFF00FF00u;
    return low | high;
}

// The curve as drawn: the points without those that lie within `tolerance` of the chord between
// their kept neighbours. The grid is denser than the pixels on most of the plane and nearly straight
// away from the bands, and the stroker's cost grows with the points it is given. A run is cut
// after kMaxRun points, so the check stays linear in the count.
constexpr std::size_t kMaxRun = 48;
constexpr double kDrawTolerance = 0.08; // logical units

// Stretches a chord from the last kept point as far as it fits, then keeps the point just before
// the one that failed. The output must be a different vector from the input, because it is cleared
// first.
void simplify_into(std::vector<Point> const& in, double tolerance, std::vector<Point>& out) {
    out.clear();
    out.reserve(in.size());
    if (in.size() < 3) {
        out.assign(in.begin(), in.end());
        return;
    }
    std::size_t kept = 0;
    out.push_back(in[0]);
    for (std::size_t i = 2; i < in.size(); ++i) {
        Point const a = in[kept];
        Point const b = in[i];
        double const dx = b.x - a.x;
        double const dy = b.y - a.y;
        double const length = std::hypot(dx, dy);
        // Each step checks all points since the kept one again, so without this limit a long
        // straight stretch would cost quadratic time.
        bool fits = i - kept <= kMaxRun;
        for (std::size_t j = kept + 1; j < i && fits; ++j) {
            // The cross product is the point's distance from the chord times the chord's length.
            // Scaling the tolerance by that length avoids a division, so a chord of length 0 needs
            // no special case.
            double const cross = std::abs((in[j].x - a.x) * dy - (in[j].y - a.y) * dx);
            fits = cross <= tolerance * length;
        }
        if (!fits) {
            // The chord to i - 1 was accepted in the previous round, or the two points are
            // neighbours, so the dropped points stay within the tolerance.
            kept = i - 1;
            out.push_back(in[kept]);
        }
    }
    // The loop keeps i - 1 at most, so the last point has not been added yet.
    out.push_back(in.back());
}

} // namespace

// ---- computation ----

void EqEditor::grid_into(std::vector<double>& grid) const {
    // Even log points alone could straddle a narrow peak and cut its tip off, so each band that is
    // on adds its centre and its further peaks.
    grid.clear();
    grid.reserve(kGridRoom);
    for (int k = 0; k < kGridPoints; ++k)
        grid.push_back(kPlaneLowHz * std::pow(kPlaneDecades, double(k) / double(kGridPoints - 1)));
    ModuleData const& eq = module();
    for (BandData const& band : eq.bands) {
        if (band.on == 0) continue;
        add_if_inside(grid, double{band.freq});
        if (band.type == kMultiPeak) add_multi_peaks(grid, band);
        // Seven points half a spread apart, from 1.5 spreads below the centre to 1.5 above. The
        // middle one repeats the centre and is dropped as a duplicate below.
        if (band.type == kSpreadBell)
            for (int i = -3; i <= 3; ++i)
                add_if_inside(grid, double{band.freq} * std::exp2(double(i) * double{band.spread} * 0.5));
    }
    std::sort(grid.begin(), grid.end());
    // std::unique removes only equal neighbours, so it depends on the sort before it.
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
}

std::vector<double> EqEditor::sample_frequencies() const {
    std::vector<double> grid;
    grid_into(grid);
    return grid;
}

void EqEditor::units_into(std::vector<double> const& freqs, Units& out) const {
    double const rate = model.sample_rate();
    std::size_t const n = freqs.size();
    for (std::vector<double>* v : {&out.z1_re, &out.z1_im, &out.z2_re, &out.z2_im, &out.h_re, &out.h_im}) {
        // Reserving the full room once spares a reallocation when more bands later enlarge the
        // grid.
        v->reserve(kGridRoom);
        v->resize(n);
    }
    for (std::size_t k = 0; k < n; ++k) {
        double const w = 2.0 * std::numbers::pi * freqs[k] / rate;
        // 2w taken afresh, as the band designer takes it: the double-angle forms lose digits that
        // a high-Q section near the unit circle magnifies.
        out.z1_re[k] = std::cos(w);
        // The tables hold e^-jw and e^-2jw, hence the negated sines. h_re and h_im are only sized
        // here; add_response_at sets them for each band.
        out.z1_im[k] = -std::sin(w);
        out.z2_re[k] = std::cos(2.0 * w);
        out.z2_im[k] = -std::sin(2.0 * w);
    }
}

// Adds to db instead of replacing it: bands run in series, so their levels in decibels sum. The
// units must have been made by units_into from these same frequencies.
void EqEditor::add_response_at(BandData const& band, std::vector<double> const& freqs, Units& units,
                               std::vector<double>& db) const {
    if (band.on == 0) return;
    double const rate = model.sample_rate();
    // The shortest of the three bounds the loops, so vectors of unequal length are not read past
    // their end.
    std::size_t const n = std::min({freqs.size(), db.size(), units.z1_re.size()});
    if (band.type == kComb) {
        // A comb has no sections to multiply, so it is evaluated in closed form at each frequency,
        // without the shared tables.
        for (std::size_t k = 0; k < n; ++k) db[k] += band_response(band, freqs[k], rate);
        return;
    }
    dsp::BandDesign const design = designer(band, rate);
    // A design without sections leaves the band's contribution at 0 dB.
    if (design.count < 1) return;
    // The cascade's product at every grid point, section by section, so the inner loop runs over
    // the points in vector registers; e^-jw and e^-2jw come from the grid's shared table.
    double* const h_re = units.h_re.data();
    double* const h_im = units.h_im.data();
    double const* const z1_re = units.z1_re.data();
    double const* const z1_im = units.z1_im.data();
    double const* const z2_re = units.z2_re.data();
    double const* const z2_im = units.z2_im.data();
    // The product starts from 1 + 0j, the response of an empty cascade.
    std::fill_n(h_re, n, 1.0);
    std::fill_n(h_im, n, 0.0);
    for (int j = 0; j < design.count; ++j) {
        dsp::Section const s = design.sections[std::size_t(j)];
        for (std::size_t k = 0; k < n; ++k) {
            double const n_re = s.b0 + s.b1 * z1_re[k] + s.b2 * z2_re[k];
            double const n_im = s.b1 * z1_im[k] + s.b2 * z2_im[k];
            double const d_re = 1.0 + s.a1 * z1_re[k] + s.a2 * z2_re[k];
            double const d_im = s.a1 * z1_im[k] + s.a2 * z2_im[k];
            double const d_mag = d_re * d_re + d_im * d_im;
            // Complex division of numerator by denominator, done by multiplying with the
            // denominator's conjugate and dividing by its squared magnitude.
            double const q_re = (n_re * d_re + n_im * d_im) / d_mag;
            double const q_im = (n_im * d_re - n_re * d_im) / d_mag;
            // Held in a temporary because the next line still needs the old real part.
            double const re = h_re[k] * q_re - h_im[k] * q_im;
            h_im[k] = h_re[k] * q_im + h_im[k] * q_re;
            h_re[k] = re;
        }
    }
    // 20 log10 max(|H|, 1e-30), from |H| squared.
    for (std::size_t k = 0; k < n; ++k)
        db[k] += 10.0 * std::log10(std::max(h_re[k] * h_re[k] + h_im[k] * h_im[k], 1e-60));
}

// Computes the sines and cosines afresh for any list of frequencies. The painting paths call
// add_response_at with the cached units instead.
void EqEditor::add_response(BandData const& band, std::vector<double> const& freqs,
                            std::vector<double>& db) const {
    Units units;
    units_into(freqs, units);
    add_response_at(band, freqs, units, db);
}

void EqEditor::points_into(std::vector<double> const& freqs, std::vector<double> const& db,
                           std::vector<Point>& out) const {
    out.clear();
    out.reserve(kGridRoom);
    // Levels beyond the plane are pinned to its top or bottom edge, so the curve runs along the
    // edge there instead of leaving the graph.
    std::size_t const n = std::min(freqs.size(), db.size());
    for (std::size_t k = 0; k < n; ++k)
        out.push_back({x_at_freq(freqs[k]), y_at_gain(std::clamp(db[k], kPlaneBottomDb, kPlaneTopDb))});
}

std::vector<Point> EqEditor::to_points(std::vector<double> const& freqs,
                                       std::vector<double> const& db) const {
    std::vector<Point> out;
    points_into(freqs, db, out);
    return out;
}

// Has to run before scratch_.grid or scratch_.units is read. It returns at once while bands and
// rate are unchanged, so calling it for each curve is cheap.
void EqEditor::prepare_grid() const {
    // The grid's pow calls and sort and the units' sines and cosines cost a good part of a modulated
    // frame, and modulation moves neither: they depend on the module's bands and the rate only.
    Hash key;
    key.exact(model.sample_rate());
    for (BandData const& band : module().bands) feed_band(key, band);
    // grid_made covers the first call, when the stored key does not yet describe a grid.
    if (scratch_.grid_made && scratch_.grid_key == key.value) return;
    grid_into(scratch_.grid);
    // The units are computed from the finished grid and share its indices, so the two must be
    // renewed together.
    units_into(scratch_.grid, scratch_.units);
    scratch_.grid_key = key.value;
    scratch_.grid_made = true;
}

// The grid belongs to the whole module even when a single band is passed, so a lone band's curve
// is also sampled at the other bands' centres. The level buffer is shared scratch; the points are
// taken from it before the next curve reuses it.
void EqEditor::curve_into(BandData const* bands, int count, std::vector<Point>& out) const {
    std::vector<double>& grid = scratch_.grid;
    std::vector<double>& db = scratch_.db;
    prepare_grid();
    db.assign(grid.size(), 0.0);
    for (int i = 0; i < count; ++i) add_response_at(bands[i], grid, scratch_.units, db);
    points_into(grid, db, out);
}

std::vector<Point> EqEditor::curve_points(BandData const* bands, int count) const {
    std::vector<Point> out;
    curve_into(bands, count, out);
    return out;
}

// Works out where modulation puts each band at this moment. A band yields a ghost only if it is
// on, accepts links and has a route that moves it now.
void EqEditor::ghosts_into(std::vector<Ghost>& out) const {
    out.clear();
    ModuleData const& eq = module();
    // A bypassed EQ shows no ghosts, and without live state there are no modulator values to read.
    if (eq.enabled == 0 || model.live() == nullptr) return;
    Patch const& patch = model.preset();
    float values[kModulators];
    std::fill(std::begin(values), std::end(values), -1.0f);
    if (!modulation_now(patch, model.live(), values)) return;
    // A negative limit would turn -limit..limit inside out, so it counts as 0.
    double const limit = std::max(double{eq.gain_limit}, 0.0);
    for (int b = 0; b < kEqBands; ++b) {
        BandData const& band = eq.bands[std::size_t(b)];
        if (band.on == 0 || !band_linkable(patch, module_id, b)) continue;
        std::array<int, 3> const ids = band_targets(module_id, b);
        // An id of 0 is refused as well: moved_now compares ids alone and would match a route
        // whose target is 0.
        if (ids[0] <= 0 || !moved_now(patch, ids, values)) continue;
        auto const m_gain = double{mod_amount(patch, values, ids[0])};
        auto const m_freq = double{mod_amount(patch, values, ids[1])};
        auto const m_q = double{mod_amount(patch, values, ids[2])};
        // The EQ module's own mapping, in double and stored as float as it stores it.
        Ghost ghost;
        ghost.band = b;
        ghost.data = band;
        // An amount of 0.2 is one octave, so 1000 Hz becomes 2000 Hz. Limiting the octaves first
        // keeps exp2 within range whatever the summed amount.
        double const freq =
            double{band.freq} * std::exp2(std::clamp(kOctavesPerUnit * m_freq, -kMaxOctaves, kMaxOctaves));
        double const q =
            double{band.q} * std::exp2(std::clamp(kQOctavesPerUnit * m_q, -kMaxQOctaves, kMaxQOctaves));
        // The limit applies to the sum of stored gain and modulation: 6 dB plus an amount of 0.5
        // asks for 18 dB, and a limit of 12 holds it at 12.
        ghost.data.gain =
            static_cast<float>(std::min(std::max(double{band.gain} + kGainPerUnit * m_gain, -limit), limit));
        ghost.data.freq = static_cast<float>(std::clamp(freq, kPlaneLowHz, kPlaneHighHz));
        ghost.data.q = static_cast<float>(std::clamp(q, 0.05, 64.0));
        // Placed from the limited values, so the ring matches the fields the modulated curve is
        // computed from.
        ghost.point = point_of(ghost.data);
        out.push_back(ghost);
    }
}

std::vector<EqEditor::Ghost> EqEditor::ghosts() const {
    std::vector<Ghost> out;
    ghosts_into(out);
    return out;
}

// Splits the sum in two: bands without a ghost go into the cache, and the ghosts are added on top
// for each frame. While the set of ghosts and the stored bands stay the same, a frame costs only
// the moving bands.
void EqEditor::modulated_into(std::vector<Ghost> const& shown, Still& cache, std::vector<Point>& out) const {
    std::vector<double>& grid = scratch_.grid;
    prepare_grid();
    std::array<bool, kEqBands> ghosted{};
    for (Ghost const& g : shown)
        if (g.band >= 0 && g.band < kEqBands) ghosted[std::size_t(g.band)] = true;

    ModuleData const& eq = module();
    double const rate = model.sample_rate();
    Hash key;
    key.exact(rate);
    key.u64(grid.size());
    for (int b = 0; b < kEqBands; ++b) {
        // Whether a band has a ghost is part of the key: when its modulation starts or stops, the
        // band moves between the two sums although its stored fields are unchanged.
        key.flag(ghosted[std::size_t(b)]);
        // Ghosted bands are fed in too, because their stored frequencies still place points in the
        // grid the cached levels are indexed by.
        feed_band(key, eq.bands[std::size_t(b)]);
    }
    // The size test also catches a cache that was never filled, since the grid is never empty.
    if (cache.response.size() != grid.size() || cache.key != key.value) {
        cache.response.assign(grid.size(), 0.0);
        for (int b = 0; b < kEqBands; ++b)
            if (!ghosted[std::size_t(b)])
                add_response_at(eq.bands[std::size_t(b)], grid, scratch_.units, cache.response);
        cache.key = key.value;
    }
    std::vector<double>& db = scratch_.db;
    // Works on a copy, so the ghosts added next do not build up in the cache.
    db.assign(cache.response.begin(), cache.response.end());
    for (Ghost const& g : shown) add_response_at(g.data, grid, scratch_.units, db);
    points_into(grid, db, out);
}

std::vector<Point> EqEditor::modulated_curve(std::vector<Ghost> const& shown, Still& cache) const {
    std::vector<Point> out;
    modulated_into(shown, cache, out);
    return out;
}

// Covers what the static curve is drawn from: which of two colours it takes, whether it is filled
// or a dim line, the rate and the bands.
std::uint64_t EqEditor::static_key() const {
    ModuleData const& eq = module();
    Hash key;
    key.flag(eq.side == 1);
    key.byte(eq.enabled);
    key.exact(model.sample_rate());
    for (BandData const& band : eq.bands) feed_band(key, band);
    return key.value;
}

// ---- drawing ----

void EqEditor::paint_spectrum(Painter const& painter) const {
    Renderer& out = painter.renderer;
    Theme const& theme = painter.theme;
    double const scale = out.scale();
    int const columns = std::max(1, static_cast<int>(scale * rect.w));
    // At least two rows, because the fade divides by rows - 1.
    int const rows = std::max(2, static_cast<int>(scale * rect.h));
    std::vector<double>& sum = scratch_.columns;
    sum.assign(std::size_t(columns), 0.0);

    SpectrumBuffer const& spectrum = model.spectrum(module_id);
    // Each level spreads over 1.5 of its bands' widths, at least 2 columns, fading to its edges.
    double const reach = std::max(1.5 * double(columns) / double(kSpectrumBands), 2.0);
    bool any = false;
    for (int i = 0; i < kSpectrumBands; ++i) {
        double const level = spectrum.levels_db[std::size_t(i)];
        if (!std::isfinite(level)) continue; // a broken level is silence, not a stripe
        // Places the level in the range and cubes it, which pushes quiet levels down: -32 dB is
        // 0.5 of the range and gives 0.125.
        double const a = (level - kSpectrumFloorDb) / kSpectrumRangeDb;
        if (a < 0.0) continue;
        double const amplitude = a > 1.0 ? 1.0 : a * a * a;
        if (amplitude <= kFaintAmplitude) continue;
        any = true;
        double const centre = (double(i) + 0.5) / double(kSpectrumBands) * double(columns);
        // The bounds are cut to the image, since the outermost bands reach past its sides.
        int const first = std::max(0, static_cast<int>(centre - reach));
        int const end = std::min(columns, static_cast<int>(centre + reach) + 1);
        // A triangular weight measured from the middle of each column. Overlapping levels add up
        // and may exceed 1; spectrum_pixel caps the sum.
        for (int j = first; j < end; ++j)
            sum[std::size_t(j)] +=
                amplitude * std::max(0.0, 1.0 - std::abs(double(j) + 0.5 - centre) / reach);
    }
    // Silence returns before any pixels are made.
    if (!any) return;

    Color const& base = theme.primary;
    Color const high = mix(base, theme.light ? theme.text : white(1.0), 0.75);
    Image& image = scratch_.spectrum;
    image.width = columns;
    image.height = rows;
    image.pixels.resize(std::size_t(columns) * std::size_t(rows));
    // The bottom row is coloured first because the others are dimmed copies of it. The pointer is
    // taken after the resize, which may move the pixels.
    std::uint32_t* bottom = image.pixels.data() + std::size_t(rows - 1) * std::size_t(columns);
    for (int j = 0; j < columns; ++j) bottom[j] = spectrum_pixel(sum[std::size_t(j)], base, high);
    // Brighter toward the bottom: 30 % in the top row, the full colour in the bottom one.
    for (int r = 0; r < rows - 1; ++r) {
        // With 101 rows, row 50 gets 0.3 + 0.35 = 0.65, a factor of 166 out of 256. The factor
        // stays below the 256 that dimmed can take.
        auto const factor = static_cast<std::uint32_t>((0.3 + 0.7 * double(r) / double(rows - 1)) * 256.0);
        std::uint32_t* row = image.pixels.data() + std::size_t(r) * std::size_t(columns);
        for (int j = 0; j < columns; ++j) row[j] = dimmed(bottom[j], factor);
    }
    out.image(image, rect.x, rect.y, 1.0);
}

void EqEditor::scene(StaticScene& static_scene) const {
    static_scene.wells.push_back({rect.x - 8.0, rect.y - 6.0, rect.w + 16.0, rect.h + 12.0});
}

void EqEditor::decorate(Painter const& painter) const {
    Renderer& out = painter.renderer;
    Theme const& theme = painter.theme;
    TextStyle label;
    label.size = 9.0;
    label.color = theme.text_faint;
    char text[16];
    for (int g = -36; g <= 48; g += 12) {
        double const y = y_at_gain(double(g));
        // The 0 dB line is drawn 2.2 times as opaque as the line colour's own alpha, in the text
        // colour.
        Color const colour = g == 0 ? at_alpha(theme.text, 2.2 * theme.line.a) : theme.line;
        out.fill({rect.x, y - 0.5, rect.w, 1.0}, 0.0, colour);
        // Labels sit 3 px above their line, which does not suit the topmost one. It is written
        // below the top edge after the loop, and only when the graph is tall enough.
        if (g == 48) continue;
        std::snprintf(text, sizeof text, "%+d", g);
        out.text(rect.x + 3.0, y - 3.0, text, label);
    }
    if (rect.h >= 170.0) out.text(rect.x + 3.0, rect.y + 9.0, "+48", label);
    for (double const f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0})
        out.fill({x_at_freq(f) - 0.5, rect.y, 1.0, rect.h}, 0.0, theme.line);
    out.text(x_at_freq(100.0) + 4.0, rect.y + rect.h - 4.0, "100", label);
    out.text(x_at_freq(1000.0) + 4.0, rect.y + rect.h - 4.0, "1k", label);
    out.text(x_at_freq(10000.0) + 4.0, rect.y + rect.h - 4.0, "10k", label);
}

// Paints from back to front: spectrum, modulated curve, static curve, the glowing bands' curves,
// ghosts, band dots and the selection box.
void EqEditor::paint(Painter const& painter) {
    Renderer& out = painter.renderer;
    Theme const& theme = painter.theme;
    ModuleData const& eq = module();
    double const zero_y = rect.y + kPlaneTopDb * rect.h / kPlaneSpanDb;

    if (model.live() != nullptr && !painter.direct) paint_spectrum(painter);
    std::uint64_t const key = static_key();

    // Refers to shared scratch and is read again for the ghost rings below, so nothing in between
    // may call ghosts_into.
    std::vector<Ghost>& shown = scratch_.ghosts;
    ghosts_into(shown);
    if (!shown.empty()) {
        modulated_into(shown, still, scratch_.points);
        simplify_into(scratch_.points, kDrawTolerance, scratch_.drawn);
        Color const colour = theme.light ? at_alpha(theme.text, 0.6) : white(0.82);
        out.polyline(scratch_.drawn.data(), scratch_.drawn.size(), colour, 1.6);
    }

    // Captures one pointer, so the drawing function fits std::function without allocating.
    painter.layer(
        layer,
        {rect.x - kCurveMargin, rect.y - kCurveMargin, rect.w + 2 * kCurveMargin, rect.h + 2 * kCurveMargin},
        key, [this](Painter& inner) {
            ModuleData const& m = module();
            // Reuses the buffers the modulated curve was built in, which is possible because that
            // curve has already been handed to the renderer.
            curve_into(m.bands.data(), kEqBands, scratch_.points);
            simplify_into(scratch_.points, kDrawTolerance, scratch_.drawn);
            std::vector<Point> const& points = scratch_.drawn;
            if (m.enabled != 0) {
                double const baseline = rect.y + kPlaneTopDb * rect.h / kPlaneSpanDb;
                Color const& colour = m.side == 1 ? inner.theme.secondary : inner.theme.primary;
                inner.curve(points, colour, 2.0, &baseline);
            } else {
                inner.renderer.polyline(points.data(), points.size(), at_alpha(inner.theme.text_dim, 0.55),
                                        1.4);
            }
        });

    for (int i = 0; i < kEqBands; ++i) {
        double const g = glow(i);
        BandData const& band = eq.bands[std::size_t(i)];
        // A curve is computed only for bands that glow, so an idle display skips this work. The
        // alphas below scale with the glow, so the curve fades in and out with it.
        if (g <= 0.0 || band.on == 0) continue;
        std::vector<Point>& points = scratch_.points;
        curve_into(&band, 1, points);
        Color const colour = theme.band(i);
        out.area(points.data(), points.size(), zero_y, at_alpha(colour, 0.28 * g),
                 at_alpha(colour, 0.06 * g));
        out.polyline(points.data(), points.size(), at_alpha(colour, 0.9 * g), 1.5);
    }

    char name[24];
    for (Ghost const& ghost : shown) {
        std::snprintf(name, sizeof name, "dot/ghost/%d", ghost.band);
        // The ready-made sprite is preferred; the circles and the ring are drawn only when
        // painter.sprite returns false.
        if (painter.sprite(name, ghost.point.x - 7.0, ghost.point.y - 7.0, 10.0, 1.0)) continue;
        Color const colour = theme.band(ghost.band);
        out.circle(ghost.point.x, ghost.point.y, 11.0, at_alpha(colour, 0.14));
        out.circle(ghost.point.x, ghost.point.y, 7.0, at_alpha(colour, 0.42));
        out.arc(ghost.point.x, ghost.point.y, 7.0, 0.0, kTurn, ring_colour(theme, 0.78), 1.3);
    }

    // The band dots stand still while modulation moves the ghosts under them, so they are kept in
    // a layer of their own, keyed by what they are drawn from.
    Hash dots;
    dots.flag(theme.light);
    feed_colour(dots, theme.text);
    for (int i = 0; i < kEqBands; ++i) {
        BandData const& band = eq.bands[std::size_t(i)];
        // Fed in before the skip, so switching a band on or off changes the key although a band
        // that is off adds nothing else.
        dots.byte(band.on);
        if (band.on == 0) continue;
        Point const p = point_of(band);
        // The drawn position stands in for frequency and gain, so a change of Q alone leaves this
        // layer as it is.
        dots.exact(p.x);
        dots.exact(p.y);
        dots.exact(glow(i));
        dots.flag(selection.count(i) != 0);
        feed_colour(dots, theme.band(i));
    }
    painter.layer(
        extra_layer_id(layer, 0),
        {rect.x - kDotMargin, rect.y - kDotMargin, rect.w + 2 * kDotMargin, rect.h + 2 * kDotMargin},
        dots.value, [this](Painter& inner) { paint_band_dots(inner); });

    paint_selection_box(painter);
}

// Whatever is read here has to be part of the key built in paint, or the cached dots fall behind.
void EqEditor::paint_band_dots(Painter const& painter) const {
    Renderer& out = painter.renderer;
    Theme const& theme = painter.theme;
    ModuleData const& eq = module();
    Color const near_black{11.0 / 255.0, 11.0 / 255.0, 16.0 / 255.0, 1.0};
    char name[24];
    for (int i = 0; i < kEqBands; ++i) {
        BandData const& band = eq.bands[std::size_t(i)];
        if (band.on == 0) continue;
        Point const p = point_of(band);
        double const g = glow(i);
        Color const colour = theme.band(i);
        std::snprintf(name, sizeof name, "dot/band/%d", i);
        painter.dot(name, p.x, p.y, 9.0, colour, g);
        if (selection.count(i) != 0)
            out.arc(p.x, p.y, 12.5, 0.0, kTurn, theme.light ? theme.text : white(1.0), 1.6);
        TextStyle number;
        // A full glow enlarges the number from 9 to 10.5; the baseline drops by up to 0.3 with it
        // to keep the digits centred in the dot.
        number.size = 9.0 + 1.5 * g;
        number.weight = 1;
        number.align = 1;
        // Picks whichever of near-black and white stands out more from the band's colour, with
        // near-black winning a tie.
        number.color = contrast(near_black, colour) >= contrast(white(1.0), colour) ? near_black : white(1.0);
        std::snprintf(name, sizeof name, "%d", i + 1);
        out.text(p.x, p.y + 3.2 + 0.3 * g, name, number);
    }
}

void EqEditor::live_hash(Hash& hash) const {
    if (model.live() == nullptr) return;
    std::vector<Ghost>& shown = scratch_.ghosts;
    ghosts_into(shown);
    // The moved fields go in bit for bit, so the slightest modulation triggers a repaint, while a
    // still ghost leaves the signature alone.
    for (Ghost const& ghost : shown) {
        hash.i32(ghost.band);
        hash.i32(std::bit_cast<std::int32_t>(ghost.data.freq));
        hash.i32(std::bit_cast<std::int32_t>(ghost.data.gain));
        hash.i32(std::bit_cast<std::int32_t>(ghost.data.q));
    }
    hash.i32(module_id);
    SpectrumBuffer const& spectrum = model.spectrum(module_id);
    // Levels below the floor paint nothing and are all hashed as the floor, so changes within
    // silence do not cause repaints.
    for (double const level : spectrum.levels_db) {
        // Quarter decibels above the floor. A NaN or infinite level counts as the floor: fed to
        // the integer conversion it would be undefined.
        double const floored = std::isfinite(level) ? std::max(level, kSpectrumFloorDb) : kSpectrumFloorDb;
        hash.at(floored, kSpectrumSteps);
    }
}

void EqEditor::live_rects(std::vector<Rect>& rects) const {
    rects.push_back(
        {rect.x - kLiveMargin, rect.y - kLiveMargin, rect.w + 2 * kLiveMargin, rect.h + 2 * kLiveMargin});
}

// Lists each band that is on, including those that cannot take links; these are marked inactive
// instead of being left out.
void EqEditor::link_targets(std::vector<LinkTarget>& out) const {
    ModuleData const& eq = module();
    Patch const& patch = model.preset();
    std::string const name = module_short_name(patch.rack, module_id);
    int const target_bands = std::min(eq.band_count, kEqBands);
    for (int i = 0; i < kEqBands; ++i) {
        BandData const& band = eq.bands[std::size_t(i)];
        if (band.on == 0) continue;
        LinkTarget target;
        Point const p = position(i);
        target.x = p.x;
        target.y = p.y;
        target.radius = 9.0;
        // Numbered from 1, like the digits on the band dots.
        target.label = name + " " + std::to_string(i + 1);
        if (eq.type == ModuleType::Eq && eq.band_count >= 0 && i < target_bands) {
            std::array<int, 3> const ids = band_targets(module_id, i);
            target.active = ids[0] >= 0;
            if (ids[0] >= 0) {
                target.targets.assign(ids.begin(), ids.end());
                bool const full = band.type == kLowShelf || band.type == kBell || band.type == kHighShelf;
                // In the order of the ids: gain, frequency, Q. Frequency is offered for each type,
                // Q for all but the comb, and gain for shelves, bells and types with a spread.
                target.flags = {full || band_has_spread(band.type), true, full || band.type != kComb};
                // A bypassed EQ still accepts links; the note just explains why they are not
                // heard.
                if (eq.enabled == 0) target.note = "this EQ is bypassed";
            }
        } else {
            target.active = false;
        }
        out.push_back(std::move(target));
    }
}

} // namespace velmorant::ui
