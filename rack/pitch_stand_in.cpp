#include "rack/pitch_stand_in.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <stdexcept>

namespace velmorant::rack {

void PitchStandIn::prepare(double rate, bool long_grains) {
    if (!left_line_.empty() && rate == prepared_rate_ && long_grains == prepared_long_) return;
    // The real stage's latency: a power of two of at least 4096 that holds half the longest grain.
    double const grain = long_grains ? 100.0 : 40.0;
    double const needed = std::ceil(grain * 0.5 * rate / 1000.0 + 2.0);
    // Written so that a NaN rate lands on the minimum.
    double const samples = needed > 4096.0 ? std::min(needed, 16777216.0) : 4096.0;
    auto const length = std::bit_ceil(static_cast<std::size_t>(samples));
    try {
        left_line_.assign(length, 0.0);
        right_line_.assign(length, 0.0);
    } catch (std::bad_alloc const&) {
        left_line_.clear();
        right_line_.clear();
    } catch (std::length_error const&) {
        left_line_.clear();
        right_line_.clear();
    }
    latency = static_cast<std::int32_t>(left_line_.empty() ? 0 : length);
    index_ = 0;
    prepared_rate_ = rate;
    prepared_long_ = long_grains;
}

void PitchStandIn::clear() {
    std::fill(left_line_.begin(), left_line_.end(), 0.0);
    std::fill(right_line_.begin(), right_line_.end(), 0.0);
    index_ = 0;
}

void PitchStandIn::snap(double /*semitones*/) {}

void PitchStandIn::process(double& left, double& right) {
    if (left_line_.empty()) return;
    std::swap(left, left_line_[index_]);
    std::swap(right, right_line_[index_]);
    index_ = (index_ + 1) & (left_line_.size() - 1);
}

} // namespace velmorant::rack
