#include "dsp/chord_bank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/chord_table.h"

namespace velmorant::dsp {

namespace {

constexpr int kControlInterval = 16;

int wrap12(int v) { return ((v % 12) + 12) % 12; }

bool close_to(double v, double target, double tolerance) { return std::abs(v - target) <= tolerance * std::abs(target); }

} // namespace

void ChordBank::prepare(double new_rate) {
    rate = std::max(new_rate, 1000.0);
    glide = 1.0 - std::exp(-16.0 / (0.003 * std::max(rate, 8000.0)));
    comb_length = static_cast<std::int32_t>(rate / 60.0) + 8;
    std::int32_t m = 1;
    while (m <= static_cast<std::int32_t>(0.6 * rate) + 63) m *= 2;
    input_length = m;
    for (int ch = 0; ch < 2; ++ch) {
        comb_lines[static_cast<std::size_t>(ch)].assign(static_cast<std::size_t>(kResonators) * static_cast<std::size_t>(comb_length), 0.0);
        input_lines[static_cast<std::size_t>(ch)].assign(static_cast<std::size_t>(input_length), 0.0);
    }
    clear_signal();
    target_freq.fill(0.0);
    target_gain.fill(0.0);
    resonators.fill(Resonator{});
    configured = false;
    countdown = 0;
}

void ChordBank::clear_signal() {
    for (int ch = 0; ch < 2; ++ch) {
        auto const c = static_cast<std::size_t>(ch);
        std::fill(comb_lines[c].begin(), comb_lines[c].end(), 0.0);
        std::fill(input_lines[c].begin(), input_lines[c].end(), 0.0);
        for (auto& pair : memories[c]) pair = {0.0, 0.0};
    }
    comb_write = {0, 0};
    input_write = {0, 0};
    active.fill(0);
    active_count = 0;
}

void ChordBank::split() {
    std::copy(comb_lines[0].begin(), comb_lines[0].end(), comb_lines[1].begin());
    std::copy(input_lines[0].begin(), input_lines[0].end(), input_lines[1].begin());
    memories[1] = memories[0];
    comb_write[1] = comb_write[0];
    input_write[1] = input_write[0];
}

void ChordBank::set(int new_root, int new_chord, int new_mask, double new_low_hz, double new_resonance,
                    double new_gain, int new_comb, double new_waterfall_ms) {
    new_resonance = std::clamp(new_resonance, 0.0, 1.0);
    new_waterfall_ms = std::clamp(new_waterfall_ms, 0.0, 50.0);
    new_root = wrap12(new_root);
    new_chord = std::clamp(new_chord, 0, kCustomChord);
    new_mask &= 0xFFF;
    new_comb = new_comb != 0 ? 1 : 0;
    if (configured && new_root == root && new_chord == chord && new_mask == mask && new_low_hz == low_hz &&
        new_resonance == resonance && new_gain == gain && new_comb == comb && new_waterfall_ms == waterfall_ms)
        return;
    bool const first = !configured;
    bool const restart = first || new_comb != comb;
    configured = true;
    root = new_root;
    chord = new_chord;
    mask = new_mask;
    low_hz = new_low_hz;
    resonance = new_resonance;
    gain = new_gain;
    comb = new_comb;
    waterfall_ms = new_waterfall_ms;

    double const upper = std::min(0.45 * rate, 12000.0);
    double const lowest = std::min(std::max(low_hz, 20.0), 0.45 * upper);
    comb_feedback = 0.55 + 0.44 * resonance;
    waterfall_samples = waterfall_ms * rate / 1000.0;
    for (int note = 0; note < 12; ++note)
        note_lag[static_cast<std::size_t>(note)] = static_cast<std::int32_t>(
            std::min<long>(std::lround(note * waterfall_samples), input_length - 1));

    std::array<int, 12> classes{};
    int notes = 0;
    if (chord < kCustomChord) {
        Chord const& row = kChords[static_cast<std::size_t>(chord)];
        for (int i = 0; i < row.count; ++i) classes[static_cast<std::size_t>(notes++)] = wrap12(root + row.intervals[static_cast<std::size_t>(i)]);
    } else {
        for (int bit = 0; bit < 12; ++bit)
            if (mask & (1 << bit)) classes[static_cast<std::size_t>(notes++)] = bit;
    }

    int const w = static_cast<int>(std::ceil(12.0 * std::log2(lowest / 440.0) + 69.0 - 1e-9));
    target_freq.fill(0.0);
    int used = 0;
    for (int note = 0; note < notes; ++note) {
        int const n = w + wrap12(classes[static_cast<std::size_t>(note)] - w);
        for (int octave = 0; octave < kOctaves; ++octave) {
            double const f = 440.0 * std::exp2((n + 12 * octave - 69) / 12.0);
            if (f > upper) break;
            target_freq[static_cast<std::size_t>(note * kOctaves + octave)] = f;
            ++used;
        }
    }

    q_target = 2.0 * std::pow(250.0, resonance);
    double level = gain * std::sqrt(q_target / 8.0);
    if (comb && used > 0) level /= std::sqrt(static_cast<double>(used));
    for (std::size_t j = 0; j < kResonators; ++j) {
        double const f = target_freq[j];
        target_gain[j] = f <= 0.0 ? 0.0 : f > 2000.0 ? level * std::sqrt(2000.0 / f) : level;
        Resonator& r = resonators[j];
        if (f > 0.0 && (first || r.freq <= 0.0)) r.freq = f;
    }

    if (restart) {
        clear_signal();
        q = q_target;
        for (Resonator& r : resonators) {
            r.gain = 0.0;
            if (r.freq > 0.0) {
                double const t = std::tan(std::numbers::pi * std::min(r.freq, 0.49 * rate) / rate);
                r.k = 1.0 / q;
                r.a1 = 1.0 / (1.0 + t * (t + r.k));
                r.a2 = t * r.a1;
                r.a3 = t * r.a2;
            }
        }
    }
    if (first) countdown = 0;
}

void ChordBank::control_update() {
    q += (q_target - q) * glide;
    if (close_to(q, q_target, 1e-9)) q = q_target;
    for (std::size_t j = 0; j < kResonators; ++j) {
        Resonator& r = resonators[j];
        double const tf = target_freq[j];
        if (tf > 0.0 && r.freq > 0.0 && r.freq != tf) {
            r.freq *= std::pow(tf / r.freq, glide);
            if (close_to(r.freq, tf, 1e-9)) r.freq = tf;
        }
        double const tg = target_gain[j];
        r.gain += (tg - r.gain) * glide;
        if (tg < 0.001 ? std::abs(r.gain - tg) <= 1e-12 : close_to(r.gain, tg, 1e-9)) r.gain = tg;
    }
    auto const d = static_cast<std::size_t>(comb_length);
    active_count = 0;
    for (std::size_t j = 0; j < kResonators; ++j) {
        Resonator& r = resonators[j];
        bool on = false;
        if (comb) {
            on = r.freq > 0.0 && r.gain > 0.0;
            if (on) r.comb_delay = std::min(std::max(2.0, rate / r.freq), comb_length - 3.0);
            if (on && !active[j])
                for (auto& line : comb_lines) std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(j * d), d, 0.0);
        } else {
            bool sounding = false;
            for (auto& channel : memories) {
                auto& pair = channel[j];
                if (std::abs(pair[0]) + std::abs(pair[1]) < 1e-18)
                    pair = {0.0, 0.0};
                else
                    sounding = true;
            }
            on = r.freq > 0.0 && (r.gain != 0.0 || sounding);
            if (on) {
                double const t = std::tan(std::numbers::pi * std::min(r.freq, 0.49 * rate) / rate);
                r.k = 1.0 / q;
                r.a1 = 1.0 / (1.0 + t * (t + r.k));
                r.a2 = t * r.a1;
                r.a3 = t * r.a2;
            }
        }
        active[j] = on ? 1 : 0;
        if (on) active_list[static_cast<std::size_t>(active_count++)] = static_cast<std::int32_t>(j);
    }
}

double ChordBank::process(int channel, double x) {
    if (channel == 0 && --countdown < 0) {
        countdown = kControlInterval - 1;
        control_update();
    }
    auto const c = static_cast<std::size_t>(channel);
    std::vector<double>& input = input_lines[c];
    std::int32_t const in_mask = input_length - 1;
    std::int32_t const in_write = input_write[c];
    input[static_cast<std::size_t>(in_write)] = x;
    double sum = 0.0;
    if (comb) {
        std::vector<double>& lines = comb_lines[c];
        std::int32_t const write = comb_write[c];
        double const d = comb_length;
        for (std::int32_t i = 0; i < active_count; ++i) {
            std::int32_t const j = active_list[static_cast<std::size_t>(i)];
            Resonator const& r = resonators[static_cast<std::size_t>(j)];
            std::int32_t const lag = note_lag[static_cast<std::size_t>(j / kOctaves)];
            double const e = input[static_cast<std::size_t>((in_write - lag) & in_mask)];
            double p = write - r.comb_delay;
            p -= d * std::floor(p / d);
            auto i0 = static_cast<std::int32_t>(p);
            i0 = std::min(i0, comb_length - 1);
            std::int32_t const i1 = i0 + 1 == comb_length ? 0 : i0 + 1;
            double* line = lines.data() + static_cast<std::ptrdiff_t>(j) * comb_length;
            double const v = line[i0] + (line[i1] - line[i0]) * (p - i0);
            double const y = comb_feedback * v + e;
            // Stored flushed (about -3000 dB): a comb ringing into silence would end in denormals.
            line[write] = std::abs(y) < 1e-150 ? 0.0 : y;
            sum += (1.0 - comb_feedback) * r.gain * y;
        }
        comb_write[c] = write + 1 == comb_length ? 0 : write + 1;
    } else {
        auto& mem = memories[c];
        for (std::int32_t i = 0; i < active_count; ++i) {
            std::int32_t const j = active_list[static_cast<std::size_t>(i)];
            Resonator const& r = resonators[static_cast<std::size_t>(j)];
            std::int32_t const lag = note_lag[static_cast<std::size_t>(j / kOctaves)];
            double const e = input[static_cast<std::size_t>((in_write - lag) & in_mask)];
            auto& s = mem[static_cast<std::size_t>(j)];
            double const h = e - s[1];
            double const band = r.a1 * s[0] + r.a2 * h;
            double const low = s[1] + r.a2 * s[0] + r.a3 * h;
            s[0] = 2.0 * band - s[0];
            s[1] = 2.0 * low - s[1];
            sum += r.gain * r.k * band;
        }
        comb_write[c] = comb_write[c] + 1 == comb_length ? 0 : comb_write[c] + 1;
    }
    input_write[c] = (in_write + 1) & in_mask;
    return sum;
}

} // namespace velmorant::dsp
