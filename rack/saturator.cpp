#include "rack/saturator.h"

#include "model/patch.h"

namespace velmorant::rack {

namespace {
constexpr int kDrive = 0;
} // namespace

template <int Curve> void SaturatorModule<Curve>::prepare(ui::ModuleData const& /*data*/, double rate) {
    left.prepare(Curve, rate);
    right.prepare(Curve, rate);
}

template <int Curve> void SaturatorModule<Curve>::reset(ui::ModuleData const& /*data*/, double /*rate*/) {
    left.clear();
    right.clear();
}

template <int Curve> void SaturatorModule<Curve>::process(ui::ModuleData const& data, Frame& frame) {
    double const drive = modulated(data, kDrive);
    frame.left = left.process(frame.left, drive);
    if (frame.stereo) frame.right = right.process(frame.right, drive);
}

template class SaturatorModule<0>;
template class SaturatorModule<1>;

} // namespace velmorant::rack
