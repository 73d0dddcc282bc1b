// PHASER (kind 6): each channel runs a dsp::ColourPhaser at the modulated MIX and the stored DEPTH
// and FEEDBACK. Audio thread; allocates, locks and calls the system nowhere.
#pragma once

#include "dsp/colour_phaser.h"
#include "rack/per_channel.h"

namespace velmorant::rack {

class PhaserModule final : public PerChannel<dsp::ColourPhaser> {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void process(ui::ModuleData const& data, Frame& frame) override;
};

} // namespace velmorant::rack
