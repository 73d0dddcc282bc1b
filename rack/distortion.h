// DISTORTION: one module with three curves chosen by the stored MODE on every sample (below 1 the
// saturator curve, 1 the tube curve, 2 or more the hard clip), each with its own per-channel
// state, so switching back resumes where a mode stopped. Audio thread; allocates nothing.
#pragma once

#include "dsp/colour_clip.h"
#include "dsp/saturation.h"
#include "rack/module.h"

namespace velmorant::rack {

class DistortionModule final : public Module {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void split() override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    // At rest when the curve MODE picks is: a saturator or tube channel at its fixed point for
    // +0.0, a clip channel whose drive has settled.
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;

    template <class T> struct Channels {
        T left{};
        T right{};
    };
    Channels<dsp::Saturator> saturator;
    Channels<dsp::Saturator> tube;
    Channels<dsp::ColourClip> clip;
};

} // namespace velmorant::rack
