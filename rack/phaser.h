// PHASER (kind 6): each channel runs a dsp::ColourPhaser at the modulated MIX and the stored DEPTH
// and FEEDBACK. It has no sweep of its own (routes move it), so once its memories are flushed to
// zero and its smoothing has stopped, silence passes it without a step. Audio thread; allocates,
// locks and calls the system nowhere.
#pragma once

#include "dsp/colour_phaser.h"
#include "rack/per_channel.h"

namespace velmorant::rack {

class PhaserModule final : public PerChannel<dsp::ColourPhaser> {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;
};

} // namespace velmorant::rack
