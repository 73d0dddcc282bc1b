// FLANGER (kind 2) and DELAY (kind 7): the same signal path, pooled separately by the chain. Each
// channel runs a dsp::DelayStage at the modulated WET or MIX, TIME and FEEDBACK; sweeps come from
// routes on TIME. Audio thread; allocates, locks and calls the system nowhere.
#pragma once

#include "dsp/delay_stage.h"
#include "rack/per_channel.h"

namespace velmorant::rack {

class DelayModule final : public PerChannel<dsp::DelayStage> {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;
    void rest(ui::ModuleData const& data, Frame const& in, int samples) override;
};

} // namespace velmorant::rack
