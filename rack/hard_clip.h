// HARD CLIP: each channel runs a dsp::ColourClip at the modulated DRIVE. The operations run on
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
};

} // namespace velmorant::rack
