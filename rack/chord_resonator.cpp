/*
 * Turns the stored record, its modulation and the current key into one set of bank settings, then
 * blends the bank's output with the dry signal. Both process() and rest_output() take their values
 * from settings(), so the rest test judges what the next sample would really apply. process()
 * updates the followed root and the cached gain, while rest_output() only reads them and refuses
 * as long as either would still change.
 */
#include "rack/chord_resonator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/chord_table.h"
#include "model/chord_params.h"
#include "model/patch.h"

namespace velmorant::rack {

namespace {

using namespace chord_param;

// Rounded half away from zero, then bounded before the conversion to int.
int rounded(float v, int lo, int hi) {
    return static_cast<int>(
        std::clamp(std::round(static_cast<double>(v)), static_cast<double>(lo), static_cast<double>(hi)));
}

int pitch_class(int v) {
    // The C++ remainder keeps the sign of the dividend, so the 12 is added before a second
    // remainder: -1 gives -1, then 11.
    return ((v % 12) + 12) % 12;
}

} // namespace

void ChordResonatorModule::prepare(ui::ModuleData const& /*data*/, double rate) {
    bank.prepare(rate);
}

void ChordResonatorModule::reset(ui::ModuleData const& /*data*/, double /*rate*/) {
    bank.clear_signal();
    followed_root = -1;
}

void ChordResonatorModule::split() {
    bank.split();
}

ChordResonatorModule::Settings ChordResonatorModule::settings(ui::ModuleData const& data) const {
    auto const& p = data.params;
    int const chord = rounded(p[kChord], 0, dsp::kCustomChord);
    int const stored_root = pitch_class(rounded(p[kRoot], -1200, 1200));
    int mask = rounded(p[kMask], 0, 0xFFF) & 0xFFF;
    int root = stored_root;
    bool follows = false;
    if (p[kFollow] >= 0.5f) {
        // A held key wins. After its release the last followed root stays, and ROOT counts only
        // until a first key has been followed since the reset.
        if (note >= 0) {
            root = note % 12;
            follows = true;
        } else if (followed_root >= 0) {
            root = followed_root;
        }
        if (chord == dsp::kCustomChord) {
            // The mask is written relative to ROOT and moves with the key.
            int const by = pitch_class(root - stored_root);
            // A rotation within 12 bits: with ROOT 0 and key 62, `by` is 2 and mask 0x801 becomes
            // 0x006, as bit 0 moves to 2 and bit 11 wraps to 1. With `by` 0 the right shift leaves
            // nothing, so the mask is unchanged.
            mask = ((mask << by) | (mask >> (12 - by))) & 0xFFF;
        }
    }
    // The values fill Settings by position, so their order must match its declaration; two swapped
    // fields of one type would still compile.
    return {root,
            chord,
            mask,
            p[kShape] >= 0.5f ? 1 : 0,
            static_cast<double>(p[kLowCut]),
            std::clamp(modulated(data, kResonance) / 100.0, 0.0, 1.0),
            std::clamp(modulated(data, kGain), -24.0, 24.0),
            std::clamp(modulated(data, kMix) / 100.0, 0.0, 1.0),
            std::clamp(static_cast<double>(p[kWaterfall]), 0.0, 50.0),
            follows};
}

void ChordResonatorModule::process(ui::ModuleData const& data, Frame& frame) {
    Settings const s = settings(data);
    // Stored only while a key is held, so the fallback in settings() still finds this root after
    // the release.
    if (s.follows) followed_root = s.root;
    if (s.gain_db != last_gain_db) {
        // Modulation moves GAIN once per control update, not per sample.
        last_gain_db = s.gain_db;
        last_gain = std::pow(10.0, s.gain_db / 20.0);
    }
    double const wet = s.wet;
    bank.set(s.root, s.chord, s.mask, s.low_hz, s.resonance, last_gain, s.comb, s.waterfall_ms);
    if (frame.stereo) {
        double wet_left = frame.left;
        double wet_right = frame.right;
        bank.process_stereo(wet_left, wet_right);
        frame.left += (wet_left - frame.left) * wet;
        frame.right += (wet_right - frame.right) * wet;
    } else {
        double const wet_left = bank.process(0, frame.left);
        frame.left += (wet_left - frame.left) * wet;
    }
}

bool ChordResonatorModule::rest_output(ui::ModuleData const& data, Frame& frame) const {
    // Compared as bits because -0.0 equals 0.0 by value but is not the +0.0 that rest is defined
    // for.
    if (std::bit_cast<std::uint64_t>(frame.left) != 0 ||
        (frame.stereo && std::bit_cast<std::uint64_t>(frame.right) != 0))
        return false;
    Settings const s = settings(data);
    // Each test stands for something process() would change: the followed root, the cached gain,
    // the bank's settings or its signal.
    if ((s.follows && followed_root != s.root) || s.gain_db != last_gain_db ||
        !bank.keeps(s.root, s.chord, s.mask, s.low_hz, s.resonance, last_gain, s.comb, s.waterfall_ms) ||
        !bank.rests(frame.stereo))
        return false;
    // +0.0 in, +0.0 from the bank: +0.0 out at any mix from 0 to 1.
    frame.left = 0.0;
    if (frame.stereo) frame.right = 0.0;
    return true;
}

void ChordResonatorModule::rest(ui::ModuleData const& /*data*/, Frame const& in, int samples) {
    bank.rest(samples, in.stereo);
}

} // namespace velmorant::rack
