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

    dsp::ChordBank bank;
    std::int32_t followed_root = -1; // root of the last key followed since the reset; -1 = none
    double last_gain_db = 0.0;       // the GAIN the linear gain below belongs to
    double last_gain = 1.0;
};

} // namespace velmorant::rack
