// PHASER (kind 6): each channel runs a dsp::ColourPhaser at the modulated MIX and the stored DEPTH
// and FEEDBACK. It has no sweep of its own (routes move it): once its memories are flushed to zero,
// silence passes it as +0.0 and a run steps only the smoothing of what the routes move. Audio
// thread; allocates, locks and calls the system nowhere.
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
    void rest(ui::ModuleData const& data, Frame const& in, int samples) override;
};

} // namespace velmorant::rack
