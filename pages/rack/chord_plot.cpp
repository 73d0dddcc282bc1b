/*
 * Draws the notes of a chord resonator over a logarithmic frequency plot, with a one-octave
 * keyboard below it that also takes clicks. chord_notes turns the stored parameters, and the live
 * key when following, into a root and a list of pitch classes; paint draws both the peaks and the
 * keys from that result. A click becomes a pitch class through chord_key_at and is sent as an edit
 * of either the root or the note mask. Stored parameters feed hash, while the spectrum and the
 * followed root feed live_hash.
 */
#include "pages/rack/chord_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "dsp/chord_table.h"
#include "dsp/note_name.h"
#include "engine/live_state.h"
#include "model/chord_params.h"
#include "pages/rack/card_graph.h"
#include "pages/rack/module_of.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

using namespace chord_param;
constexpr int kParams = kCount;

constexpr double kStripHeight = 24.0;
// Three fifths of the strip's height; below this line a click can only reach a white key.
constexpr double kBlackKeyHeight = 14.4;
constexpr double kBlackKeyHalf = 0.3;           // key widths either side of a black key's boundary
constexpr double kAxisSpan = 6.684611727667927; // ln(16 kHz / 20 Hz)
// Levels from -56 dB to -8 dB map onto 0..1; anything outside is clamped.
constexpr double kSpectrumFloorDb = -56.0;
constexpr double kSpectrumRangeDb = 48.0;
constexpr double kHighestPeakHz = 12000.0;
// Enough to pass the highest peak from the lowest possible low cut: ten octaves above 20 Hz is
// 20480 Hz.
constexpr int kOctaves = 10;

// Pitch classes of the white keys from left to right, starting at C = 0.
constexpr int kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};
// A black key's boundary in key widths from the strip's left edge, and its pitch class.
constexpr int kBlackKeyAt[5] = {1, 2, 4, 5, 6};
constexpr int kBlackKeys[5] = {1, 3, 6, 8, 10};

// Nearest integer, halves away from zero; stored values are finite but unclamped.
long rounded(double v) {
    return std::isfinite(v) ? std::lround(std::clamp(v, -1e9, 1e9)) : 0;
}

// The second remainder handles negative input: -1 gives (-1 + 12) % 12 = 11, and 12 gives 0.
int pitch_class_of(long v) {
    return static_cast<int>(((v % 12) + 12) % 12);
}

double param(ModuleData const& module, int index) {
    return module.params[static_cast<std::size_t>(index)];
}

bool follows(ModuleData const& module) {
    return param(module, kFollow) >= 0.5;
}

// Bit p stands for pitch class p; bits above the twelfth are dropped.
int stored_mask(ModuleData const& module) {
    return static_cast<int>(rounded(param(module, kMask)) & 0xFFF);
}

// 20 Hz .. 16 kHz onto 0..1 of the width, logarithmically.
double axis(double freq_hz) {
    // The frequency must be positive. 20 Hz gives 0, 400 Hz about 0.45, and 16 kHz and above give
    // 1.
    return std::clamp(std::log(freq_hz / 20.0) / kAxisSpan, 0.0, 1.0);
}

// Spreads the twelve pitch classes evenly round the hue circle, so pitch class 6 has hue 0.5.
Color pitch_colour(int pitch_class, double alpha) {
    Color c = from_hsv({pitch_class / 12.0, 0.55, 1.0});
    c.a = alpha;
    return c;
}

} // namespace

// Searches only the first count entries; those after them are unused.
bool ChordNotes::has(int pitch_class) const {
    return std::find(pitch_classes.begin(), pitch_classes.begin() + count, pitch_class) !=
           pitch_classes.begin() + count;
}

// A negative live key, or no live state, means there is nothing to follow, and the stored root is
// used instead. Table chords list their notes in interval order from the root, whereas a custom
// mask lists them by rising pitch class.
ChordNotes chord_notes(ModuleData const& module, LiveState const* live) {
    ChordNotes notes;
    notes.following = follows(module);
    long const stored_root = rounded(param(module, kRoot));
    int const followed = live ? live->voice_key.load(std::memory_order_acquire) : -1;
    notes.root = pitch_class_of(notes.following && followed >= 0 ? followed : stored_root);
    notes.chord = static_cast<int>(
        std::clamp(rounded(param(module, kChord)), 0L, static_cast<long>(dsp::kChords.size()) - 1));

    if (notes.chord < dsp::kCustomChord) {
        dsp::Chord const& chord = dsp::kChords[static_cast<std::size_t>(notes.chord)];
        for (int i = 0; i < chord.count; ++i)
            notes.pitch_classes[static_cast<std::size_t>(notes.count++)] =
                (notes.root + chord.intervals[static_cast<std::size_t>(i)]) % 12;
        return notes;
    }
    int mask = stored_mask(module);
    if (notes.following) {
        // The mask is stored relative to ROOT; a followed root carries it along.
        int const shift = pitch_class_of(notes.root - stored_root);
        // Rotates the twelve bits so that notes pushed past B re-enter at C. With stored root 0
        // and followed root 2, bits 0, 4 and 7 (145) become bits 2, 6 and 9 (580). A shift of 0
        // leaves the mask unchanged.
        mask = ((mask << shift) | (mask >> (12 - shift))) & 0xFFF;
    }
    for (int p = 0; p < 12; ++p)
        if (mask & (1 << p)) notes.pitch_classes[static_cast<std::size_t>(notes.count++)] = p;
    return notes;
}

// Black keys are tested first because they overlap the white ones; in the gaps between them the
// white key is hit. With x = 0 and w = 70, px = 11 gives pitch class 1 in the upper part and 2 in
// the lower.
int chord_key_at(double x, double w, double px, bool upper) {
    double const k = w / 7.0;
    if (upper)
        for (int b = 0; b < 5; ++b)
            if (std::abs(px - (x + k * kBlackKeyAt[b])) < kBlackKeyHalf * k) return kBlackKeys[b];
    // A position outside the strip falls on the nearest end key.
    int const white = std::clamp(static_cast<int>(std::floor((px - x) / k)), 0, 6);
    return kWhiteKeys[white];
}

void ChordPlot::paint(Painter const& painter) {
    // The lower 30 units hold the 24-unit key strip and a gap of 6.
    double const plot = rect.h - 30.0;
    ModuleData const* const module =
        open_card_graph(painter, model, module_id, {rect.x, rect.y, rect.w, plot});
    if (!module) return;
    Theme const& theme = painter.theme;
    Renderer& out = painter.renderer;
    LiveState const* const live = model.live();
    ChordNotes const notes = chord_notes(*module, live);
    double const x = rect.x;
    double const y = rect.y;
    double const w = rect.w;
    for (double f : {100.0, 1000.0, 10000.0}) {
        double const lx = x + w * axis(f);
        // The grid lines start 14 units down, leaving the title row free.
        Point const line[2] = {{lx, y + 14.0}, {lx, y + plot}};
        out.polyline(line, 2, theme.line, 1.0);
        std::string const text = f < 1000.0 ? decimal_text(f, 0) : decimal_text(f / 1000.0, 0) + "k";
        out.text(lx + 3.0, y + plot - 4.0, text.c_str(), bold_text(9.0, theme.text_dim));
    }

    // Darkens everything left of the low cut. At 20 Hz the width is 0, so nothing is shaded.
    double const low_cut = std::clamp(param(*module, kLowCut), 20.0, 400.0);
    out.fill({x, y, w * axis(low_cut), plot}, 4.0, faded(theme.background, 0.35));

    if (live && !painter.direct) {
        SpectrumBuffer const& spectrum = model.spectrum(module_id);
        std::array<Point, kSpectrumBands> line;
        for (int k = 0; k < kSpectrumBands; ++k) {
            double const level = spectrum.levels_db[static_cast<std::size_t>(k)];
            double const t = std::isfinite(level)
                                 ? std::clamp((level - kSpectrumFloorDb) / kSpectrumRangeDb, 0.0, 1.0)
                                 : 0.0;
            // The band centres are spaced evenly in octaves from 20 Hz to 20 kHz. The axis ends at
            // 16 kHz, so centres above that collect at the right edge.
            double const centre_hz = 20.0 * std::pow(1000.0, (k + 0.5) / kSpectrumBands);
            // Cubing the level flattens quiet bands and lets loud ones stand out: t = 0.5 rises
            // only 0.125 * 0.9, about 11 % of the plot.
            line[static_cast<std::size_t>(k)] = {x + w * axis(centre_hz),
                                                 y + plot - 1.0 - t * t * t * 0.9 * plot};
        }
        out.polyline(line.data(), line.size(), faded(theme.secondary, 0.6), 1.5);
    }

    std::string const title = std::string(dsp::note_name(notes.root)) + " " +
                              dsp::kChords[static_cast<std::size_t>(notes.chord)].name;
    out.text(x + 8.0, y + 12.0, title.c_str(), bold_text(10.0, theme.text));
    if (notes.following) out.text(x + w - 8.0, y + 12.0, "FOLLOWING", bold_text(8.0, theme.text_dim, 2));
    if (notes.count == 0)
        out.text(x + w / 2.0, y + plot / 2.0, "NO NOTES: CLICK KEYS BELOW",
                 bold_text(10.0, theme.text_dim, 1));

    // More resonance draws narrower peaks, from 6 units wide at 0 to 3 at 100.
    double const width = 6.0 - 3.0 * std::clamp(param(*module, kResonance), 0.0, 100.0) / 100.0;
    // A gain of -24 gives 35 % of the available height, 0 gives 67.5 % and 24 gives all of it. The
    // 19 units keep the tallest peak clear of the title.
    double const height =
        (plot - 19.0) * (0.35 + 0.65 * std::clamp((param(*module, kGain) + 24.0) / 48.0, 0.0, 1.0));
    double const alpha =
        (0.3 + 0.7 * std::clamp(param(*module, kMix) / 100.0, 0.0, 1.0)) * (module->enabled ? 0.9 : 0.35);
    // The lowest MIDI note at or above the low cut; the small offset keeps an exact note.
    int const lowest = static_cast<int>(std::ceil(12.0 * std::log2(low_cut / 440.0) + 69.0 - 1e-9));
    for (int i = 0; i < notes.count; ++i) {
        int const p = notes.pitch_classes[static_cast<std::size_t>(i)];
        // The first note in the list is drawn at full height, the others slightly lower.
        double const tall = i == 0 ? height : 0.88 * height;
        // Finds the first note of pitch class p at or above lowest. At 20 Hz lowest is 16, so p =
        // 0 gives 16 + 8 = 24.
        int note = lowest + pitch_class_of(p - lowest);
        for (int octave = 0; octave < kOctaves; ++octave, note += 12) {
            double const freq_hz = 440.0 * std::exp2((note - 69) / 12.0);
            if (freq_hz > kHighestPeakHz) break;
            double const px = x + w * axis(freq_hz);
            Point const peak[2] = {{px, y + plot - 1.0}, {px, y + plot - 1.0 - tall}};
            out.polyline(peak, 2, pitch_colour(p, alpha), width);
        }
    }

    double const top = y + rect.h - kStripHeight;
    double const key = w / 7.0;
    Rect root_key;
    for (int i = 0; i < 7; ++i) {
        int const p = kWhiteKeys[i];
        Rect const r{x + 1.0 + i * key, top, key - 2.0, kStripHeight};
        // The root's rectangle is only remembered here and outlined at the end; outlined now, it
        // could be partly covered by the black keys.
        if (p == notes.root) root_key = r;
        if (notes.has(p)) {
            out.fill(r, 3.0, pitch_colour(p, 0.9));
            out.text(r.x + r.w / 2.0, top + 20.0, dsp::note_name(p),
                     bold_text(8.0, Color{16.0 / 255.0, 16.0 / 255.0, 24.0 / 255.0}, 1));
        } else {
            out.fill(r, 3.0, faded(theme.text, 0.14));
        }
    }
    // Drawn after the white keys because they lie on top of them.
    for (int b = 0; b < 5; ++b) {
        int const p = kBlackKeys[b];
        Rect const r{x + key * kBlackKeyAt[b] - kBlackKeyHalf * key, top, 2.0 * kBlackKeyHalf * key,
                     kBlackKeyHeight};
        if (p == notes.root) root_key = r;
        out.fill(r, 2.0, notes.has(p) ? pitch_colour(p, 1.0) : faded(theme.background, 0.9));
    }
    // Picks the corner radius that the outlined key was filled with.
    bool const root_black =
        std::find(std::begin(kBlackKeys), std::end(kBlackKeys), notes.root) != std::end(kBlackKeys);
    out.stroke(root_key, root_black ? 2.0 : 3.0, theme.text, 1.5);
}

void ChordPlot::hash(Hash& h) const {
    ModuleData const* const module = module_of(model, module_id);
    if (!module) return;
    // Covers every parameter, so an edit to any of them enters the hash, together with the enabled
    // flag that dims the peaks.
    for (int p = 0; p < kParams; ++p) hash_param(h, *module, p);
    h.byte(module->enabled);
}

void ChordPlot::live_hash(Hash& h) const {
    ModuleData const* const module = module_of(model, module_id);
    if (!module) return;
    LiveState const* const live = model.live();
    // While following, the root can change without any parameter changing, so it has to be hashed
    // separately.
    if (follows(*module)) h.i32(chord_notes(*module, live).root);
    if (!live) return;
    SpectrumBuffer const& spectrum = model.spectrum(module_id);
    // Whatever lies on the bottom line hashes alike, so changes below it cause no repaint.
    for (double level : spectrum.levels_db)
        h.at(std::isfinite(level) ? std::max(level, kSpectrumFloorDb) : kSpectrumFloorDb, 4.0);
}

void ChordPlot::live_rects(std::vector<Rect>& out) const {
    // The whole graph is live, not just the plot, because a followed root also changes the keys.
    out.push_back(rect);
}

bool ChordPlot::hit(double px, double py) const {
    double const top = rect.y + rect.h - kStripHeight;
    // Only the key strip takes clicks. The right and bottom edges are excluded.
    return rect.x <= px && px < rect.x + rect.w && top <= py && py < top + kStripHeight;
}

// Returns false without sending anything when the module is gone, the button is not the primary
// one, the root is followed, or the click misses the keys.
bool ChordPlot::press(MouseEvent const& event) {
    ModuleData const* const module = module_of(model, module_id);
    if (!module || event.button != MouseButton::primary || follows(*module) || !hit(event.x, event.y))
        return false;
    double const top = rect.y + rect.h - kStripHeight;
    int const p = chord_key_at(rect.x, rect.w, event.x, event.y < top + kBlackKeyHeight);
    Edit edit;
    edit.kind = kind_of(EditKind::ModuleParam);
    edit.index = module_id;
    // For a table chord the key becomes the new root; for the custom chord it switches that single
    // note on or off.
    if (rounded(param(*module, kChord)) < dsp::kCustomChord) {
        edit.sub = kRoot;
        edit.value = static_cast<float>(p);
    } else {
        edit.sub = kMask;
        // Flips one bit: a mask of 145 with key 4 becomes 129. The result stays within 4095, which
        // a float holds exactly.
        edit.value = static_cast<float>(stored_mask(*module) ^ (1 << p));
    }
    model.send(edit);
    return true;
}

} // namespace velmorant::ui
