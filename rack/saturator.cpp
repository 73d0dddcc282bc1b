/*
 * Runs one saturator per channel at the modulated drive, with the curve fixed at compile time. A
 * settled channel already holds its resting output, so rest_output() only reads it, and rest()
 * keeps its empty base body because nothing moves.
 */
#include "rack/saturator.h"

#include <bit>
#include <cstdint>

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

template <int Curve>
bool SaturatorModule<Curve>::rest_output(ui::ModuleData const& data, Frame& frame) const {
    // Each channel at its fixed point for +0.0 at this drive gives its resting output and moves nothing.
    double const drive = modulated(data, kDrive);
    // The drive must match bit for bit, so the smallest modulation change sends the module back
    // through process().
    auto const rests = [drive](dsp::Saturator const& s, double x) {
        return s.resting && std::bit_cast<std::uint64_t>(x) == 0 &&
               std::bit_cast<std::uint64_t>(drive) == std::bit_cast<std::uint64_t>(s.rest_drive);
    };
    if (!rests(left, frame.left) || (frame.stereo && !rests(right, frame.right))) return false;
    frame.left = left.rest_output;
    if (frame.stereo) frame.right = right.rest_output;
    return true;
}

// The template bodies are visible only in this source file, and the header declares both instances
// extern, so each must be instantiated here to link.
template class SaturatorModule<0>;
template class SaturatorModule<1>;

} // namespace velmorant::rack
