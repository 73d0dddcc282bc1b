// CLIPPER: gain, exponential knee and output ceiling from the stored DRIVE, CEILING and KNEE; no
// state. process() runs on the audio thread and allocates nothing.
#pragma once

#include "dsp/clipper_curve.h"
#include "rack/module.h"

namespace velmorant::rack {

class ClipperModule final : public Module {
public:
    void process(ui::ModuleData const& data, Frame& frame) override;
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;

private:
    // The curve of the last settings: the same three floats give the same curve, so it is made
    // again only when one of them changes.
    float settings_[3] = {};
    bool has_curve_ = false;
    dsp::ClipperCurve curve_{};
};

} // namespace velmorant::rack
