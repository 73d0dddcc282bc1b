#include "pages/oscillators/wave_view.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "dsp/general_wave.h"
#include "render/color_alpha.h"
#include "user/wavetable_pack.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kLastFrame = kWavetableFrames - 1; // 32
constexpr int kFewHarmonics = 24;                // tables 0..3 are drawn from their first 24

double frac(double x) {
    return x - std::floor(x);
}

// The polyBLEP residual of the synth's own edges, one column wide on each side.
double blep(double p) {
    return dsp::saw_blep(p, kWaveStep);
}

// A square high for the first `duty` of the cycle, both edges smoothed.
double pulse(double p, double duty) {
    double const q = p < duty ? 1.0 : -1.0;
    return q + blep(p) - blep(frac(p + 1.0 - duty));
}

// The formula waves of SUB and EMPTY oscillators, by wave index.
double formula_wave(int wave, double p) {
    double const t = kTwoPi * p;
    switch (wave) {
    case 0:
        return std::sin(t);
    case 1: {
        double sum = 0.0;
        for (int n = 0; n < 16; ++n) {
            double const h = 2.0 * n + 1.0;
            sum += (n % 2 == 0 ? 1.0 : -1.0) * std::sin(h * t) / (h * h);
        }
        return 8.0 / (std::numbers::pi * std::numbers::pi) * sum;
    }
    case 2:
        return 2.0 * p - 1.0 - blep(p);
    case 4:
        return (9.0 * std::sin(t) + std::sin(3.0 * t)) / 8.0;
    case 5:
        return pulse(p, 0.25);
    case 6:
        return (std::sin(t) + std::sin(2.0 * t) / 2.0 + std::sin(3.0 * t) / 3.0 + std::sin(4.0 * t) / 4.0) /
               (25.0 / 12.0);
    default:
        return pulse(p, 0.5);
    }
}

// The amplitudes of one drawn wavetable frame: the two neighbouring frames of the position mixed,
// cut to the harmonics the table is drawn with.
struct FrameMix {
    std::array<double, kWavetableHarmonics> amplitude{};
    int harmonics = 0; // 0 without a bank
};

FrameMix frame_mix(Oscillator const& osc, float const* bank) {
    FrameMix mix;
    if (bank == nullptr) return mix;
    int const table = std::clamp(osc.wave, 0, kWavetables - 1);
    double const p = osc.wt_position;
    int j = 0;
    double f = 0.0;
    if (p > 1.0) {
        j = kLastFrame - 1;
        f = 1.0;
    } else if (p >= 0.0) { // a NaN position draws frame 0, like one below 0
        j = std::min(static_cast<int>(std::floor(kLastFrame * p)), kLastFrame - 1);
        f = kLastFrame * p - j;
    }
    mix.harmonics = osc.wave < 4 ? kFewHarmonics : kWavetableHarmonics;
    float const* first =
        bank + (static_cast<std::size_t>(table) * kWavetableFrames + j) * kWavetableHarmonics;
    float const* second = first + kWavetableHarmonics;
    for (int k = 0; k < mix.harmonics; ++k)
        mix.amplitude[k] = f * double(second[k]) + (1.0 - f) * double(first[k]);
    return mix;
}

// Σ amplitude_k · sin((k + 1) θ), the sines by the Chebyshev recurrence: one sine and one cosine.
double mix_value(FrameMix const& mix, double p) {
    double const t = kTwoPi * p;
    double const twice_cos = 2.0 * std::cos(t);
    double previous = 0.0;        // sin(kθ) for k = 0
    double current = std::sin(t); // sin((k + 1)θ)
    double sum = 0.0;
    for (int k = 0; k < mix.harmonics; ++k) {
        sum += mix.amplitude[k] * current;
        double const next = twice_cos * current - previous;
        previous = current;
        current = next;
    }
    return sum;
}

// The same sum at every column phase i / 192. There (k + 1) θ is a whole number of columns, so
// every sine comes from one 192-entry table: this is what keeps a WT POSITION drag cheap.
void mix_columns(FrameMix const& mix, std::array<double, kWavePoints>& out) {
    static std::array<double, kWaveColumns> const sines = [] {
        std::array<double, kWaveColumns> table{};
        for (int i = 0; i < kWaveColumns; ++i) table[i] = std::sin(kTwoPi * i / kWaveColumns);
        return table;
    }();
    for (int i = 0; i < kWaveColumns; ++i) {
        double sum = 0.0;
        int column = 0;
        for (int k = 0; k < mix.harmonics; ++k) {
            column += i;
            if (column >= kWaveColumns) column -= kWaveColumns;
            sum += mix.amplitude[k] * sines[column];
        }
        out[i] = sum;
    }
    out[kWaveColumns] = out[0];
}

// The curve's values at the 193 column phases, the last repeating the first.
void column_values(Oscillator const& osc, float const* bank, std::array<double, kWavePoints>& out) {
    if (osc.kind == OscKind::Wavetable) {
        mix_columns(frame_mix(osc, bank), out);
        return;
    }
    for (int i = 0; i < kWavePoints; ++i) out[i] = wave_value(osc, bank, (i % kWaveColumns) * kWaveStep);
}

double clamp_unit(double s) {
    return std::clamp(s, -1.0, 1.0);
}

} // namespace

float const* preview_bank() {
    float const* bank = detail::wavetable_bank.load(std::memory_order_acquire);
    if (bank != nullptr) return bank;
    detail::install_builtin_wavetables();
    return detail::wavetable_bank.load(std::memory_order_acquire);
}

double wave_value(Oscillator const& osc, float const* bank, double phase) {
    switch (osc.kind) {
    case OscKind::Wavetable:
        return mix_value(frame_mix(osc, bank), phase);
    case OscKind::Blend:
        return dsp::general_wave(osc.wave, phase, kWaveStep, osc.blend);
    default:
        return formula_wave(osc.wave, phase);
    }
}

std::uint64_t wave_layer_key(Oscillator const& osc) {
    Hash h;
    h.i32(static_cast<std::int32_t>(osc.kind));
    h.i32(osc.wave);
    h.i32(std::bit_cast<std::int32_t>(osc.blend));
    h.i32(std::bit_cast<std::int32_t>(osc.wt_position));
    return h.value;
}

void wave_cycle_points(Oscillator const& osc, float const* bank, Rect const& area, std::vector<Point>& out) {
    std::array<double, kWavePoints> values;
    column_values(osc, bank, values);
    out.resize(kWavePoints);
    double const inner = area.h - 12.0;
    for (int i = 0; i < kWavePoints; ++i) {
        double const s = values[i];
        out[i] = {area.x + 6.0 + i * (area.w - 12.0) / kWaveColumns,
                  area.y + 6.0 + inner * (0.5 - 0.45 * clamp_unit(s))};
    }
}

void wave_frame_points(Oscillator const& osc, float const* bank, Rect const& area, double position,
                       std::vector<Point>& out) {
    Oscillator frame = osc;
    frame.wt_position = static_cast<float>(position);
    std::array<double, kWavePoints> values;
    column_values(frame, bank, values);
    out.resize(kWavePoints);
    // Later frames sit 16 units right and 20/43 of the inner height lower, 17/86 of it high.
    double const e = area.h - 12.0;
    double const left = area.x + 10.0 + 16.0 * position;
    double const base = area.y + 6.0 + (9.0 / 43.0) * e + (20.0 / 43.0) * e * position;
    for (int i = 0; i < kWavePoints; ++i) {
        double const s = values[i];
        out[i] = {left + i * (area.w - 36.0) / kWaveColumns, base - (17.0 / 86.0) * e * clamp_unit(s)};
    }
}

WaveView::WaveView(EditorModel& editor, int slot_index, int accent_index, bool stack)
    : model(editor), slot(slot_index), accent(accent_index), table_mode(stack) {}

WaveView::~WaveView() = default;

Oscillator const& WaveView::oscillator() const {
    return model.preset().oscillators[static_cast<std::size_t>(std::clamp(slot, 0, kOscillatorSlots - 1))];
}

void WaveView::scene(StaticScene& scene) const {
    scene.wells.push_back(rect);
}

void WaveView::decorate(Painter const& painter) const {
    if (table_mode) return;
    painter.renderer.fill({rect.x + 6.0, rect.y + rect.h / 2.0 - 0.5, rect.w - 12.0, 1.0}, 0.0,
                          painter.theme.line);
}

void WaveView::paint_wave_preview(Painter const& painter, double position, Color const& colour,
                                  double width) const {
    float const* bank = oscillator().kind == OscKind::Wavetable ? preview_bank() : nullptr;
    wave_frame_points(oscillator(), bank, rect, position, points_);
    painter.renderer.polyline(points_.data(), points_.size(), colour, width);
}

void WaveView::paint(Painter const& painter) {
    Rect const area{rect.x - 2.0, rect.y - 2.0, rect.w + 4.0, rect.h + 4.0};
    Oscillator const& osc = oscillator();
    if (!table_mode) {
        painter.layer(layer, area, wave_layer_key(osc), [this](Painter& inner) {
            Oscillator const& shown = oscillator();
            float const* bank = shown.kind == OscKind::Wavetable ? preview_bank() : nullptr;
            wave_cycle_points(shown, bank, rect, points_);
            double const baseline = rect.y + 6.0 + (rect.h - 12.0) / 2.0;
            inner.curve(points_, accent_color(inner.theme, accent), 2.0, &baseline);
        });
        return;
    }
    // The ghost frames sit at fixed positions, so a WT POSITION drag redraws only the frame on top:
    // the ghosts' layer is keyed without the position.
    Oscillator ghosts = osc;
    ghosts.wt_position = 0.0f;
    painter.layer(layer, area, wave_layer_key(ghosts), [this](Painter& inner) {
        Color const ghost = faded(inner.theme.text, 0.16);
        for (int g = 0; g < kWaveGhosts; ++g) paint_wave_preview(inner, g / 8.0, ghost, 1.0);
    });
    paint_wave_preview(painter, std::clamp(static_cast<double>(osc.wt_position), 0.0, 1.0),
                       accent_color(painter.theme, accent), 2.0);
}

void WaveView::hash(Hash& h) const {
    Oscillator const& osc = oscillator();
    h.i32(static_cast<std::int32_t>(osc.kind));
    h.i32(osc.wave);
    h.i32(std::bit_cast<std::int32_t>(osc.blend));
    h.i32(std::bit_cast<std::int32_t>(osc.wt_position));
}

} // namespace velmorant::ui
