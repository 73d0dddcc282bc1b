// SATURATOR (curve 0) and TUBE SATURATOR (curve 1): each channel runs a dsp::Saturator at the
// modulated DRIVE. The operations run on the audio thread and allocate nothing.
#pragma once

#include "dsp/saturation.h"
#include "rack/per_channel.h"

namespace velmorant::rack {

template <int Curve> class SaturatorModule final : public PerChannel<dsp::Saturator> {
public:
    static_assert(Curve == 0 || Curve == 1);

    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;
};

extern template class SaturatorModule<0>;
extern template class SaturatorModule<1>;

} // namespace velmorant::rack
