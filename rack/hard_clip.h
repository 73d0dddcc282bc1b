// HARD CLIP: each channel runs a dsp::ColourClip at the modulated DRIVE; once the drive's smoothing
// has stopped, one same sample in gives one same sample out without a step. The operations run on
// the audio thread and allocate nothing.
#pragma once

#include "dsp/colour_clip.h"
#include "rack/per_channel.h"

namespace velmorant::rack {

class HardClipModule final : public PerChannel<dsp::ColourClip> {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;
};

} // namespace velmorant::rack
