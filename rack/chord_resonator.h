// CHORD RESONATOR (kind 13): the rack's signal rings at the pitches of a chord through a
// dsp::ChordBank; the chord comes from dsp::kChords or from the MASK, and with FOLLOW its root
// follows the key the engine plays. prepare() sizes the bank's lines (allocating when they must
// grow); every other operation runs on the audio thread and allocates, locks and calls the system
// nowhere.
#pragma once

#include <cstdint>

#include "dsp/chord_bank.h"
#include "rack/module.h"

namespace velmorant::rack {

class ChordResonatorModule final : public Module {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void split() override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    // At rest for +0.0 in every channel when the settings and the followed key move nothing and the
    // bank rests (dsp::ChordBank::rests); a run then moves only the bank's positions.
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;
    void rest(ui::ModuleData const& data, Frame const& in, int samples) override;

    dsp::ChordBank bank;
    std::int32_t followed_root = -1; // root of the last key followed since the reset; -1 = none
    double last_gain_db = 0.0;       // the GAIN the linear gain below belongs to
    double last_gain = 1.0;

private:
    // The bank's settings as the record, the modulation and the key give them.
    struct Settings {
        int root, chord, mask, comb;
        double low_hz, resonance, gain_db, wet, waterfall_ms;
        bool follows; // FOLLOW on with a key held: the key becomes the followed root
    };
    Settings settings(ui::ModuleData const& data) const;
};

} // namespace velmorant::rack
